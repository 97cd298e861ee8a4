// The SNES gamepad map in config.ini (see snes_pad_map.h).
#include "launcher/bindings/snes_pad_map.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/ini.h"
#include "common/text.h"
#include "launcher/bindings/bind_paths.h"
#include "launcher/bindings/ini_write.h"
#include "launcher/bindings/psx_n64_pads.h"
#include "launcher/console_profiles.h"
#include "launcher/gamepad_list.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"

// Reads and changes the SNES pad layout in config.ini, where one comma-separated line per player
// lists twelve elements in a fixed file order. Loading lays the stored list over the defaults;
// binding one element loads the whole list, replaces an entry and writes the line back. The pages
// use another order, so their rows pass through kSnesPadMapOrder. A section per pad keeps a copy
// of the layout with a name and dead zone. The map functions take player index 0 or 1, the
// controller functions player 1 or 2.
const char* const kSnesPadMapDefaults[kSnesPadElements] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
    "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Page row to file position. Row 4 takes entry 6, "B" by default, and the last two rows cross
// over: row 10 takes entry 5, "Start", and row 11 entry 4, "Back".
const int32_t kSnesPadMapOrder[kSnesPadElements] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {


// Needs a non-null GUID, which callers ensure with plain_guid. The cut at 95 characters leaves 84
// for the GUID after the 11 of "Controller.".
std::string section_of(const char* guid) {
  std::string name = std::string("Controller.") + guid;
  return name.substr(0, 95);
}

// Writes the list in the form snes_pad_map_load splits again. Twelve names of at most 47
// characters and eleven separators of two come to 586, so the cut at 767 drops nothing.
std::string joined(const SnesPadMap elements) {
  std::string out;
  for (int32_t i = 0; i < kSnesPadElements; ++i) {
    if (i) out += ", ";
    out += elements[i];
  }
  return out.substr(0, 767);
}


// A GUID as SDL writes it (letters and digits): anything else could open another section.
bool plain_guid(const char* guid) {
  if (!guid || !*guid) return false;
  for (const char* c = guid; *c; ++c)
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
      return false;
  return true;
}

}  // namespace

bool snes_profile(const LauncherModel* model) {
  return model && console_family(model->profile) == ConsoleFamily::kSnes;
}

// Index 1 is the second player; any other value falls to "Controls", so callers must keep to 0 and
// 1.
const char* snes_pad_map_key(int32_t player) { return player == 1 ? "ControlsP2" : "Controls"; }

// The range test comes before pad_guid is indexed with player - 1. The controller functions below
// rely on this check for both the index and the section name.
bool snes_pad_player(const LauncherModel* model, int32_t player) {
  return snes_profile(model) && (player == 1 || player == 2) &&
         plain_guid(model->settings.pad_guid[player - 1]);
}

void snes_pad_map_load(const LauncherModel* model, int32_t player, SnesPadMap out) {
  // Defaults first: a missing key leaves them all, and a short list leaves those it does not
  // reach.
  for (int32_t i = 0; i < kSnesPadElements; ++i)
    common::copy_text(out[i], kSnesElementCapacity, kSnesPadMapDefaults[i]);
  common::IniReadOptions options;
  options.value_comment = "#";
  bool found = false;
  common::ini_read_file(bind_config_path(model), "GamepadMap", options,
                        [&](const std::string& key, const std::string& value, int) {
                          if (found || !common::ascii_iequals(key.c_str(), snes_pad_map_key(player)))
                            return;
                          found = true;
                          size_t start = 0;
                          // "A,,X" sets entry 0 to A, empties entry 1, sets entry 2 to X and keeps
                          // the defaults from entry 3 on. The test is <= so that an empty piece
                          // after a last comma still counts as an entry.
                          for (int32_t i = 0; i < kSnesPadElements && start <= value.size(); ++i) {
                            size_t comma = value.find(',', start);
                            if (comma == std::string::npos) comma = value.size();
                            // Blanks and tabs in front; a CR as well behind.
                            const std::string element = value.substr(start, comma - start);
                            const std::string kept(common::trim_back(
                                common::trim_front(element, common::kSpaceTab), " \t\r"));
                            common::copy_text(out[i], kSnesElementCapacity, kept.c_str());
                            start = comma + 1;
                          }
                        });
}

void snes_pad_map_display_order(const LauncherModel* model, int32_t player, SnesPadMap out) {
  SnesPadMap file;
  snes_pad_map_load(model, player, file);
  for (int32_t row = 0; row < kSnesPadElements; ++row)
    std::memcpy(out[row], file[kSnesPadMapOrder[row]], kSnesElementCapacity);
}

// Replaces the player's whole line, so elements must hold all twelve entries in file order, not
// page order.
void snes_pad_map_save(const LauncherModel* model, int32_t player, const SnesPadMap elements) {
  ini_write_value(bind_config_path(model).c_str(), "GamepadMap", snes_pad_map_key(player),
                  joined(elements).c_str());
}

void snes_pad_map_reset(const LauncherModel* model, int32_t player) {
  SnesPadMap defaults;
  for (int32_t i = 0; i < kSnesPadElements; ++i)
    common::copy_text(defaults[i], kSnesElementCapacity, kSnesPadMapDefaults[i]);
  snes_pad_map_save(model, player, defaults);
}

