// Every binding file store of the launcher on any file text: the store reads the file, one
// key is set through the store's own setter (which rewrites the file), the store forgets what
// it holds and reads the file again: the key set must come back. The first input byte picks
// the store, the next five the player, row, slot, key and kind; the rest is the file text.
// Keys are ones the stores can name (unbound, letters, digits, arrows, modifiers, and for
// the disc console the mouse buttons).
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "launcher/bindings/genesis_bindings.h"
#include "launcher/bindings/n64_bindings.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/bindings/gb_bindings.h"

namespace {

constexpr int32_t kKeys[] = {0, 4, 5, 26, 29, 30, 39, 40, 41, 44, 58, 69, 79, 80, 81, 82, 224, 225, 226, 231};
constexpr const char* kGuid = "030000005e0400008e02000010010000";

struct Choice {
  int32_t player, row, slot, key, kind;
};

std::string label(void (*read)(const char*, const char*, int32_t, char*, size_t), const char* path,
                  int32_t row) {
  char out[96] = {};
  read(path, kGuid, row, out, sizeof out);
  return out;
}

void check_store(uint8_t store, const Choice& c, const std::string& path) {
  const char* p = path.c_str();
  switch (store % 10) {
    case 0: {  // keybinds.ini of the generic profiles
      gba_bindings_reset_all();
      gba_bindings_load(p);
      const int32_t player = c.player % 2 + 1, row = c.row % kGbaActionCount;
      gba_bindings_set(player, row, c.key);
      if (!gba_bindings_save()) return;
      gba_bindings_reset_all();
      FUZZ_CHECK(gba_bindings_read(gba_bindings_path().empty() ? path : gba_bindings_path()));
      FUZZ_CHECK(gba_bindings_get(player, row) == c.key);
      return;
    }
    case 1: {  // the NES profile's keys
      nes_bindings_forget();
      const int32_t player = c.player % 4, row = c.row % kNesKeyRows;
      nes_bindings_set(p, player, row, c.key);
      nes_bindings_forget();
      FUZZ_CHECK(nes_bindings_get(p, player, row) == c.key);
      return;
    }
    case 2: {  // the NES profile's camera keys
      nes_bindings_forget();
      const int32_t row = c.row % kNesCameraRows;
      nes_bindings_camera_set(p, row, c.key);
      nes_bindings_forget();
      FUZZ_CHECK(nes_bindings_camera_get(p, row) == c.key);
      return;
    }
    case 3: {  // Genesis keys
      genesis_bindings_forget();
      const int32_t player = c.player % 4, button = c.row % kGenesisButtonCount;
      genesis_bindings_set_key(p, player, button, c.key);
      genesis_bindings_forget();
      FUZZ_CHECK(genesis_bindings_get_key(p, player, button) == c.key);
      return;
    }
    case 4: {  // Genesis pad inputs
      genesis_bindings_forget();
      const int32_t player = c.player % 4, button = c.row % kGenesisButtonCount;
      const int32_t kind = c.kind % 3, index = c.key % 15, direction = (c.slot & 1) ? 1 : -1;
      genesis_bindings_set_pad(p, player, button, kind, index, direction);
      int32_t k = -1, i = -1, d = -1;
      genesis_bindings_get_pad(p, player, button, &k, &i, &d);
      genesis_bindings_forget();
      int32_t k2 = -2, i2 = -2, d2 = -2;
      genesis_bindings_get_pad(p, player, button, &k2, &i2, &d2);
      FUZZ_CHECK(k2 == k && (k == 0 || (i2 == i && d2 == d)));
      return;
    }
    case 5: {  // the N64 profile's input.cfg
      n64_bindings_forget();
      const int32_t device = c.player % 2, input = c.row % kN64InputCount, slot = c.slot % 2;
      const int32_t kind = c.kind % 8, code = kind == kN64BindNone ? -1 : c.key % 16;
      n64_bindings_set(p, device, input, slot, kind, code);
      int32_t k = -1, v = -1;
      n64_bindings_get(p, device, input, slot, &k, &v);
      n64_bindings_forget();
      int32_t k2 = -2, v2 = -2;
      n64_bindings_get(p, device, input, slot, &k2, &v2);
      FUZZ_CHECK(k2 == k && v2 == v);
      return;
    }
    case 6: {  // the disc console's keyboard file
      psx_bindings_forget();
      const int32_t player = c.player % kPsxKeyPlayers, row = c.row % kPsxKeyRows, slot = c.slot % 2;
      const int32_t key = (c.kind & 1) ? 513 + c.key % 5 : c.key;
      psx_bindings_set(p, player, row, slot, key);
      psx_bindings_forget();
      FUZZ_CHECK(psx_bindings_get(p, player, row, slot) == key);
      return;
    }
    case 7: {  // the Game Boy profiles' runtime preferences
      gb_bindings_forget();
      const int32_t action = c.row % kGbActionCount, slot = c.slot % 2;
      gb_bindings_set(p, action, slot, c.key);
      gb_bindings_forget();
      FUZZ_CHECK(gb_bindings_get(p, action, slot) == c.key);
      return;
    }
    case 8:
    case 9: {  // the disc console's and N64's gamepad store (input.ini)
      psx_n64_pads_reset_all();
      const bool disc = store % 10 == 8;
      const int32_t row = c.row % (disc ? kDiscPadLayout.input_count : kN64PadLayout.input_count);
      const int32_t kind = 1 + c.kind % 2, code = c.key % 6, direction = (c.slot & 1) ? 1 : -1;
      if (disc) psx_pads_set_row(p, kGuid, row, kind, code, direction);
      else n64_pads_set_row(p, kGuid, row, kind, code, direction);
      const auto read = disc ? psx_pads_mapping_label : n64_pads_mapping_label;
      const std::string before = label(read, p, row);
      psx_n64_pads_reset_all();
      FUZZ_CHECK(label(read, p, row) == before);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzz::scratch_folder();
  fuzz::Input in{data, size};
  const uint8_t store = in.byte();
  Choice c;
  c.player = in.byte();
  c.row = in.byte();
  c.slot = in.byte();
  c.key = kKeys[in.byte() % (sizeof kKeys / sizeof *kKeys)];
  c.kind = in.byte();
  const std::string_view text = in.rest();
  static const char* const kNames[] = {"keybinds.ini", "keybinds.ini", "keybinds.ini", "settings.ini",
                                       "settings.ini", "input.cfg",    "keybinds.ini", "runtime_prefs.ini",
                                       "input.ini",    "input.ini"};
  const std::string path = folder + "/" + kNames[store % 10];
  fuzz::write_scratch(path, text.data(), text.size());
  check_store(store, c, path);
  return 0;
}
