// The binding stores' state as one plain record, held by the launcher model
// (model->bindings): each console store's key tables and whether it has read its file, the
// gamepad mapping stores, the paths the window gave at start, the [KeyMap] texts the game
// would not take, and how the capture handler reads the gamepads. A zeroed record is every
// store before its first use: the first get or set reads the file (or writes the defaults),
// so each launcher run starts from the files as they are and a test from a fresh record.
// Only launcher/bindings reads and writes the fields; the model and the pages only hold the
// record. Standard library only, so the model's header can include it.
#pragma once

#include <cstddef>
#include <cstdint>

// A path as the host gives it: room for the longest path the system takes, never cut.
inline constexpr size_t kBindingPathCapacity = 4096;

// ---- gba_bindings: keybinds.ini --------------------------------------------------------
inline constexpr int32_t kGbaActionCount = 16;
struct GbaBindings {
  int32_t keys[2][kGbaActionCount];  // players 1 and 2
  uint8_t ready;                     // the tables hold the defaults or the file's keys
  char path[kBindingPathCapacity];   // the remembered file; empty before the first load
};

// ---- psx_bindings: the disc console's keybinds.ini -------------------------------------
inline constexpr int32_t kPsxKeyPlayers = 5;
inline constexpr int32_t kPsxKeyRows = 24;
struct PsxBindings {
  int32_t keys[2][kPsxKeyPlayers][kPsxKeyRows];  // [0] primary, [1] secondary key
  uint8_t loaded;
};

// ---- n64_bindings: input.cfg -----------------------------------------------------------
inline constexpr int32_t kN64InputCount = 18;
struct N64Binding {
  int32_t kind;  // N64BindingKind
  int32_t code;  // -1 when the kind is none
};
struct N64Bindings {
  N64Binding table[2][kN64InputCount][2];  // device (keyboard, controller), input, slot
  uint8_t loaded;
};

// ---- nes_bindings: the NES keybinds.ini ------------------------------------------------
inline constexpr int32_t kNesKeyRows = 8;
inline constexpr int32_t kNesCameraRows = 12;
struct NesBindings {
  int32_t keys[4][kNesKeyRows];
  int32_t camera[kNesCameraRows];
  uint8_t camera_seen[kNesCameraRows];  // the file had the row's line
  int32_t mouse;                        // the Zapper switches
  int32_t crosshair;
  uint8_t loaded;
};

// ---- genesis_bindings: settings.ini's [input.p1]..[input.p4] ---------------------------
inline constexpr int32_t kGenesisButtonCount = 12;
struct GenesisPadBinding {
  int32_t kind, index, direction;
};
struct GenesisBindings {
  int32_t keys[4][kGenesisButtonCount];
  GenesisPadBinding pads[4][kGenesisButtonCount];
  uint8_t loaded;
};

// ---- gb_bindings: the keyboard lines of runtime_prefs.ini ------------------------------
inline constexpr int32_t kGbActionCount = 8;
struct GbBindings {
  int32_t keys[kGbActionCount][2];
  uint8_t loaded;
};

// ---- psx_n64_pads: input.ini -----------------------------------------------------------
inline constexpr int32_t kPadMaxInputs = 24;
inline constexpr int32_t kPadMaxDevices = 16;
inline constexpr int32_t kPadMaxStores = 4;
inline constexpr size_t kPadSourceCapacity = 48;

struct PadLayout;

struct PadDevice {
  char guid[40];  // lower case; empty: the entry is free
  char name[64];
  int32_t name_custom;
  int32_t deadzone;  // 0..100
  char mapping[kPadMaxInputs][kPadSourceCapacity];
  int32_t in_use;
};

struct PadStore {
  const PadLayout* layout;  // null while free
  char mapping[kPadMaxInputs][kPadSourceCapacity];
  PadDevice devices[kPadMaxDevices];
  int32_t loaded;
  char path[1024];
};

// One store per layout, claimed by the first use of the layout.
struct PadStores {
  PadStore slots[kPadMaxStores];
};

// ---- bind_capture: how the capture handler reads the gamepads --------------------------
// Set by the launcher window to its open pads; tests steer their own. Either one null: no
// pad can be read (every pad idle, no button held).
struct BindPadReader {
  int32_t (*is_idle)(int32_t instance_id);
  uint32_t (*button_mask)(int32_t instance_id);
};

// ---- the whole record ------------------------------------------------------------------
inline constexpr int32_t kBindingHotkeyCount = 18;
// One [KeyMap] value: the settings readers skip lines over 511 characters.
inline constexpr size_t kBindingHotkeyTextCapacity = 512;
inline constexpr size_t kBindingProfileCapacity = 16;

struct BindingStores {
  // config.ini and the console store's file as the host gave them ("": beside the program).
  char config_path[kBindingPathCapacity];
  char binding_path[kBindingPathCapacity];
  char store_profile[kBindingProfileCapacity];  // the profile the stores were loaded for
  GbaBindings gba;
  PsxBindings psx;
  N64Bindings n64;
  NesBindings nes;
  GenesisBindings genesis;
  GbBindings gb;
  PadStores pads;
  // The [KeyMap] text of each hotkey the game would not take (shown unbound, the text in the
  // tooltip); empty for every other hotkey.
  char hotkey_rejected[kBindingHotkeyCount][kBindingHotkeyTextCapacity];
  BindPadReader pad_reader;
  // Escape presses that ended a capture (the Auto Map sequence ends on one).
  uint32_t capture_escapes;
  // Why the running capture did not take the last key pressed (a key its file cannot hold),
  // as the player reads it while the capture goes on; "" when it took every key so far.
  char capture_refused[128];
};
