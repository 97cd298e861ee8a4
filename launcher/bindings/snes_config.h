// The SUPER NINTENDO host's own settings in config.ini ([Graphics], [Sound], [General],
// [Rewind], [Controller], [GamepadMap]): read into the host's settings block before the
// launcher model is built, and the keys the user changed written back after the window
// closes. Other consoles never touch these sections. Writing goes key by key through the
// one-key INI writer, so every other line of the file stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_records.h"

// One row of the table: where a setting lives in config.ini and how its value reads.
enum class SnesValueType : int32_t {
  kInteger = 0,
  kBoolean = 1,
  kText = 2,
  kOutputMethod = 3,
  kVsyncMode = 4,
  kDisplayAspect = 5,
};

struct SnesConfigKey {
  const char* section;
  const char* key;
  size_t offset;  // of the field in LauncherSettings
  size_t size;    // bytes of the field
  size_t gate;    // offset of the descriptor's option flag that must be set; kNoGate for none
  SnesValueType type;
  int32_t min;
  int32_t max;
};

inline constexpr size_t kSnesNoGate = SIZE_MAX;
inline constexpr int32_t kSnesConfigKeyCount = 26;
extern const SnesConfigKey kSnesConfigKeys[kSnesConfigKeyCount];

// The descriptor's config_path, or "config.ini" when it has none.
const char* snes_config_path(const LauncherDescriptor* descriptor);
// Nothing unless both are given and the console is "SUPER NINTENDO" (case ignored). A
// missing file changes nothing; a value that does not read leaves its field alone.
void snes_config_load(LauncherSettings* settings, const LauncherDescriptor* descriptor);
// Writes the keys whose value differs from the snapshot (the settings as they were when the
// model was ready) and lies in range; nothing unless both blocks are given and the
// descriptor is the SUPER NINTENDO one.
void snes_config_save(const LauncherSettings* settings, const LauncherSettings* snapshot,
                      const LauncherDescriptor* descriptor);
// Stores one value by the row's type; false (field unchanged) when it does not read.
bool snes_config_parse_value(const SnesConfigKey& row, const char* text,
                             LauncherSettings* settings);
