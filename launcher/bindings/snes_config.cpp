// The SUPER NINTENDO config.ini adapter (see snes_config.h).
#include "launcher/bindings/snes_config.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "common/file_io.h"
#include "common/ini.h"
#include "common/text.h"
#include "launcher/bindings/ini_write.h"
#include "launcher/console_profiles.h"

namespace {

// Gives a row its offset and size from one field name, so the two cannot end up describing
// different fields. The comma makes it two initialisers of SnesConfigKey.
#define SNES_FIELD(name) offsetof(LauncherSettings, name), sizeof(LauncherSettings::name)
// For settings kept as an array with one element per player: the offset steps to the element and
// the size is that of a single element. With index 1 on pad_guid the row covers the second
// player's GUID alone.
#define SNES_PLAYER(name, index) \
  offsetof(LauncherSettings, name) + (index) * sizeof(LauncherSettings::name[0]), \
      sizeof(LauncherSettings::name[0])
// This offset is into LauncherDescriptor, not LauncherSettings. The flag it names must be an
// int32_t, because gate_open copies that many bytes.
#define SNES_GATE(name) offsetof(LauncherDescriptor, name)

using T = SnesValueType;

// Lines longer than this are skipped whole.
constexpr size_t kSnesLineLimit = 2047;

}  // namespace

// Loading and saving both walk this table, so a row added here is read and written without further
// code, provided its section is also in kSnesSections. Rows other than text must name an int32_t
// field, since they are accessed as one. The last two numbers bound what is accepted from the file
// and what is written back; text rows leave them at 0. kSnesConfigKeyCount must change with the
// rows: a count too large would leave rows with a null section and key.
const SnesConfigKey kSnesConfigKeys[kSnesConfigKeyCount] = {
    {"Graphics", "WindowScale", SNES_FIELD(window_scale), kSnesNoGate, T::kInteger, 1, 8},
    {"Graphics", "Fullscreen", SNES_FIELD(fullscreen), kSnesNoGate, T::kInteger, 0, 2},
    {"Graphics", "IgnoreAspectRatio", SNES_FIELD(ignore_aspect), kSnesNoGate, T::kBoolean, 0, 1},
    {"Graphics", "LinearFiltering", SNES_FIELD(linear_filter), kSnesNoGate, T::kBoolean, 0, 1},
    {"Graphics", "OutputMethod", SNES_FIELD(output_method), kSnesNoGate, T::kOutputMethod, 0, 2},
    {"Graphics", "Shader", SNES_FIELD(shader_preset), SNES_GATE(shader_option), T::kText, 0, 0},
    {"Graphics", "DisplayAspect", SNES_FIELD(aspect_index), SNES_GATE(display_aspect_option),
     T::kDisplayAspect, 0, 2},
    {"Graphics", "FrameBlend", SNES_FIELD(frame_blend), SNES_GATE(frame_blend_option),
     T::kBoolean, 0, 1},
    {"Graphics", "VSync", SNES_FIELD(vsync), SNES_GATE(vsync_option), T::kVsyncMode, 1, 3},
    {"Graphics", "Renderer", SNES_FIELD(renderer_id), SNES_GATE(renderer_option), T::kText, 0, 0},
    {"Sound", "EnableAudio", SNES_FIELD(audio_enabled), kSnesNoGate, T::kBoolean, 0, 1},
    {"Sound", "AudioFreq", SNES_FIELD(sample_rate), kSnesNoGate, T::kInteger, 8000, 96000},
    {"Sound", "Volume", SNES_FIELD(volume), kSnesNoGate, T::kInteger, 0, 100},
    {"Sound", "Msu1Enabled", SNES_FIELD(msu1_enabled), SNES_GATE(msu1_option), T::kBoolean, 0, 1},
    {"Sound", "Msu1Dir", SNES_FIELD(msu1_folder), SNES_GATE(msu1_option), T::kText, 0, 0},
    {"General", "SkipLauncher", SNES_FIELD(skip_launcher), kSnesNoGate, T::kBoolean, 0, 1},
    {"General", "RunAhead", SNES_FIELD(run_ahead), SNES_GATE(run_ahead_option), T::kInteger, 0, 4},
    {"Rewind", "Enabled", SNES_FIELD(rewind_enabled), SNES_GATE(rewind_option), T::kBoolean, 0, 1},
    {"Rewind", "Depth", SNES_FIELD(rewind_depth), SNES_GATE(rewind_option), T::kInteger, 1, 600},
    {"Rewind", "Interval", SNES_FIELD(rewind_interval), SNES_GATE(rewind_option), T::kInteger, 1,
     60},
    {"Controller", "SourceP1", SNES_PLAYER(input_source, 0), kSnesNoGate, T::kInteger, 0, 2},
    {"Controller", "SourceP2", SNES_PLAYER(input_source, 1), kSnesNoGate, T::kInteger, 0, 2},
    {"GamepadMap", "Deadzone", SNES_PLAYER(deadzone, 0), kSnesNoGate, T::kInteger, 0, 100},
    {"GamepadMap", "DeadzoneP2", SNES_PLAYER(deadzone, 1), kSnesNoGate, T::kInteger, 0, 100},
    {"Controller", "GuidP1", SNES_PLAYER(pad_guid, 0), kSnesNoGate, T::kText, 0, 0},
    {"Controller", "GuidP2", SNES_PLAYER(pad_guid, 1), kSnesNoGate, T::kText, 0, 0},
};

