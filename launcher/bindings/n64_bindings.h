// The N64 profile's bindings file "input.cfg": two devices (the keyboard "kb" and the
// controller "pad", one layout shared by every gamepad), two bindings per N64 input, one
// "<dev>.<input>.<slot>=<field>" line per slot. The game runtime of that profile reads it;
// every change rewrites it whole through the safe write (never over a file that cannot be
// read). An unbound slot is written "none" so that unbinding survives the next start.
// UI thread only.
// The tables are the model's (model->bindings.n64): every call that reads or changes them
// takes them first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/binding_stores.h"

enum N64BindingKind : int32_t {
  kN64BindNone = 0,
  kN64BindKey = 1,
  kN64BindButton = 2,
  kN64BindAxisPlus = 3,
  kN64BindAxisMinus = 4,
  kN64BindJoyButton = 5,
  kN64BindJoyAxisPlus = 6,
  kN64BindJoyAxisMinus = 7,
};

extern const char* const kN64InputNames[kN64InputCount];

// Devices 0 (keyboard) and 1 (controller), inputs 0..17, slots 0..1; a null or empty path
// means "input.cfg".
void n64_bindings_load(N64Bindings* store, const char* path);
void n64_bindings_get(N64Bindings* store, const char* path, int32_t device, int32_t input,
                      int32_t slot, int32_t* kind, int32_t* code);
void n64_bindings_set(N64Bindings* store, const char* path, int32_t device, int32_t input,
                      int32_t slot, int32_t kind, int32_t code);
void n64_bindings_reset_device(N64Bindings* store, const char* path, int32_t device);
void n64_bindings_binding_label(int32_t kind, int32_t code, char* buffer, size_t capacity);
bool n64_bindings_read(N64Bindings* store, const char* path);
bool n64_bindings_write(N64Bindings* store, const char* path);
bool n64_bindings_parse_field(const char* text, N64Binding* out);