// Binds one page row. Kind 0 clears it: the element stays empty, is saved so and is labelled
// "(unbound)". A refused input returns 0 before the file or the model is touched.
int32_t snes_pad_map_set_element(LauncherModel* model, int32_t player, int32_t row, int32_t kind,
                                 int32_t code, int32_t direction) {
  if (!snes_profile(model) || player < 0 || player > 1 || row < 0 || row >= kSnesPadElements) return 0;
  // Indexed by SDL's game controller button code, so the order must follow
  // SDL_GameControllerButton: code 9, the left shoulder, gives "Lb". Codes past the D-pad are
  // refused.
  static const char* const kButtons[] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",
                                         "Start", "L3", "R3", "Lb",  "Rb",       "DpadUp",
                                         "DpadDown", "DpadLeft", "DpadRight"};
  std::string element;
  if (kind == 1) {
    if (code < 0 || code >= int32_t(std::size(kButtons))) return 0;
    element = kButtons[code];
  } else if (kind == 2) {
    // SDL triggers rest at 0 and only rise, so a negative direction cannot be a trigger pull.
    if (direction < 0) return 0;
    if (code == SDL_CONTROLLER_AXIS_TRIGGERLEFT) element = "L2";
    else if (code == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) element = "R2";
    else return 0;
  } else if (kind != 0) {
    return 0;
  }
  SnesPadMap elements;
  snes_pad_map_load(model, player, elements);
  // The row becomes a file position here, while pad_labels keeps the page row: for row 4 the name
  // goes to entry 6 and the label to slot 4.
  common::copy_text(elements[kSnesPadMapOrder[row]], kSnesElementCapacity, element.c_str());
  snes_pad_map_save(model, player, elements);
  char label[kLabelCapacity];
  bind_pad_element_label(element.c_str(), label, sizeof label);
  common::copy_text(model->pad_labels[player][row], kLabelCapacity, label);
  return 1;
}

void bind_pad_element_label(const char* element, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  static const char* const kNames[][2] = {
      {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"},
      {"DpadRight", "D-Pad Right"}, {"Back", "Back"}, {"Guide", "Guide"}, {"Start", "Start"},
      {"L1", "L1"}, {"Lb", "L1"}, {"R1", "R1"}, {"Rb", "R1"}, {"L2", "L2"}, {"R2", "R2"},
      {"L3", "L3"}, {"R3", "R3"}};
  // A name the table lacks is shown as it stands, such as "A"; "Lb" comes out as "L1".
  const char* label = element && *element ? element : "(unbound)";
  for (const auto& name : kNames)
    if (element && common::ascii_iequals(element, name[0])) label = name[1];
  common::copy_text(out, capacity, label);
}

int32_t snes_controller_section_load(const LauncherModel* model, const char* guid, const char* key,
                                     char* out, size_t capacity) {
  // Emptied before the checks, so a refused call leaves no old text behind.
  if (out && capacity) out[0] = 0;
  if (!plain_guid(guid) || !key || !out || capacity == 0) return 0;
  common::IniReadOptions options;
  bool found = false;
  common::ini_read_file(bind_config_path(model), section_of(guid), options,
                        [&](const std::string& k, const std::string& value, int) {
                          if (found || !common::ascii_iequals(k.c_str(), key)) return;
                          found = true;
                          common::copy_text(out, capacity, value.c_str());
                        });
  // A key that is present but empty counts as not stored, which is how the keys emptied by
  // snes_controller_forget read back.
  return found && out[0] ? 1 : 0;
}

void snes_controller_forget(LauncherModel* model, int32_t player) {
  if (!snes_pad_player(model, player)) return;
  ini_write_values(bind_config_path(model).c_str(),
                   section_of(model->settings.pad_guid[player - 1]).c_str(),
                   {{"Controls", ""}, {"Name", ""}, {"Deadzone", ""}, {"NameCustom", "0"}});
}

void snes_controller_rename(LauncherModel* model, int32_t player, const char* name) {
  if (!snes_pad_player(model, player) || !name || !*name) return;
  char clean[64];
  psx_n64_pads_clean_name(name, clean, sizeof clean);
  if (!clean[0]) return;
  ini_write_values(bind_config_path(model).c_str(),
                   section_of(model->settings.pad_guid[player - 1]).c_str(),
                   {{"Name", clean}, {"NameCustom", "1"}});
  common::copy_text(model->pad_name[player - 1], sizeof model->pad_name[player - 1], clean, 63);
}

void snes_controller_save(LauncherModel* model, int32_t player) {
  if (!snes_pad_player(model, player)) return;
  const int32_t p = player - 1;
  SnesPadMap elements;
  snes_pad_map_load(model, p, elements);
  // Copies the player's current layout from [GamepadMap] into the pad's own section. The dead zone
  // is held to 0 to 100, so 130 is stored as 100.
  std::vector<std::pair<std::string, std::string>> lines = {
      {"Controls", joined(elements)},
      {"Deadzone", std::to_string(std::clamp(model->settings.deadzone[p], 0, 100))}};
  char clean[64];
  psx_n64_pads_clean_name(model->pad_name[p], clean, sizeof clean);
  // With no usable name the key is left out, so a name already in the section is kept.
  if (clean[0]) lines.emplace_back("Name", clean);
  ini_write_values(bind_config_path(model).c_str(), section_of(model->settings.pad_guid[p]).c_str(),
                   lines);
}
