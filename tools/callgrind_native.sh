#!/bin/sh
# callgrind_native.sh [build dir] [frames] [mode]: runs `bench_native <frames> <mode>` (default
# 60 frames, mode native) under callgrind and prints the host instructions per guest
# instruction of that run and the five functions that take the most host instructions
# (inclusive of nothing: self cost), then the runtime's hot paths by source file. The guest
# instruction count comes from the same frames on the interpreter bridge, which counts every
# instruction it runs. For the self-heal modes
# (heal-tcc, heal-gcc) one run outside callgrind first fills the overlay cache, so the run
# measured is the warm one: every function it meets is native from its first dispatch.
# BENCH_NATIVE names another bench_native binary to measure (an older build, for a
# before-and-after figure); the count still comes from this one.
set -eu
build=${1:-build}
frames=${2:-60}
mode=${3:-native}
bench="$build/tools/bench_native/bench_native"
measured=${BENCH_NATIVE:-$bench}
[ -x "$bench" ] || { echo "callgrind_native: no $bench (build bench_native first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind_native: valgrind is not installed" >&2; exit 1; }
case $mode in
  native | bridge | forced | heal-tcc | heal-gcc) ;;
  *) echo "callgrind_native: unknown mode $mode (native, bridge, forced, heal-tcc, heal-gcc)" >&2; exit 2 ;;
esac
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
guest=$("$bench" "$frames" bridge 2>/dev/null | sed -n 's/^bench_native: guest instructions \([0-9]*\)$/\1/p')
[ -n "$guest" ] || { echo "callgrind_native: the bridge run gave no instruction count" >&2; exit 1; }
case $mode in
  heal-*) BENCH_NATIVE_DIR="$out/work" "$measured" "$frames" "$mode" >/dev/null 2>&1 ;;
esac
BENCH_NATIVE_DIR="$out/work" valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$measured" "$frames" "$mode" \
  >/dev/null 2>"$out/vg.log"
callgrind_annotate --inclusive=no "$out/cg.out" >"$out/annotate.txt" 2>/dev/null
total=$(sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' "$out/annotate.txt" | tr -d ,)
[ -n "$total" ] || { echo "callgrind_native: no totals in callgrind's output" >&2; exit 1; }
awk -v t="$total" -v g="$guest" -v f="$frames" -v m="$mode" 'BEGIN {
  printf "callgrind_native: %s, %d frames: %.0f host instructions, %.0f guest instructions, %.1f host per guest\n", m, f, t, g, t / g }'
echo "top five functions (self cost):"
awk '/file:function/ { on = 1; next } on && NF && $1 !~ /^-/ && n < 5 { print "  " $0; n++ }' "$out/annotate.txt"
# On a build with line information (configured with -g) each line's cost lands in its own
# source file, inlined code included: the runtime's hot paths, per guest instruction. (The
# relaxed load of the yield test counts under atomic_base.h.)
echo "hot paths (self cost by source file per guest instruction, a -g build):"
callgrind_annotate --inclusive=no --threshold=100 --auto=no "$out/cg.out" 2>/dev/null | awk -v g="$guest" '
  /file:function/ { on = 1; next }
  on && /%\)/ { ir = $1; gsub(",", "", ir); f = $0; sub(/^[^)]*\) +/, "", f); sub(/:.*/, "", f); sum[f] += ir }
  END {
    n = split("runtime/scheduler.h runtime/yield.h bits/atomic_base.h runtime/memory_direct.h runtime/memory.h runtime/dispatch.cpp", hot, " ")
    for (i = 1; i <= n; ++i) {
      s = 0
      for (k in sum) if (index(k, "/" hot[i]) > 0) s += sum[k]
      printf "  %-24s %6.2f\n", hot[i], s / g
    }
  }'
