#!/usr/bin/env bash
# tools/crash_safety.sh N [BUILD_DIR]
# Kills velmora_run with SIGKILL at random moments while it writes the player's files, N
# times (default 100), and checks after each kill that every file is a complete old or new
# version, never a torn one. Trials alternate between two kinds:
#   flush  a headless run of our guest program that changes its SRAM save every frame, so
#          the session flushes the battery save every 60 frames (many times a second);
#   state  a debug-server session whose client runs a few frames and saves a state over the
#          same file, again and again (the battery save is flushed along the way too).
# After a kill the save must be the chip's whole image (32768 bytes, the guest's one
# changing byte and 0xFF elsewhere); then the folder's next start (the same save, and
# --load-state with the state when there is one) must load the state. Temporary files that a
# killed write left and that this next start did not remove are counted and named (they never
# replace a file).
# Needs a normal build (scripts/test.sh or cmake) in BUILD_DIR (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-100}
build=$(cd "${2:-build}" && pwd)
run="$build/bin/velmora_run"
[ -x "$run" ] || run=$(find "$build" -name velmora_run -type f -perm -u+x | head -1)
rom="$build/tests/guest/vblank_wait.gba"
bios="$build/tests/guest/test_bios.bin"
for f in "$run" "$rom" "$bios"; do
  [ -e "$f" ] || { echo "crash_safety: missing $f (build the project first)" >&2; exit 2; }
done
rom_sha1=$(sha1sum "$rom" | cut -d' ' -f1)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora_crash_XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export VELMORA_SAVE_TYPE=sram
base=(--rom "$rom" --rom-sha1 "$rom_sha1" --bios "$bios" --no-window --save game.sav)

torn=0 unloadable=0 leftovers=0 flushes=0 states=0 loads=0

# The battery save as the guest leaves it: 32768 bytes, 0xFF after the first.
check_save() {
  [ -e game.sav ] || return 0
  local size
  size=$(stat -c %s game.sav)
  if [ "$size" -ne 32768 ] || [ "$(tail -c +2 game.sav | tr -d '\377' | wc -c)" -ne 0 ]; then
    echo "trial $1: torn battery save ($size bytes)" >&2
    cp game.sav "torn-$1.sav"
    torn=$((torn + 1))
  fi
}

# The next start in the folder, as the player makes it: the same battery save, and the state
# when there is one, which must load.
later_start() {
  local args=("${base[@]}" --frames 1)
  if [ -e s.state ]; then
    args+=(--load-state s.state)
    loads=$((loads + 1))
  fi
  if ! "$run" "${args[@]}" >load.out 2>&1 && [ -e s.state ]; then
    echo "trial $1: the state does not load: $(grep -m1 -i 'state\|error' load.out || true)" >&2
    cp s.state "unloadable-$1.state"
    unloadable=$((unloadable + 1))
  fi
}

count_leftovers() {
  local n
  find . -maxdepth 1 -name '*.tmp*' -printf "trial $1: left %f (%s bytes)\n" >&2
  n=$(find . -maxdepth 1 -name '*.tmp*' | wc -l)
  leftovers=$((leftovers + n))
  find . -maxdepth 1 -name '*.tmp*' -delete
}

# A delay of 20..620 ms.
random_delay() { printf '0.%03d' $((RANDOM % 600 + 20)); }

flush_trial() {
  "$run" "${base[@]}" --frames 100000000 >run.out 2>&1 &
  local pid=$!
  sleep "$(random_delay)"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  flushes=$((flushes + $(grep -c '^save_flushed' run.out || true)))
}

state_trial() {
  local port=$((20000 + RANDOM % 30000))
  "$run" "${base[@]}" --tcp "$port" >run.out 2>&1 &
  local pid=$!
  # Only our own server: another program may hold the port (the run then ends at once).
  local tries=0
  until grep -q "listening on 127.0.0.1:$port\$" run.out 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 250 ] || ! kill -0 "$pid" 2>/dev/null; then
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 0
    fi
    sleep 0.02
  done
  if ! { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 0
  fi
  # The client saves states until the kill ends the server under it.
  (
    while :; do
      printf '{"cmd":"run_frames","n":%d}\n' $((RANDOM % 20 + 1)) >&3 || exit 0
      read -r _ <&3 || exit 0
      printf '{"cmd":"savestate_save","path":"s.state"}\n' >&3 || exit 0
      read -r reply <&3 || exit 0
      case "$reply" in *'"ok":true'*) echo saved >>saves.log ;; esac
    done
  ) 2>/dev/null &
  local client=$!
  sleep "$(random_delay)"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  exec 3<&- 3>&- || true
  flushes=$((flushes + $(grep -c '^save_flushed' run.out || true)))
}

for ((i = 1; i <= trials; i++)); do
  if ((i % 2)); then flush_trial; else state_trial; fi
  check_save "$i"
  later_start "$i"
  count_leftovers "$i"
done
[ -e saves.log ] && states=$(wc -l <saves.log)

echo "crash_safety: $trials kills; $flushes battery-save flushes and $states state writes completed before them;" \
  "$torn torn saves, $unloadable states that did not load ($loads loaded);" \
  "$leftovers temporary files left by killed writes after the next start"
if [ $torn -ne 0 ] || [ $unloadable -ne 0 ] || [ $leftovers -ne 0 ]; then
  cp -r "$work" "${TMPDIR:-/tmp}/velmora_crash_failed" 2>/dev/null || true
  exit 1
fi
