// The N64 profile's bindings file "input.cfg": two devices (the keyboard "kb" and the
// controller "pad", one layout shared by every gamepad), two bindings per N64 input, one
// "<dev>.<input>.<slot>=<field>" line per slot. The game runtime of that profile reads it;
// every change rewrites it whole through the safe write (never over a file that cannot be
// read). An unbound slot is written "none" so that unbinding survives the next start.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

enum InputCfgKind : int32_t {
  kInputCfgNone = 0,
  kInputCfgKey = 1,
  kInputCfgButton = 2,
  kInputCfgAxisPlus = 3,
  kInputCfgAxisMinus = 4,
  kInputCfgJoyButton = 5,
  kInputCfgJoyAxisPlus = 6,
  kInputCfgJoyAxisMinus = 7,
};

struct InputCfgBinding {
  int32_t kind;
  int32_t code;  // -1 when the kind is none
};

inline constexpr int32_t kInputCfgInputCount = 18;
extern const char* const kInputCfgInputs[kInputCfgInputCount];

// Devices 0 (keyboard) and 1 (controller), inputs 0..17, slots 0..1; a null or empty path
// means "input.cfg".
void input_cfg_load(const char* path);
void input_cfg_get(const char* path, int32_t device, int32_t input, int32_t slot,
                   int32_t* kind, int32_t* code);
void input_cfg_set(const char* path, int32_t device, int32_t input, int32_t slot, int32_t kind,
                   int32_t code);
void input_cfg_reset_device(const char* path, int32_t device);
void input_cfg_binding_label(int32_t kind, int32_t code, char* buffer, size_t capacity);
bool input_cfg_read(const char* path);
bool input_cfg_write(const char* path);
bool input_cfg_parse_field(const char* text, InputCfgBinding* out);
// Back to the state before the first load (tests).
void input_cfg_forget();
