// Every binding file store of the launcher on any file text: the store reads the file, one
// key is set through the store's own setter (which rewrites the file), the store forgets what
// it holds and reads the file again: the key set must come back. The first input byte picks
// the store, the next five the player, row, slot, key and kind; the rest is the file text.
// Keys are ones the stores can name (unbound, letters, digits, arrows, modifiers, and for
// the disc console the mouse buttons).
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "launcher/bindings/genesis_binds.h"
#include "launcher/bindings/input_cfg.h"
#include "launcher/bindings/keybinds_store.h"
#include "launcher/bindings/nes_keys.h"
#include "launcher/bindings/pad_binds.h"
#include "launcher/bindings/psx_keys.h"
#include "launcher/bindings/runtime_prefs.h"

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
      keybinds_reset_all();
      keybinds_load(p);
      const int32_t player = c.player % 2 + 1, row = c.row % kKeybindsActionCount;
      keybinds_set(player, row, c.key);
      if (!keybinds_save()) return;
      keybinds_reset_all();
      FUZZ_CHECK(keybinds_read(keybinds_path().empty() ? path : keybinds_path()));
      FUZZ_CHECK(keybinds_get(player, row) == c.key);
      return;
    }
    case 1: {  // the NES profile's keys
      nes_keys_forget();
      const int32_t player = c.player % 4, row = c.row % kNesKeyRows;
      nes_keys_set(p, player, row, c.key);
      nes_keys_forget();
      FUZZ_CHECK(nes_keys_get(p, player, row) == c.key);
      return;
    }
    case 2: {  // the NES profile's camera keys
      nes_keys_forget();
      const int32_t row = c.row % kNesCameraRows;
      nes_camera_set(p, row, c.key);
      nes_keys_forget();
      FUZZ_CHECK(nes_camera_get(p, row) == c.key);
      return;
    }
    case 3: {  // Genesis keys
      genesis_binds_forget();
      const int32_t player = c.player % 4, button = c.row % kGenesisButtonCount;
      genesis_binds_set_key(p, player, button, c.key);
      genesis_binds_forget();
      FUZZ_CHECK(genesis_binds_get_key(p, player, button) == c.key);
      return;
    }
    case 4: {  // Genesis pad inputs
      genesis_binds_forget();
      const int32_t player = c.player % 4, button = c.row % kGenesisButtonCount;
      const int32_t kind = c.kind % 3, index = c.key % 15, direction = (c.slot & 1) ? 1 : -1;
      genesis_binds_set_pad(p, player, button, kind, index, direction);
      int32_t k = -1, i = -1, d = -1;
      genesis_binds_get_pad(p, player, button, &k, &i, &d);
      genesis_binds_forget();
      int32_t k2 = -2, i2 = -2, d2 = -2;
      genesis_binds_get_pad(p, player, button, &k2, &i2, &d2);
      FUZZ_CHECK(k2 == k && (k == 0 || (i2 == i && d2 == d)));
      return;
    }
    case 5: {  // the N64 profile's input.cfg
      input_cfg_forget();
      const int32_t device = c.player % 2, input = c.row % kInputCfgInputCount, slot = c.slot % 2;
      const int32_t kind = c.kind % 8, code = kind == kInputCfgNone ? -1 : c.key % 16;
      input_cfg_set(p, device, input, slot, kind, code);
      int32_t k = -1, v = -1;
      input_cfg_get(p, device, input, slot, &k, &v);
      input_cfg_forget();
      int32_t k2 = -2, v2 = -2;
      input_cfg_get(p, device, input, slot, &k2, &v2);
      FUZZ_CHECK(k2 == k && v2 == v);
      return;
    }
    case 6: {  // the disc console's keyboard file
      psx_keys_forget();
      const int32_t player = c.player % kPsxKeyPlayers, row = c.row % kPsxKeyRows, slot = c.slot % 2;
      const int32_t key = (c.kind & 1) ? 513 + c.key % 5 : c.key;
      psx_keys_set(p, player, row, slot, key);
      psx_keys_forget();
      FUZZ_CHECK(psx_keys_get(p, player, row, slot) == key);
      return;
    }
    case 7: {  // the Game Boy profiles' runtime preferences
      runtime_prefs_forget();
      const int32_t action = c.row % kRuntimePrefsActionCount, slot = c.slot % 2;
      runtime_prefs_set(p, action, slot, c.key);
      runtime_prefs_forget();
      FUZZ_CHECK(runtime_prefs_get(p, action, slot) == c.key);
      return;
    }
    case 8:
    case 9: {  // the disc console's and N64's gamepad store (input.ini)
      pad_binds_reset_all();
      const bool disc = store % 10 == 8;
      const int32_t row = c.row % (disc ? kDiscPadLayout.input_count : kN64PadLayout.input_count);
      const int32_t kind = 1 + c.kind % 2, code = c.key % 6, direction = (c.slot & 1) ? 1 : -1;
      if (disc) pad_binds_disc_set_row(p, kGuid, row, kind, code, direction);
      else pad_binds_n64_set_row(p, kGuid, row, kind, code, direction);
      const auto read = disc ? pad_binds_disc_mapping_label : pad_binds_n64_mapping_label;
      const std::string before = label(read, p, row);
      pad_binds_reset_all();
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
