// The shader presets row (see shader_presets.h).
#include "launcher/pages/shader_presets.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/text.h"
#include "launcher/display_settings.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pickers.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "platform/desktop_open.h"

namespace {

namespace fs = std::filesystem;

// An empty element is not hidden, and the test for it must come first because element[0] is read
// after it. "." and ".." count as hidden too, which shader_presets_in relies on.
bool starts_hidden(const std::string& element) {
  return !element.empty() && (element[0] == '_' || element[0] == '.');
}

bool is_snes_profile(const LauncherModel* m) {
  return console_family(m->profile) == ConsoleFamily::kSnes;
}

// Returns an empty string when the current folder can't be read. shader_preset_stored_path takes
// an empty base as "no relative form" and keeps the full path.
std::string working_folder() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// The base and the prefix flag must change together: the shaders folder goes with the
// "assets/shaders" prefix, the working folder with none.
void choose_preset(LauncherModel* m, const ShaderPreset& preset) {
  const bool snes = is_snes_profile(m);
  const std::string base = snes ? shader_presets_folder() : working_folder();
  model_set_shader_preset(m, shader_preset_stored_path(preset.path, base, snes).c_str());
}

// The folder is created first so that there is something to open on a fresh install. A failure to
// create it is ignored through the error code.
void open_folder() {
  const std::string folder = shader_presets_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Opening needs a desktop; without one the folder is only created.
  platform::desktop_open(folder);
}

void draw_combo(LauncherModel* m, const std::string& preview, float width) {
  const char* stored = m->settings.shader_preset;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
    // Walks the folder again while the list is open, so a file added in the meantime shows up
    // without a restart.
    const std::vector<ShaderPreset> presets = shader_presets_in(shader_presets_folder());
    if (ImGui::Selectable("None", stored[0] == '\0')) model_clear_shader_preset(m);
    for (size_t i = 0; i < presets.size(); ++i) {
      const ShaderPreset& preset = presets[i];
      // Display names can repeat: "a-b.glsl" and "a_b.glsl" both read "A B". The index keeps their
      // ImGui ids apart.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(preset.name.c_str(), shader_preset_matches(preset, stored)))
        choose_preset(m, preset);
      row_delayed_tooltip(preset.path.c_str());
      ImGui::PopID();
    }
    // Disabled because it only shows the current state; a custom path comes from the Browse
    // button, not from this list.
    if (stored[0] && preview == "Custom") {
      ImGui::BeginDisabled();
      ImGui::Selectable("Custom", true);
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  row_delayed_tooltip(stored);
}

}  // namespace

std::string shader_presets_folder() { return assets_resolve_path("assets/shaders"); }

std::vector<ShaderPreset> shader_presets_in(const std::string& folder) {
  std::vector<ShaderPreset> found;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return found;
  // Both the root and each file are brought to canonical form, since lexically_relative compares
  // the text of the paths and does not look at the disk.
  const fs::path root = fs::weakly_canonical(folder, ec);
  if (ec) return found;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // A failed increment sets ec and ends the walk, and the presets found up to then are still
  // sorted and returned.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, which the loop condition tests: one unreadable entry is skipped instead
    // of ending the whole walk.
    std::error_code type_error;
    if (it->is_directory(type_error)) {
      // Nothing under a hidden folder is listed: no need to walk it.
      if (starts_hidden(it->path().filename().string())) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(type_error) || !shader_preset_has_extension(it->path().string()))
      continue;
    std::error_code canonical_error;
    // Resolving the file also resolves a linked one. If its target lies outside the folder, the
    // relative path starts with "..", which counts as hidden, so it is dropped. A target inside
    // the folder gives the entry its name, while the stored path stays that of the link.
    const fs::path file = fs::weakly_canonical(it->path(), canonical_error);
    if (canonical_error) continue;
    const std::string relative = file.lexically_relative(root).generic_string();
    if (relative.empty() || shader_preset_is_hidden(relative)) continue;
    found.push_back(ShaderPreset{shader_preset_display_name(relative), it->path().string()});
  }
  std::sort(found.begin(), found.end(),
            [](const ShaderPreset& a, const ShaderPreset& b) { return a.name < b.name; });
  return found;
}

