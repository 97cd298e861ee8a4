#!/usr/bin/env bash
# bench_launcher_idle.sh [BUILD_DIR] [SECONDS]: the CPU an idle launcher window uses, as a
# percentage of one core, measured from /proc over SECONDS (default 20) after a 5 s settle,
# on a private Xvfb with the shipped assets beside a copy of launcher_host. Reports a figure;
# it asserts nothing.
set -euo pipefail
build=${1:-build}
seconds=${2:-20}
work=$(mktemp -d)
trap 'kill "${host:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/bin/launcher_host" "$work/"
[ -d "$build/bin/assets" ] && cp -r "$build/bin/assets" "$work/"
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
(cd "$work" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec ./launcher_host >/dev/null 2>&1) &
host=$!
sleep 5
ticks() { awk '{print $14 + $15}' "/proc/$host/stat"; }
t0=$(ticks)
sleep "$seconds"
t1=$(ticks)
hz=$(getconf CLK_TCK)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "launcher_idle_cpu_percent_one_core=%.1f\n", (b - a) * 100 / hz / s }'
