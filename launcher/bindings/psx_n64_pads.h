// The gamepad mapping store of the disc-console and N64 profiles: input.ini holds one global
// mapping from the console's inputs to SDL game-controller sources ("a", "dpup", "lefty-")
// and one override per gamepad used, keyed by its SDL GUID, with the pad's name, dead zone
// and whether the player chose that name. The console's runner reads the file; the launcher
// edits it. Lines outside the store's own sections ([gamepads], [mapping], [mapping.<guid>])
// stay in place when the file is rewritten (blank lines are not kept). Four stores, one per
// layout, in the model's binding stores (model->bindings.pads), which every call takes
// first; UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/binding_stores.h"

// What differs between consoles: input names, default sources, the template written into a
// new file and the direction rows the repair looks at.
struct PadLayout {
  const char* const* inputs;
  const char* const* defaults;
  int32_t input_count;  // at most 24
  int32_t repair_count;
  int32_t default_deadzone;
  int32_t key_width;  // <= 0: max(11, longest input name)
  const char* const* template_lines;
  const char* const* signature_prefixes;  // null-ended; a file without such a line is renewed
  int32_t first_repair_row;
};

extern const PadLayout kDiscPadLayout;
extern const PadLayout kN64PadLayout;

// The layout's store: the one it claimed, else the first free one; null (and one line on
// standard error) when all four belong to other layouts.
PadStore* psx_n64_pads_store_for(PadStores* stores, const PadLayout* layout);
// Every operation below takes the layout and the file (null: "input.ini") first. Opening
// reads the file unless the store was loaded from the same given path, repairs duplicated
// directions and writes the file when it was missing, repaired or lacks the signature rows.
PadStore* psx_n64_pads_open(PadStores* stores, const PadLayout* layout, const char* path);
void psx_n64_pads_reload(PadStores* stores, const PadLayout* layout, const char* path);
int32_t psx_n64_pads_device_deadzone(PadStores* stores, const PadLayout* layout, const char* path,
                                     const char* guid);
void psx_n64_pads_forget_device(PadStores* stores, const PadLayout* layout, const char* path,
                                const char* guid);
// The n-th device in use (from 0): its GUID and its name, or "Controller …<last 8 of the
// GUID>" when it has none (or only "Gamepad"). 0 when there is no such device.
int32_t psx_n64_pads_device_at(PadStores* stores, const PadLayout* layout, const char* path,
                               int32_t n, char* guid_out, size_t guid_capacity, char* name_out,
                               size_t name_capacity);
int32_t psx_n64_pads_device_count(PadStores* stores, const PadLayout* layout, const char* path);
// The device's source of the row, else the global one, else the default, else "(unbound)".
void psx_n64_pads_mapping_label(PadStores* stores, const PadLayout* layout, const char* path,
                                const char* guid, int32_t row, char* out, size_t capacity);
void psx_n64_pads_device_name(PadStores* stores, const PadLayout* layout, const char* path,
                              const char* guid, char* out, size_t capacity);
int32_t psx_n64_pads_name_is_custom(PadStores* stores, const PadLayout* layout, const char* path,
                                    const char* guid);
// Remembers a pad seen: its name unless the player named it, its dead zone when >= 0.
void psx_n64_pads_note_device(PadStores* stores, const PadLayout* layout, const char* path,
                              const char* guid, const char* name, int32_t deadzone);
void psx_n64_pads_set_custom_name(PadStores* stores, const PadLayout* layout, const char* path,
                                  const char* guid, const char* name);
void psx_n64_pads_reset_device(PadStores* stores, const PadLayout* layout, const char* path,
                               const char* guid);
// deadzone < 0: the layout's default.
void psx_n64_pads_set_device(PadStores* stores, const PadLayout* layout, const char* path,
                             const char* guid, const char* name, int32_t name_custom,
                             int32_t deadzone);
// kind 1 a controller button, 2 an axis (direction >= 0 '+', else '-'), anything else clears.
void psx_n64_pads_set_row(PadStores* stores, const PadLayout* layout, const char* path,
                          const char* guid, int32_t row, int32_t kind, int32_t code,
                          int32_t direction);
// The folder of `path` (up to its last '/' or '\\') followed by `name`.
void psx_n64_pads_path_beside(const char* path, const char* name, char* out, size_t capacity);
// A device name as it may stand in a settings line: control characters removed, and empty
// when it would begin with '[' (it is then shown as "Controller …").
void psx_n64_pads_clean_name(const char* name, char* out, size_t capacity);

// The two layouts' fixed wrappers, which the pages and the binding layer use.
int32_t psx_pads_deadzone(PadStores* stores, const char* path, const char* guid);
void psx_pads_forget(PadStores* stores, const char* path, const char* guid);
void psx_pads_reload(PadStores* stores, const char* path);
int32_t psx_pads_device_at(PadStores* stores, const char* path, int32_t n, char* guid_out,
                           size_t guid_capacity, char* name_out, size_t name_capacity);
int32_t psx_pads_device_count(PadStores* stores, const char* path);
void psx_pads_mapping_label(PadStores* stores, const char* path, const char* guid, int32_t row,
                            char* out, size_t capacity);
void psx_pads_device_name(PadStores* stores, const char* path, const char* guid, char* out,
                          size_t capacity);
int32_t psx_pads_name_is_custom(PadStores* stores, const char* path, const char* guid);
void psx_pads_note_device(PadStores* stores, const char* path, const char* guid, const char* name,
                          int32_t deadzone);
void psx_pads_set_custom_name(PadStores* stores, const char* path, const char* guid,
                              const char* name);
void psx_pads_reset_device(PadStores* stores, const char* path, const char* guid);
void psx_pads_set_device(PadStores* stores, const char* path, const char* guid, const char* name,
                         int32_t name_custom, int32_t deadzone);
void psx_pads_set_row(PadStores* stores, const char* path, const char* guid, int32_t row,
                      int32_t kind, int32_t code, int32_t direction);

void n64_pads_forget(PadStores* stores, const char* path, const char* guid);
void n64_pads_reload(PadStores* stores, const char* path);
void n64_pads_mapping_label(PadStores* stores, const char* path, const char* guid, int32_t row,
                            char* out, size_t capacity);
int32_t n64_pads_name_is_custom(PadStores* stores, const char* path, const char* guid);
void n64_pads_note_device(PadStores* stores, const char* path, const char* guid, const char* name,
                          int32_t deadzone);
void n64_pads_set_custom_name(PadStores* stores, const char* path, const char* guid,
                              const char* name);
void n64_pads_reset_device(PadStores* stores, const char* path, const char* guid);
void n64_pads_set_device(PadStores* stores, const char* path, const char* guid, const char* name,
                         int32_t name_custom, int32_t deadzone);
void n64_pads_set_row(PadStores* stores, const char* path, const char* guid, int32_t row,
                      int32_t kind, int32_t code, int32_t direction);
void n64_pads_path_beside(const char* path, char* out, size_t capacity);
