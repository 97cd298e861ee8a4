#!/bin/sh
# callgrind_bridge.sh [velmora_run] [rom] [frames] [bios]: runs the program on the
# interpreter bridge (empty dispatch tables, self-heal off) under callgrind and prints the
# host instructions per guest instruction, in all and for the functions that cost most, the
# guest count being the bridged-instruction total of the run's own coverage report. Defaults: this build's velmora_run, the store-heavy
# guest program tests/guest/store_bench.s, 60 frames and the test BIOS. Naming an older
# velmora_run gives the before figure of a change on the same program.
set -eu
run=${1:-build/bin/velmora_run}
rom=${2:-build/tests/guest/store_bench.gba}
frames=${3:-60}
bios=${4:-build/tests/guest/test_bios.bin}
[ -x "$run" ] || { echo "callgrind_bridge: no $run" >&2; exit 1; }
[ -f "$rom" ] || { echo "callgrind_bridge: no $rom (build the guest programs first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind_bridge: valgrind is not installed" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
rom=$(realpath "$rom")
bios=$(realpath "$bios")
run=$(realpath "$run")
sha1=$(sha1sum "$rom" | cut -d" " -f1)
cd "$out"
VELMORA_SELFHEAL_RECOMPILE=0 VELMORA_COVERAGE_JSON="$out/coverage.json" VELMORA_MISS_FRAG=NUL \
  valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
  "$run" --rom "$rom" --rom-sha1 "$sha1" --bios "$bios" --no-window --quiet --frames "$frames" >/dev/null 2>"$out/vg.log"
guest=$(sed -n 's/.*"interpreted_insns":\([0-9]*\).*/\1/p' "$out/coverage.json")
[ -n "$guest" ] || { echo "callgrind_bridge: the run wrote no bridged-instruction total" >&2; exit 1; }
callgrind_annotate --inclusive=no "$out/cg.out" >"$out/annotate.txt" 2>/dev/null
total=$(sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' "$out/annotate.txt" | tr -d ,)
[ -n "$total" ] || { echo "callgrind_bridge: no totals in callgrind's output" >&2; exit 1; }
awk -v t="$total" -v g="$guest" -v f="$frames" 'BEGIN {
  printf "callgrind_bridge: %d frames: %.0f host instructions, %.0f guest instructions, %.1f host per guest\n", f, t, g, t / g }'
echo "top eight functions (self cost, host instructions per guest instruction):"
awk -v g="$guest" '/file:function/ { on = 1; next }
  on && NF && $1 !~ /^-/ && n < 8 { c = $1; gsub(",", "", c); line = $0
    sub(/^ *[0-9,]+ *\( *[0-9.]+%\) */, "", line); printf "  %6.1f %s\n", c / g, line; n++ }' \
  "$out/annotate.txt"
