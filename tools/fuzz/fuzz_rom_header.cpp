// The cartridge header reader over any image a player may point the program at (short,
// huge, random, or a real header with fuzzed fields and save-library texts). The verdict
// is consistent with itself: a refused image says why, an accepted one has its fields in
// their sizes and a save type the rest of the program knows.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "gba/rom_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const gba::RomHeader h = gba::rom_header_parse(data, size);
  if (!h.ok) {
    FUZZ_CHECK(!h.error.empty());
    return 0;
  }
  FUZZ_CHECK(size >= gba::kRomHeaderSize);
  FUZZ_CHECK(h.title.size() <= 12 && h.game_code.size() <= 4 && h.maker_code.size() <= 2);
  FUZZ_CHECK(h.save_type <= gba::kSaveTypeEeprom);
  FUZZ_CHECK(std::strlen(gba::save_type_name(h.save_type)) > 0);
  if (h.save_type != gba::kSaveTypeUnknown) FUZZ_CHECK(h.save_id_offset < size);
  FUZZ_CHECK(h.complement_ok == (h.complement == h.complement_computed));
  return 0;
}