namespace {

// Not for kText rows, whose bytes would be taken for a number.
int32_t* int_field(const SnesConfigKey& row, LauncherSettings* settings) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(settings) + row.offset);
}
int32_t int_value(const SnesConfigKey& row, const LauncherSettings* settings) {
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(settings) + row.offset, sizeof value);
  return value;
}
const char* text_field(const SnesConfigKey& row, const LauncherSettings* settings) {
  return reinterpret_cast<const char*>(settings) + row.offset;
}

// While the descriptor's flag is 0 the key is neither loaded nor saved, so whatever the file holds
// for it stays there.
bool gate_open(const SnesConfigKey& row, const LauncherDescriptor* descriptor) {
  if (row.gate == kSnesNoGate) return true;
  int32_t flag;
  std::memcpy(&flag, reinterpret_cast<const char*>(descriptor) + row.gate, sizeof flag);
  return flag != 0;
}

// A whole decimal number (optional sign), nothing else.
bool read_whole_int(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on failure but does not clear it on success, so an earlier error would make
  // a good number look out of range.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Refuses text without digits, text after the number ("12x" stops at the x) and overflow. The
  // INT32 comparison matters where long has 64 bits: 3000000000 converts there without an error.
  // On refusal *out keeps its value.
  if (end == text.c_str() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
    return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// -1 when the word is none of the row's words.
int32_t word_value(SnesValueType type, const char* text) {
  struct Word {
    const char* word;
    int32_t value;
  };
  static constexpr Word kOutput[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}};
  // The stored number is not the digit in the file: "0" and "false" become 2, "1" and "true"
  // become 1.
  static constexpr Word kVsync[] = {{"adaptive", 3}, {"0", 2}, {"false", 2}, {"1", 1},
                                    {"true", 1}};
  // Several spellings share a number, but value_text knows one for each: 0 is written as "4:3"
  // even where the file said "CRT".
  static constexpr Word kAspect[] = {{"4:3", 0}, {"CRT", 0},          {"0", 0},
                                     {"8:7", 1}, {"SquarePixels", 1}, {"1", 1},
                                     {"1:1", 2}, {"SquareFrame", 2},  {"2", 2}};
  auto find = [&](const Word* words, size_t count) -> int32_t {
    for (size_t i = 0; i < count; ++i)
      if (common::ascii_iequals(text, words[i].word)) return words[i].value;
    // -1 can mean "no match" because none of the tables holds a negative value.
    return -1;
  };
  switch (type) {
    case T::kOutputMethod:
      return find(kOutput, std::size(kOutput));
    case T::kVsyncMode:
      return find(kVsync, std::size(kVsync));
    case T::kDisplayAspect:
      return find(kAspect, std::size(kAspect));
    default:
      return -1;
  }
}

// The value must already lie within the row's range, because it indexes the word arrays directly;
// snes_config_save checks that first. Booleans take the default branch and are written as 0 or 1,
// which the parser accepts besides true and false.
std::string value_text(const SnesConfigKey& row, int32_t value) {
  switch (row.type) {
    case T::kOutputMethod: {
      static constexpr const char* kWords[] = {"SDL", "SDL-Software", "OpenGL"};
      return kWords[value];
    }
    case T::kVsyncMode:
      // Mirrors the reading table: 2 is written as "0", which reads back as 2.
      return value == 3 ? "adaptive" : value == 2 ? "0" : "1";
    case T::kDisplayAspect: {
      static constexpr const char* kWords[] = {"4:3", "8:7", "1:1"};
      return kWords[value];
    }
    default:
      return std::to_string(value);
  }
}

// Loading asks for these sections by name, so a table row whose section is absent here would be
// saved but not loaded.
const char* const kSnesSections[] = {"Graphics", "Sound",      "General",
                                     "Rewind",   "Controller", "GamepadMap"};

}  // namespace

// The result may point into the descriptor and must not outlive it.
const char* snes_config_path(const LauncherDescriptor* descriptor) {
  return descriptor && descriptor->config_path && *descriptor->config_path
             ? descriptor->config_path
             : "config.ini";
}

