#!/usr/bin/env bash
# Installs what is missing, builds the game, the test driver velmora_run and the guest test
# programs (with the project's own test BIOS), and runs the game with the given arguments.
# When the retail BIOS or the game's ROM is not where the game looks for it, the output ends
# with one paragraph: what is needed, where to put it, and how to run a test program now.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "${VELMORA_JOBS:-$(nproc)}" --target lumetide velmora_run velmora_guest_programs

bin=build/bin
bios_names=(gba_bios.bin bios/gba_bios.bin)
rom_names=("Morvessa - Lumetide(US)(Tervano)(64Mb).gba" "Morvessa - Lumetide (USA).gba")
args=("$@")

# The path on the first line of a remembered-path file exists.
remembered() {
  local line=""
  [ -f "$1" ] || return 1
  IFS= read -r line < "$1" || true
  [ -n "$line" ] && [ -e "$line" ]
}

# The game finds the file: given with option $1, remembered in $2 beside the program, or
# under one of the default names (the rest) beside the program or in this folder.
found() {
  local option=$1 cfg=$2 name arg
  shift 2
  for arg in "${args[@]}"; do
    if [ "$arg" = "$option" ]; then return 0; fi
  done
  if remembered "$bin/$cfg"; then return 0; fi
  for name in "$@"; do
    if [ -e "$bin/$name" ] || [ -e "$name" ]; then return 0; fi
  done
  return 1
}

set +e
"$bin/lumetide" "$@"
status=$?
set -e

if found --bios bios.cfg "${bios_names[@]}" && found --rom rom.cfg "${rom_names[@]}"; then
  exit "$status"
fi

digest_note=""
if ! grep -q '^VELMORA_GAME_ROM_SHA1:STRING=.' build/CMakeCache.txt; then
  digest_note=" This build does not know the ROM's SHA-1 yet: configure it once with cmake -S .
-B build -DVELMORA_GAME_ROM_SHA1=<40 hex digits of your dump> (and
-DVELMORA_GAME_ROM_CRC32=<8 hex digits>) before running this script again."
fi
test_rom=../tests/guest/arm_data_processing.gba
test_bios=../tests/guest/test_bios.bin
test_sha1=$( (sha1sum build/tests/guest/arm_data_processing.gba 2>/dev/null || echo "<sha1sum of the .gba>") | cut -c1-40)
paragraph="To play, Morvessa: Lumetide needs two files that are not part of this repository: your
dump of the retail Game Boy Advance BIOS (16 KiB) and your dump of the game's cartridge (the
8 MiB USA ROM, game code KW7E). Put them beside the program as $bin/gba_bios.bin (or
$bin/bios/gba_bios.bin) and \"$bin/Morvessa - Lumetide (USA).gba\", choose them in the
launcher, or pass --bios and --rom.$digest_note Meanwhile you can run one of the project's own
test programs on its own test BIOS, both built from tests/guest, from a scratch folder under
build/ (the driver writes its files where it runs); the line that begins with final_regs holds
the guest's registers, and r12=0x00000000 there means every check of the program passed:"
echo
printf '%s\n' "$paragraph" | tr '\n' ' ' | fold -s -w 92 | sed 's/ *$//'
echo
echo "    mkdir -p build/scratch && cd build/scratch"
echo "    ../bin/velmora_run --rom $test_rom --rom-sha1 $test_sha1 --bios $test_bios --no-window --frames 60"
exit "$status"
