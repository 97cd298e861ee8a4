// Every binding file store of the launcher on any file text: the store reads the file, one
// key is set through the store's own setter (which rewrites the file), a fresh store (as the
// next launcher run has) reads the file again: the key set must come back. The first input byte
// picks the store, the next five the player, row, slot, key and kind; the rest is the file text.
// Keys are ones the stores can name (unbound, letters, digits, arrows, modifiers, and for
// the disc console the mouse buttons).
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "launcher/bindings/gb_bindings.h"
#include "launcher/bindings/gba_bindings.h"
#include "launcher/bindings/genesis_bindings.h"
#include "launcher/bindings/n64_bindings.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/bindings/psx_bindings.h"
#include "launcher/bindings/psx_n64_pads.h"

namespace {

constexpr int32_t kKeys[] = {0, 4, 5, 26, 29, 30, 39, 40, 41, 44, 58, 69, 79, 80, 81, 82, 224, 225, 226, 231};
constexpr const char* kGuid = "030000005e0400008e02000010010000";

struct Choice {
  int32_t player, row, slot, key, kind;
};

std::string label(void (*read)(PadStores*, const char*, const char*, int32_t, char*, size_t),
                  PadStores* stores, const char* path, int32_t row) {
  char out[96] = {};
  read(stores, path, kGuid, row, out, sizeof out);
  return out;
}

void check_store(uint8_t store, const Choice& c, const std::string& path) {
  const char* p = path.c_str();
  switch (store % 10) {
    case 0: {  // keybinds.ini of the generic profiles
      GbaBindings store{};
      gba_bindings_load(&store, p);
      const int32_t player = c.player % 2 + 1, row = c.row % kGbaActionCount;
      gba_bindings_set(&store, player, row, c.key);
      if (!gba_bindings_save(&store)) return;
      const std::string saved = *gba_bindings_path(&store) ? gba_bindings_path(&store) : path;
      GbaBindings fresh{};
      FUZZ_CHECK(gba_bindings_read(&fresh, saved));
      FUZZ_CHECK(gba_bindings_get(&fresh, player, row) == c.key);
      return;
    }
    case 1: {  // the NES profile's keys
      NesBindings state{};
      const int32_t player = c.player % 4, row = c.row % kNesKeyRows;
      nes_bindings_set(&state, p, player, row, c.key);
      state = NesBindings{};
      FUZZ_CHECK(nes_bindings_get(&state, p, player, row) == c.key);
      return;
    }
    case 2: {  // the NES profile's camera keys
      NesBindings state{};
      const int32_t row = c.row % kNesCameraRows;
      nes_bindings_camera_set(&state, p, row, c.key);
      state = NesBindings{};
      FUZZ_CHECK(nes_bindings_camera_get(&state, p, row) == c.key);
      return;
    }
    case 3: {  // Genesis keys
      GenesisBindings state{};
      const int32_t player = c.player % 4, button = c.row % kGenesisButtonCount;
      genesis_bindings_set_key(&state, p, player, button, c.key);
      state = GenesisBindings{};
      FUZZ_CHECK(genesis_bindings_get_key(&state, p, player, button) == c.key);
      return;
    }
    case 4: {  // Genesis pad inputs
      GenesisBindings state{};
      const int32_t player = c.player % 4, button = c.row % kGenesisButtonCount;
      const int32_t kind = c.kind % 3, index = c.key % 15, direction = (c.slot & 1) ? 1 : -1;
      genesis_bindings_set_pad(&state, p, player, button, kind, index, direction);
      int32_t k = -1, i = -1, d = -1;
      genesis_bindings_get_pad(&state, p, player, button, &k, &i, &d);
      state = GenesisBindings{};
      int32_t k2 = -2, i2 = -2, d2 = -2;
      genesis_bindings_get_pad(&state, p, player, button, &k2, &i2, &d2);
      FUZZ_CHECK(k2 == k && (k == 0 || (i2 == i && d2 == d)));
      return;
    }
    case 5: {  // the N64 profile's input.cfg
      N64Bindings state{};
      const int32_t device = c.player % 2, input = c.row % kN64InputCount, slot = c.slot % 2;
      const int32_t kind = c.kind % 8, code = kind == kN64BindNone ? -1 : c.key % 16;
      n64_bindings_set(&state, p, device, input, slot, kind, code);
      int32_t k = -1, v = -1;
      n64_bindings_get(&state, p, device, input, slot, &k, &v);
      state = N64Bindings{};
      int32_t k2 = -2, v2 = -2;
      n64_bindings_get(&state, p, device, input, slot, &k2, &v2);
      FUZZ_CHECK(k2 == k && v2 == v);
      return;
    }
    case 6: {  // the disc console's keyboard file
      PsxBindings state{};
      const int32_t player = c.player % kPsxKeyPlayers, row = c.row % kPsxKeyRows, slot = c.slot % 2;
      const int32_t key = (c.kind & 1) ? 513 + c.key % 5 : c.key;
      psx_bindings_set(&state, p, player, row, slot, key);
      state = PsxBindings{};
      FUZZ_CHECK(psx_bindings_get(&state, p, player, row, slot) == key);
      return;
    }
    case 7: {  // the Game Boy profiles' runtime preferences
      GbBindings state{};
      const int32_t action = c.row % kGbActionCount, slot = c.slot % 2;
      gb_bindings_set(&state, p, action, slot, c.key);
      state = GbBindings{};
      FUZZ_CHECK(gb_bindings_get(&state, p, action, slot) == c.key);
      return;
    }
    case 8:
    case 9: {  // the disc console's and N64's gamepad store (input.ini)
      auto pads = std::make_unique<PadStores>();
      const bool disc = store % 10 == 8;
      const int32_t row = c.row % (disc ? kDiscPadLayout.input_count : kN64PadLayout.input_count);
      const int32_t kind = 1 + c.kind % 2, code = c.key % 6, direction = (c.slot & 1) ? 1 : -1;
      if (disc)
        psx_pads_set_row(pads.get(), p, kGuid, row, kind, code, direction);
      else
        n64_pads_set_row(pads.get(), p, kGuid, row, kind, code, direction);
      const auto read = disc ? psx_pads_mapping_label : n64_pads_mapping_label;
      const std::string before = label(read, pads.get(), p, row);
      pads = std::make_unique<PadStores>();  // as the next launcher run has it
      FUZZ_CHECK(label(read, pads.get(), p, row) == before);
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
