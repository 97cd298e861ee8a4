#!/usr/bin/env bash
# tools/fuzz/run.sh SECONDS [TARGET...]
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs each one for SECONDS (default 60),
# starting from its checked-in corpus (tools/fuzz/corpus/<target>/; the function finder's is
# tests/recompiler/finder_fuzz_cases/). Without TARGET names every target runs. Then it prints
# one line per target with the executions and the faults found, and exits 1 when any target
# found one. VELMORA_JOBS targets run at once (default 1).
#
# Each target does per input only the work that can find a fault in its reader: the targets'
# own output is discarded (libFuzzer's -close_fd_mask; its own lines and the sanitizers'
# reports stay), their scratch files live in memory (/dev/shm when there is one), and the
# state targets take their save-and-restore round trip on one input in 16.
#
# A fault leaves its input in build-fuzz/run/<target>/ as crash-*, timeout-*, oom-* or
# leak-*; replay it with build-fuzz/fuzz/fuzz_<target> FILE, and once mended keep it in the
# target's corpus folder so every test run replays it. New inputs the fuzzer finds go to
# build-fuzz/run/<target>/corpus/ (merge the useful few into the checked-in corpus by hand).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
jobs=${VELMORA_JOBS:-1}
all=(state state_section game_toml ini cli rom_header bios_routines finder patch json bind_stores moderation
     mods_rules debug_request debug_line)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if ! command -v clang++ >/dev/null; then
  echo "run.sh: clang++ is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "${VELMORA_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

# Longest input per target: a whole state, one section's payload, or a text file.
max_len() {
  case "$1" in
    state) echo 1048576 ;;
    state_section) echo 524288 ;;
    cli) echo 4096 ;;
    finder) echo 8192 ;;
    debug_line | debug_request | json) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

seed_folder() {
  if [ "$1" = finder ]; then echo tests/recompiler/finder_fuzz_cases; else echo "tools/fuzz/corpus/$1"; fi
}

# Scratch files of the targets that read paths: in memory when the machine has a tmpfs.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

run_one() {
  local name=$1 out=build-fuzz/run/$1
  rm -rf "$out"
  mkdir -p "$out/corpus"
  local seeds
  seeds=$(seed_folder "$name")
  # Leaks are reported as faults too; the log keeps libFuzzer's own lines.
  "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$(max_len "$name")" \
    -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/" \
    "$out/corpus" "$seeds" >"$out/log.txt" 2>&1 || true
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
for name in "${targets[@]}"; do
  out=build-fuzz/run/$name
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log.txt" | grep -o '[0-9]*$' | tail -1)
  faults=$(find "$out" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  if [ -z "$execs" ]; then
    # libFuzzer stopped before its statistics: a fault in the seed corpus or at start-up.
    execs=$(grep -o '#[0-9]*' "$out/log.txt" | tail -1 | tr -d '#')
    [ "$faults" -gt 0 ] || faults=1
  fi
  printf '%-14s %s s  %12s executions  %d faults\n' "$name" "$seconds" "${execs:-0}" "$faults"
  [ "$faults" -eq 0 ] || status=1
done
exit $status
