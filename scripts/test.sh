#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh            normal build in build/
#   scripts/test.sh --sanitize AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build_dir=build
extra=()
ctest_extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  extra+=(-DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  # Whole-program conformance runs are covered by the normal build; keep the sanitizer
  # run to the unit tests so it stays within CI's time.
  ctest_extra+=(-LE conformance)
  # The leak checker stops every thread at exit, and its tracer can crash on the software GL
  # driver's worker threads (a few dozen per window): the driver runs on the calling thread.
  export LP_NUM_THREADS=0
fi

jobs=${VELMORA_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DVELMORA_WERROR=ON "${extra[@]}"
cmake --build "$build_dir" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure "${ctest_extra[@]}"
