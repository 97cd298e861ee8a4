#!/usr/bin/env bash
# Builds the function finder's libFuzzer driver with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given seconds (default 300) in
# build-fuzz/finder/, starting from the kept regression cases. A crasher is written there as
# crash-*; copy it to tests/armv4t/finder_fuzz_cases/ to keep it as a regression case.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
out=build-fuzz/finder
mkdir -p "$out/corpus"
cp tests/armv4t/finder_fuzz_cases/*.bin "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc -I. -Itests \
  tools/finder_fuzz/finder_fuzz_libfuzzer.cpp \
  src/armv4t/finder_image.cpp src/armv4t/finder_run.cpp src/armv4t/finder_scan.cpp \
  src/armv4t/finder_seeds.cpp src/armv4t/jump_tables.cpp src/armv4t/decoder.cpp src/common/env.cpp \
  -o "$out/finder_fuzz"
cd "$out"
./finder_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 corpus
