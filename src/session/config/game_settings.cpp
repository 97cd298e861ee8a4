/*
 * Finds the row of the settings table for a TOML key or an argument, and turns a setting's value
 * back into text or into the arguments that would set it. Both lookups return a pointer into
 * kGameSettings, or null when nothing matches, and the readers then go by the row's kind and
 * setter. The checks at the top run at compile time, so a row that breaks the rules the readers
 * rely on stops the build. The margin pair converts between the margin a user gives and the view
 * width that GameConfig stores.
 */
#include "session/config/game_settings.h"

#include <cstdio>

#include "session/config/save_type.h"

namespace velmora {

namespace {

// kCliValueFlags (the pre-scan's list) names exactly the rows whose option takes a value, in
// their order: the compiler keeps the two in step.
constexpr bool value_flags_match_rows() {
  size_t i = 0;
  for (const GameSetting& row : kGameSettings) {
    if (!game_setting_takes_value(row)) continue;
    // The bound is tested first, as reading past the array would not be a constant expression.
    if (i >= kCliValueFlags.size() || kCliValueFlags[i] != row.flag) return false;
    ++i;
  }
  // Names left over in the list, with no row to match, fail here.
  return i == kCliValueFlags.size();
}
static_assert(value_flags_match_rows(), "kCliValueFlags lists the value options of kGameSettings");

// Each name, option and TOML key belongs to one row.
constexpr bool rows_are_unique() {
  const size_t n = std::size(kGameSettings);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const GameSetting& a = kGameSettings[i];
      const GameSetting& b = kGameSettings[j];
      if (a.name == b.name) return false;
      // Empty options and keys are skipped, since several rows may lack one or the other.
      if (!a.flag.empty() && a.flag == b.flag) return false;
      if (!a.toml_key.empty() && a.toml_section == b.toml_section && a.toml_key == b.toml_key)
        return false;
    }
  return true;
}
static_assert(rows_are_unique(), "a name, option or TOML key names two rows");

// A row's sources fit its kind: TOML-only kinds have no option, a level no TOML key, an
// option that can refuse a value has its message, and every option but a level its usage line.
constexpr bool rows_fit_their_kinds() {
  for (const GameSetting& row : kGameSettings) {
    const bool toml_only = row.kind == SettingKind::kSaveType || row.kind == SettingKind::kSize;
    if (toml_only && !row.flag.empty()) return false;
    if (row.kind == SettingKind::kLevel && !row.toml_key.empty()) return false;
    // A section and a key come together or not at all.
    if (row.toml_key.empty() != row.toml_section.empty()) return false;
    if (row.flag.empty() && row.toml_key.empty()) return false;
    if (row.flag.empty()) continue;
    const bool can_refuse = row.kind != SettingKind::kSwitch && row.kind != SettingKind::kText &&
                            row.kind != SettingKind::kPath && row.kind != SettingKind::kDigest;
    // The command-line readers build a std::string from this message, which a null pointer would
    // make undefined.
    if (can_refuse && !row.invalid) return false;
    // The help is null exactly for a level, and cli_usage_text leaves out rows without help.
    if ((row.help == nullptr) != (row.kind == SettingKind::kLevel)) return false;
  }
  return true;
}
static_assert(rows_fit_their_kinds(), "a row's option, TOML key or message does not fit its kind");

}  // namespace

void setting_write_margin(GameConfig& cfg, const SettingValue& value) {
  int32_t width = 0;
  // A margin out of range, negative ones included through the cast, leaves view_width unchanged.
  if (widescreen_to_view_width(uint32_t(value.number), &width)) cfg.view_width = width;
}

SettingValue setting_read_margin(const GameConfig& cfg) {
  // Widened first so the subtraction cannot overflow. A width of 288 gives 24; an odd one such as
  // 301 gives 30, which writes back as 300.
  return setting_number((int64_t(cfg.view_width) - 240) / 2);
}

const GameSetting* game_setting_for_toml(std::string_view section, std::string_view key) {
  for (const GameSetting& row : kGameSettings)
    if (!row.toml_key.empty() && row.toml_section == section && row.toml_key == key) return &row;
  return nullptr;
}

const GameSetting* game_setting_for_argument(std::string_view arg) {
  // Whole-word options are tried before the levels, which match by prefix, so an exact name wins
  // over a level's prefix.
  for (const GameSetting& row : kGameSettings)
    if (!row.flag.empty() && row.kind != SettingKind::kLevel && row.flag == arg) return &row;
  for (const GameSetting& row : kGameSettings)
    if (row.kind == SettingKind::kLevel && arg.substr(0, row.flag.size()) == row.flag) return &row;
  return nullptr;
}

std::string game_setting_value_text(const GameSetting& row, const SettingValue& value) {
  // Large enough for the longest case: the greatest float in "%f" takes 39 digits, a point, six
  // decimals and a sign.
  char text[64];
  switch (row.kind) {
    case SettingKind::kSwitch:
    case SettingKind::kBool:
      return value.number != 0 ? "1" : "0";
    case SettingKind::kInt:
    case SettingKind::kMargin:
    case SettingKind::kSize:
    case SettingKind::kLevel:
      return std::to_string(value.number);
    case SettingKind::kCrc32:
      // Padded to eight digits, so 0xabcd gives "0000abcd", which parse_crc32_text reads back.
      std::snprintf(text, sizeof text, "%08x", unsigned(uint32_t(value.number)));
      return text;
    case SettingKind::kFraction:
      std::snprintf(text, sizeof text, "%f", double(value.fraction));
      return text;
    case SettingKind::kSaveType:
      return save_type_name(uint32_t(value.number));
    case SettingKind::kText:
    case SettingKind::kPath:
    case SettingKind::kDigest:
    case SettingKind::kScreen:
      return value.text;
  }
  return value.text;
}

std::vector<std::string> game_setting_arguments(const GameSetting& row, const SettingValue& value) {
  if (row.flag.empty()) return {};
  // The value is ignored here, because the option alone sets the row's fixed number; the caller
  // decides whether to pass it at all.
  if (row.kind == SettingKind::kSwitch) return {std::string(row.flag)};
  // A level is one word, such as "--fullscreen=2", because read_level takes the number from the
  // same argument. Other values follow as a separate word for take_value_arg.
  if (row.kind == SettingKind::kLevel)
    return {std::string(row.flag) + game_setting_value_text(row, value)};
  return {std::string(row.flag), game_setting_value_text(row, value)};
}

}  // namespace velmora
