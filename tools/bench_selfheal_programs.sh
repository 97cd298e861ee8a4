#!/usr/bin/env bash
# tools/bench_selfheal_programs.sh [RUNS] [BUILD_DIR]
# Whole-process speed of the conformance programs as a user starts them: with self-heal as
# the program leaves it (VELMORA_SELFHEAL_RECOMPILE unset), from an empty cache ("cold") and
# again from the cache that run filled ("warm"), against self-heal off (the switch at 0).
# Each program runs the frames the conformance test gives it, RUNS times in each way
# (default 5); prints the median wall time of each and the ratios off/cold and off/warm
# (above 1: faster than with self-heal off). A benchmark, not a test: it checks no verdict.
# Needs a normal build (scripts/test.sh or cmake) in BUILD_DIR (default build/) and the test
# programs in ../shared/testroms.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=$(cd "${2:-build}" && pwd)
roms=$(cd ../shared/testroms && pwd)
run="$build/bin/velmora_run"
guest="$build/tests/guest"
free_bios="$roms/free-bios/bios.bin"
[ -x "$run" ] || { echo "bench_selfheal_programs: no $run (build first)" >&2; exit 1; }

# name  rom  bios  frames
programs=(
  "arm $roms/gba-tests/arm.gba $free_bios 600"
  "thumb $roms/gba-tests/thumb.gba $free_bios 600"
  "memory $roms/gba-tests/memory.gba $free_bios 600"
  "sram $roms/gba-tests/save/sram.gba $free_bios 600"
  "arm_dp_fuzz $roms/fuzzarm/ARM_DataProcessing.gba $free_bios 3000"
  "thumb_dp_fuzz $roms/fuzzarm/THUMB_DataProcessing.gba $free_bios 3000"
  "stripes $roms/gba-tests/ppu/stripes.gba $free_bios 3000"
  "timer_basic $roms/timer-dma-tests/roms/timer-basic.gba $free_bios 300"
  "dma_latch $roms/timer-dma-tests/roms/dma-latch.gba $free_bios 300"
  "vblank_wait $guest/vblank_wait.gba $guest/test_bios.bin 300"
  "key_echo $guest/key_echo.gba $guest/test_bios.bin 300"
  "nested_irq $guest/nested_irq.gba $guest/test_bios.bin 600"
  "cpu_bench $guest/cpu_bench.gba $guest/test_bios.bin 600"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of one whole run in folder $1 with the rest of the arguments as environment.
timed_run() {
  local folder=$1 rom=$2 bios=$3 frames=$4
  shift 4
  local start end
  start=$(date +%s%N)
  (cd "$folder" && env "$@" "$run" --rom "$rom" --rom-sha1 "$(sha1sum "$rom" | cut -c1-40)" \
    --bios "$bios" --no-window --frames "$frames" >/dev/null 2>&1) || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf "%-14s %10s %10s %10s %9s %9s\n" program "off ms" "cold ms" "warm ms" off/cold off/warm
for entry in "${programs[@]}"; do
  read -r name rom bios frames <<<"$entry"
  [ -f "$rom" ] || { echo "$name: missing $rom, skipped"; continue; }
  off=() cold=() warm=()
  for ((i = 0; i < runs; ++i)); do
    folder="$work/$name.$i"
    mkdir -p "$folder/off" "$folder/heal"
    off+=("$(timed_run "$folder/off" "$rom" "$bios" "$frames" VELMORA_SELFHEAL_RECOMPILE=0)")
    cold+=("$(timed_run "$folder/heal" "$rom" "$bios" "$frames" -u VELMORA_SELFHEAL_RECOMPILE)")
    warm+=("$(timed_run "$folder/heal" "$rom" "$bios" "$frames" -u VELMORA_SELFHEAL_RECOMPILE)")
  done
  o=$(printf "%s\n" "${off[@]}" | median)
  c=$(printf "%s\n" "${cold[@]}" | median)
  w=$(printf "%s\n" "${warm[@]}" | median)
  awk -v n="$name" -v o="$o" -v c="$c" -v w="$w" \
    'BEGIN { printf "%-14s %10.1f %10.1f %10.1f %9.2f %9.2f\n", n, o / 1000, c / 1000, w / 1000, o / c, o / w }'
done