std::string shader_preset_display_name(const std::string& relative_path) {
  const fs::path path(relative_path);
  const std::string last = path.filename().string();
  fs::path named = path;
  if (last != "." && last != "..") named.replace_extension();
  // The generic form has '/' between elements on every platform, so the loop below needs no case
  // for a backslash.
  std::string text = named.generic_string();
  bool word_start = true;
  for (char& c : text) {
    if (c == '-' || c == '/' || c == '_') c = ' ';
    if (c == ' ') {
      word_start = true;
      continue;
    }
    // The cast is needed because toupper is undefined for negative values, which bytes of UTF-8
    // names can be. Only a space starts a new word, so "crt/my_mask.v2.glsl" becomes "Crt My
    // Mask.v2" with a small "v".
    if (word_start) c = char(std::toupper(static_cast<unsigned char>(c)));
    word_start = false;
  }
  return text;
}

// A file named just ".glsl" does not count, because std::filesystem treats a leading dot as part
// of the name and reports no extension.
bool shader_preset_has_extension(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  return common::ascii_iequals(extension.c_str(), ".glsl") ||
         common::ascii_iequals(extension.c_str(), ".glslp");
}

bool shader_preset_matches(const ShaderPreset& preset, const char* stored_path) {
  if (!stored_path || !*stored_path) return false;
  std::error_code ec;
  // Compares the files on disk, not the spelling of the paths, so a relative and a full path to
  // one file match. The stored path is tried as it stands, then as an asset path. A file that no
  // longer exists matches nothing.
  if (fs::equivalent(stored_path, preset.path, ec)) return true;
  const std::string resolved = assets_resolve_path(stored_path);
  std::error_code resolved_error;
  return fs::equivalent(resolved, preset.path, resolved_error);
}

// Checks folders as well as the file name: "crt/_inc/blur.glsl" is hidden because of "_inc".
bool shader_preset_is_hidden(const std::string& relative_path) {
  for (const fs::path& element : fs::path(relative_path))
    if (starts_hidden(element.string())) return true;
  return false;
}

std::string shader_preset_stored_path(const std::string& preset_path, const std::string& base,
                                      bool under_assets) {
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(preset_path, ec);
  if (ec || base.empty()) return preset_path;
  const fs::path from = fs::weakly_canonical(base, ec);
  if (ec) return preset_path;
  // Empty when the two paths share no root, such as different drives on Windows; the full path is
  // then stored.
  const fs::path relative = file.lexically_relative(from);
  if (relative.empty()) return preset_path;
  return (under_assets ? fs::path("assets/shaders") / relative : relative).generic_string();
}

void page_shader_presets(LauncherModel* model, const UiTheme* theme, float label_offset) {
  if (!model || !theme || !model->offer.shader_option) return;
  const UiTheme& t = *theme;
  const float row_x = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t.text_dim), "Shader");
  if (label_offset > 0.0f) ImGui::SameLine(row_x + label_offset);
  else ImGui::SameLine(0.0f, t.space_m);
  // The combo gets what the three buttons (78, 72 and 64 wide) and their gaps leave. With 500
  // available and space_s at 8 that is 500 - 214 - 24 = 262; draw_combo is never given less than
  // 120.
  const float room = ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3.0f * t.space_s;

  const char* stored = model->settings.shader_preset;
  std::string preview = stored[0] ? "Custom" : "None";
  // An empty setting matches no preset and stays "None"; a path that matches none stays "Custom".
  for (const ShaderPreset& preset : shader_presets_in(shader_presets_folder()))
    if (shader_preset_matches(preset, stored)) {
      preview = preset.name;
      break;
    }
  draw_combo(model, preview, room > 120.0f ? room : 120.0f);

  ImGui::SameLine(0.0f, t.space_s);
  if (ImGui::Button("Browse##shader", ImVec2(78, kRowButtonHeight)))
    picker_request_open_file(model, "Select GLSL shader", {"*.glsl", "*.glslp"},
                             "GLSL shader (.glsl .glslp)", [model](const char* path) {
                               // Stores the path as picked, without the relative form
                               // choose_preset works out. The callback holds a bare model pointer,
                               // so the model must outlive the request.
                               if (path) model_set_shader_preset(model, path);
                             });
  ImGui::SameLine(0.0f, t.space_s);
  if (ImGui::Button("Folder", ImVec2(72, kRowButtonHeight))) open_folder();
  row_tooltip("Open assets/shaders to add presets.");
  ImGui::SameLine(0.0f, t.space_s);
  ImGui::BeginDisabled(stored[0] == '\0');
  if (ImGui::Button("Clear##shader", ImVec2(64, kRowButtonHeight))) model_clear_shader_preset(model);
  ImGui::EndDisabled();
}