bool snes_config_parse_value(const SnesConfigKey& row, const char* text,
                             LauncherSettings* settings) {
  if (!text || !settings) return false;
  if (row.type == T::kText) {
    const size_t length = std::strlen(text);
    // A length equal to the size is refused too, since the terminator needs a byte: a 64-byte
    // field takes at most 63 characters. Longer text is dropped whole, not cut.
    if (length >= row.size) return false;
    std::memcpy(reinterpret_cast<char*>(settings) + row.offset, text, length + 1);
    return true;
  }
  int32_t value = -1;
  if (row.type == T::kInteger || row.type == T::kBoolean) {
    if (row.type == T::kBoolean && common::ascii_iequals(text, "true")) {
      value = 1;
    } else if (row.type == T::kBoolean && common::ascii_iequals(text, "false")) {
      // Numbers for both types meet the row's range here: "2" is refused for a boolean, and 9 for
      // WindowScale, whose limit is 8.
      value = 0;
    } else if (!read_whole_int(text, &value) || value < row.min || value > row.max) {
      return false;
    }
  } else {
    // No range test is needed, as the numbers in the word tables all lie within their rows'
    // ranges.
    value = word_value(row.type, text);
    if (value < 0) return false;
  }
  *int_field(row, settings) = value;
  return true;
}

void snes_config_load(LauncherSettings* settings, const LauncherDescriptor* descriptor) {
  if (!settings || !descriptor || !common::ascii_iequals(descriptor->console_name, "SUPER NINTENDO"))
    return;
  std::string text;
  std::string why;
  const std::string path = snes_config_path(descriptor);
  // A missing file is no error, so it returns without the message a failed read prints.
  if (!common::path_exists(path)) return;
  if (!common::read_text_file(path, text, common::kIniFileLimit, &why)) {
    std::fprintf(stderr, "[Launcher] %s not read: %s\n", path.c_str(), why.c_str());
    return;
  }
  common::IniReadOptions options;
  options.header.whole_name = true;
  options.header.ignore_case = true;
  options.max_line = kSnesLineLimit;
  // The text is read once and searched once per section. Rows are matched on the current section
  // as well as the key.
  for (const char* section : kSnesSections) {
    common::ini_read_text(text, section, options,
                          [&](const std::string& key, const std::string& value, int) {
                            for (const SnesConfigKey& row : kSnesConfigKeys) {
                              if (!common::ascii_iequals(row.section, section) ||
                                  !common::ascii_iequals(row.key, key.c_str()) ||
                                  !gate_open(row, descriptor))
                                continue;
                              std::string cut = value;
                              // A number or word may be followed by a comment: "3 ; large" is cut
                              // to "3 " and trimmed to "3". Text keeps its '#' and ';', which may
                              // belong to a folder name.
                              if (row.type != T::kText)
                                cut = common::trim_blanks(cut.substr(0, cut.find_first_of("#;")));
                              snes_config_parse_value(row, cut.c_str(), settings);
                              return;
                            }
                          });
  }
}

void snes_config_save(const LauncherSettings* settings, const LauncherSettings* snapshot,
                      const LauncherDescriptor* descriptor) {
  if (!settings || !snapshot || !descriptor_is_snes(descriptor)) return;
  const char* path = snes_config_path(descriptor);
  for (const SnesConfigKey& row : kSnesConfigKeys) {
    if (!gate_open(row, descriptor)) continue;
    if (row.type == T::kText) {
      const char* now = text_field(row, settings);
      const char* before = text_field(row, snapshot);
      // strcmp and strpbrk below need a terminator, so a field without one within its size is
      // skipped.
      if (!memchr(now, 0, row.size) || !memchr(before, 0, row.size)) continue;
      // A line break in the value would split it over two lines of the INI file.
      if (std::strcmp(now, before) == 0 || std::strpbrk(now, "\r\n")) continue;
      ini_write_value(path, row.section, row.key, now);
      continue;
    }
    const int32_t now = int_value(row, settings);
    // A Volume moved from 80 to 120 is not written. The range test also protects the array index
    // in value_text.
    if (now == int_value(row, snapshot) || now < row.min || now > row.max) continue;
    ini_write_value(path, row.section, row.key, value_text(row, now).c_str());
  }
  // These two keys have no row in the table: they are derived from the input source and are not
  // read back by snes_config_load. A change between two sources that are not gamepads still writes
  // "false".
  for (int32_t player = 0; player < 2; ++player) {
    if (settings->input_source[player] == snapshot->input_source[player]) continue;
    ini_write_value(path, "GamepadMap", player == 0 ? "EnableGamepad1" : "EnableGamepad2",
                    settings->input_source[player] == kInputSourceGamepad ? "true" : "false");
  }
}
