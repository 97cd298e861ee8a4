// The display page's "Shader" row, for hosts that offer post-processing shaders: "None",
// every GLSL preset found under the launcher's "assets/shaders" folder, a custom file
// chosen with a picker, and a button that opens that folder so the player can add presets.
// The chosen preset is stored as a path by model_set_shader_preset. The folder is walked
// every time the row is drawn (it holds tens of files); file-system errors never escape.
#pragma once

#include <string>
#include <vector>

#include "launcher/window/theme.h"

struct LauncherModel;

struct ShaderPreset {
  std::string name;  // display name
  std::string path;  // the preset file's full path
};

// Draws the row when the host offers shaders. A positive label offset puts the combo at
// that distance from the row start; 0 puts it the theme's space_m after the label.
void page_shader_presets(LauncherModel* model, const UiTheme* theme, float label_offset);
// The presets under `folder` (symbolic links are not followed), sorted by name (byte order).
std::vector<ShaderPreset> shader_presets_in(const std::string& folder);
// The shaders folder: "assets/shaders" beside the executable.
std::string shader_presets_folder();

// "crt/royale-fast.glslp" -> "Crt Royale Fast".
std::string shader_preset_display_name(const std::string& relative_path);
bool shader_preset_has_extension(const std::string& path);  // ".glsl" or ".glslp", any case
// Whether the stored path names this preset's file (directly, or as an asset path).
bool shader_preset_matches(const ShaderPreset& preset, const char* stored_path);
// A path element of the relative path begins with '_' or '.'.
bool shader_preset_is_hidden(const std::string& relative_path);
// What choosing a preset stores: relative to `base` (the working folder; the shaders
// folder on the SUPER NINTENDO profile, where "assets/shaders/" is put in front), or the
// full path when no relative form can be worked out.
std::string shader_preset_stored_path(const std::string& preset_path, const std::string& base,
                                      bool under_assets);
