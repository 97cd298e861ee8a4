// First-run setup and the busy overlay (see first_run_setup.h).
#include "launcher/pages/first_run_setup.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "imgui.h"
#include "launcher/bios_selection.h"
#include "launcher/console_profiles.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/pages/disc_panel.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pickers.h"
#include "launcher/play_readiness.h"
#include "launcher/window/builtin_browser.h"
#include "launcher/window/theme.h"
#include "launcher/window/ui_kit.h"
#include "platform/desktop_open.h"

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kToolchainPage = "https://github.com/Okrandel/quenta-toolchains";
constexpr const char* kToolchainReleases = "https://github.com/Okrandel/quenta-toolchains/releases";
// The first eight hex digits of the retail Game Boy Advance BIOS SHA-1.
constexpr const char* kGbaBiosSha1Prefix = "300c20df";
constexpr const char* kRedumperPage = "https://github.com/superg/redumper";

bool contains_nocase(const char* text, const char* word) {
  const std::string hay = str_to_lower_copy(text);
  return hay.find(str_to_lower_copy(word)) != std::string::npos;
}

const UiTheme& theme_of(const UiTheme* theme) { return theme ? *theme : *g_ui_theme; }

void wrapped(const ImVec4& colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

std::string format(const char* pattern, const char* a, const char* b = "") {
  char out[768];
  std::snprintf(out, sizeof out, pattern, a, b);
  return out;
}

void link(const char* label, const char* address, const UiTheme& t) {
  ImGui::TextColored(theme_colour(t.link), "%s", label);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", address);
  if (ImGui::IsItemClicked()) platform::desktop_open(address);
}

void ok_or_needed(bool ok, const UiTheme& t) {
  ImGui::TextColored(theme_colour(ok ? t.ok : t.warn), ok ? "OK" : "Needed");
  ImGui::SameLine();
}

void fitted_path(const char* path, const char* none, float width, const UiTheme& t) {
  char fitted[512];
  const bool set = path && path[0];
  ui_fit_text(set ? path : none, width, fitted, sizeof fitted);
  ImGui::TextColored(theme_colour(set ? t.text : t.text_dim), "%s", fitted);
}

void tooltip_when_disabled(const char* text) {
  if (text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void messages(const LauncherModel* model, const UiTheme& t) {
  if (model->job_message[0]) wrapped(theme_colour(t.ok), model->job_message);
  if (model->status_text[0]) wrapped(theme_colour(t.warn), model->status_text);
}

void step_build_tools(LauncherModel* model, const UiTheme& t, const char* title) {
  const bool update = model->toolchain_ready && model->toolchain_update_available &&
                      !model->toolchain_keep_current;
  ImGui::TextColored(theme_colour(t.accent), update ? "Toolchain update" : "Build tools");
  wrapped(theme_colour(t.text_dim),
          format(update ? "%s found a newer portable cmake/clang pack. Update now (recommended), "
                          "keep your current install for this session, or install from an "
                          "offline zip."
                        : "%s builds game sources on your machine. Install the portable "
                          "cmake/clang pack (cmake-clang-v1), or provide a matching zip for "
                          "offline setup.",
                 title));
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::TextUnformatted("1. Portable toolchain");
  wrapped(theme_colour(t.text_dim),
          "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse "
          "across titles (no per-game version pin). Uncheck to browse a local zip instead (for "
          "offline machines, grab a release asset from the repo below).");
  const char* installed = model->toolchain_installed_version;
  const char* available = model->toolchain_available_version;
  if (update || installed[0] || available[0]) {
    char versions[160];
    std::snprintf(versions, sizeof versions, "Installed: %s   Latest: %s",
                  installed[0] ? installed : "\xE2\x80\x94", available[0] ? available : "\xE2\x80\x94");
    ImGui::TextColored(theme_colour(update ? t.warn : t.ok), "%s", versions);
  }
  ImGui::TextColored(theme_colour(t.text_dim), "Source / manual download:");
  ImGui::SameLine();
  link("Okrandel/quenta-toolchains", kToolchainPage, t);
  bool automatic = model->toolchain_auto_download != 0;
  if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                      &automatic)) {
    model->toolchain_auto_download = automatic;
    if (automatic) model->status_text[0] = 0;
  }
  if (!model->toolchain_auto_download) {
    ImGui::TextUnformatted("Toolchain zip");
    wrapped(theme_colour(t.text_dim),
            "Select a cmake-clang-v1-*.zip from Okrandel/quenta-toolchains releases.");
    link("Open quenta-toolchains releases", kToolchainReleases, t);
    ok_or_needed(model->toolchain_zip_path[0] != 0, t);
    fitted_path(model->toolchain_zip_path, "(none selected)", 320.0f, t);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    if (ImGui::Button("Browse zip\xE2\x80\xA6##tc", ImVec2(128, 32))) {
      PickerRequest request;
      request.embedded = true;
      request.title = "Select cmake-clang-v1 toolchain zip";
      request.patterns = {"*.zip"};
      request.description = "Toolchain zip archives";
      request.start_path = model->toolchain_zip_path;
      request.completion = [model](const char* path) {
        if (!path) return;
        common::copy_text(model->toolchain_zip_path, sizeof model->toolchain_zip_path, path);
        model->status_text[0] = 0;
      };
      picker_submit(model, std::move(request));
    }
    ImGui::PopStyleVar();
  }
  messages(model, t);
  ImGui::Dummy(ImVec2(0, 14));
  const bool ready = model_setup_tools_ready(model);
  ImGui::BeginDisabled(!ready);
  if (ImGui::Button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34)))
    jobs_start_toolchain_ensure(model);
  ImGui::EndDisabled();
  if (!ready) tooltip_when_disabled("Enable automatic download or select a toolchain zip");
  if (update) {
    ImGui::SameLine();
    if (ImGui::Button("Skip for now##tc_skip", ImVec2(140, 34))) model_keep_current_toolchain(model);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep the installed toolchain for this session.");
  }
}

const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
constexpr const char* kDiscHelp =
    "This game accepts a .cue with its .bin tracks, a single .chd, or an official re-release "
    ".car image. A single-track .bin or .iso cannot be converted to a multitrack disc. "
    "Redump-style dumps are the usual source; redumper (https://github.com/superg/redumper) "
    "makes one from your own disc. Always point Generate at the .cue when one exists.";

bool media_needed(const LauncherModel* model) {
  const bool disc = model_is_disc_console(model);
  return !model->has_media || std::strcmp(model->media_size_text, "--") == 0 ||
         (disc && (model->disc_identity.verdict == 0 || model->disc_identity.verdict == 3));
}

void step_bios_and_media(LauncherModel* model, const UiTheme& t, const char* title,
                         const char* label) {
  const ConsoleFamily family = setup_console_family(model->console_name);
  const bool bios = model->bios_required;
  const bool can_generate = model_can_generate(model);
  const bool needs_rebuild = model_bios_needs_rebuild(model);
  const bool generate_step = !can_generate && (model->job_prepare || model->job_prepare_progress);
  const char* n = bios ? "2" : "1";

  // 1. Heading and explanation.
  if (needs_rebuild) {
    ImGui::TextColored(theme_colour(t.accent), "Rebuild required for this BIOS");
    wrapped(theme_colour(t.text_dim),
            format("%s was built against a different BIOS. Keep your selection below and choose "
                   "Generate & rebuild to compile this one in (you need a disc image for that), "
                   "or switch back to OpenBIOS to play now.",
                   title));
  } else if (can_generate) {
    ImGui::TextColored(theme_colour(t.accent), "%s",
                       format(bios ? "Confirm BIOS and %s" : "Confirm %s", label).c_str());
    if (family == ConsoleFamily::kPsx && bios)
      wrapped(theme_colour(t.text_dim),
              format("This build is already generated. Select a PlayStation BIOS (or keep "
                     "OpenBIOS) and a Redump-style .cue with sibling .bin tracks so %s can "
                     "launch. Your previous disc/BIOS picks were cleared from settings.",
                     title));
    else
      wrapped(theme_colour(t.text_dim),
              format(bios ? "This build is already ready. Confirm a BIOS image and a playable %s "
                            "below \xE2\x80\x94 previous picks were cleared from settings."
                          : "This build is already ready. Confirm a playable %s below \xE2\x80\x94 "
                            "the previous pick was cleared from settings.",
                     label));
  } else {
    ImGui::TextColored(theme_colour(t.accent), "Setup required");
    const char* text =
        family == ConsoleFamily::kSnes ? "%s needs a playable Super Nintendo %s before you can launch. Pick your "
                      "file below (you must legally own this dump)."
        : family == ConsoleFamily::kPsx && bios ? "%s needs a %s to launch. You must legally own the dumps."
        : family == ConsoleFamily::kGba && bios
            ? "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. "
              "Pick both below (you must legally own these dumps)."
        : bios ? "%s needs a BIOS image and a playable %s before you can launch. Pick both "
                 "below (you must legally own these dumps)."
               : "%s needs a playable %s before you can launch. Pick your file below (you must "
                 "legally own this dump).";
    wrapped(theme_colour(t.text_dim), format(text, title, label));
  }
  ImGui::Dummy(ImVec2(0, 10));

  // 2. The BIOS block.
  if (bios) {
    const char* heading = family == ConsoleFamily::kGba ? "1. GBA BIOS (required)"
                          : family == ConsoleFamily::kPsx ? "1. PlayStation BIOS (optional)"
                                        : "1. BIOS";
    const char* picker_title = family == ConsoleFamily::kGba   ? "Select GBA BIOS (gba_bios.bin)"
                               : family == ConsoleFamily::kPsx ? "Select PlayStation BIOS (SCPH1001.BIN)"
                                             : "Select BIOS file";
    ImGui::TextUnformatted(heading);
    std::string explanation =
        family == ConsoleFamily::kGba ? "Browse for your gba_bios.bin dump (16 KB, SHA-1 " +
                          std::string(kGbaBiosSha1Prefix) +
                          "\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game Boy Advance). Setup "
                          "packages do not ship a redistributable GBA BIOS."
        : family == ConsoleFamily::kPsx ? "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail "
                        "dump (exactly 512 KB)."
                      : "Browse for a BIOS image required by this console.";
    wrapped(theme_colour(t.text_dim), explanation);
    ok_or_needed(model->bios_ok, t);
    fitted_path(model->settings.bios_path, family == ConsoleFamily::kPsx ? "OpenBIOS" : "(none selected)", 300.0f, t);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    if (ImGui::Button("Browse BIOS##setup", ImVec2(120, 32)))
      picker_request_bios(model, picker_title, true);
    if (family == ConsoleFamily::kPsx) {
      ImGui::SameLine();
      const bool has_bios = model->settings.bios_path[0] != 0;
      ImGui::BeginDisabled(!has_bios);
      if (ImGui::Button("Use OpenBIOS##setup", ImVec2(128, 32))) model_set_bios_path(model, "");
      ImGui::EndDisabled();
      tooltip_when_disabled(has_bios ? "Switch to bundled OpenBIOS (no rebuild)."
                                     : "OpenBIOS is already selected.");
    }
    ImGui::PopStyleVar();
    if (model->bios_message[0])
      wrapped(theme_colour(model->bios_warning || model->bios_needs_rebuild ? t.warn : t.text_dim),
              model->bios_message);
    ImGui::Dummy(ImVec2(0, 12));
  }

  // 3. The media block.
  const int32_t discs = model_disc_count(model);
  if (discs > 1) {
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s. Disc images (%d)", n, discs);
    ImGui::TextUnformatted(heading);
    page_setup_discs(model, &t, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                     kDiscHelp);
  } else {
    ImGui::TextUnformatted(format("%s. %s image", n, label).c_str());
    if (family == ConsoleFamily::kPsx) {
      wrapped(theme_colour(t.text_dim),
              "Select a .cue with its .bin tracks, a .chd or an official re-release .car image "
              "of the complete multitrack disc. A single-track .bin or .iso cannot be converted. "
              "redumper makes a Redump-style dump from your own disc.");
      link("Open redumper", kRedumperPage, t);
    } else {
      wrapped(theme_colour(t.text_dim), family == ConsoleFamily::kGba   ? "Select your verified Game Boy Advance ROM (.gba)."
                                        : family == ConsoleFamily::kSnes ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                      : "Select your game ROM file.");
    }
    ok_or_needed(!media_needed(model), t);
    char fitted[512];
    ui_fit_text(model->media_path[0] ? model->media_path : "(none selected)", 360.0f, fitted,
                sizeof fitted);
    ImGui::TextUnformatted(fitted);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    if (ImGui::Button(format("Browse %s##setup", label).c_str(), ImVec2(128, 32))) {
      const ConsoleProfile* p = model->profile;
      picker_request_game(model,
                          format(family == ConsoleFamily::kPsx ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", label)
                              .c_str(),
                          p ? p->file_patterns : nullptr, p ? p->file_pattern_count : 0,
                          p ? p->file_description : nullptr, true);
    }
    ImGui::PopStyleVar();
    if (model_is_disc_console(model)) page_disc_selection(model, &t, ImGui::GetContentRegionAvail().x);
    if (family == ConsoleFamily::kPsx && model->media_path[0]) {
      const char* dot = std::strrchr(model->media_path, '.');
      if (dot && (common::ascii_iequals(dot, ".bin") || common::ascii_iequals(dot, ".img")))
        wrapped(theme_colour(t.warn),
                format("You picked a track image (%s). Prefer the matching .cue in the same "
                       "folder so multitrack discs are handled correctly.",
                       dot));
    }
  }

  // 4. The generate step.
  if (generate_step) {
    ImGui::Dummy(ImVec2(0, 12));
    const char* step = bios ? "3" : "2";
    const bool own_title = model->setup_text_3 && model->setup_text_3[0];
    ImGui::TextUnformatted(
        format("%s. %s", step,
               own_title ? model->setup_text_3
               : family == ConsoleFamily::kPsx ? "Generate from disc"
                             : "Convert raw dump (optional)")
            .c_str());
    const char* explanation =
        model->setup_texts[1] && model->setup_texts[1][0] ? model->setup_texts[1]
        : family == ConsoleFamily::kPsx ? "Uses the selected disc image (.cue + track .bin files, or a single-file "
                        ".bin/.car) with the local SDK, then verifies digests against the game "
                        "identity. Always point Generate at the .cue when one exists."
                      : "If your disc image is a raw dump that this game cannot boot directly, "
                        "convert it here. Output is written next to the game.";
    wrapped(theme_colour(t.text_dim), explanation);
    const char* button = model->setup_texts[0] && model->setup_texts[0][0] ? model->setup_texts[0]
                         : model->job_flags[0] && model->job_rebuild ? "Generate & rebuild\xE2\x80\xA6"
                         : family == ConsoleFamily::kPsx ? "Prepare disc\xE2\x80\xA6"
                                       : "Convert raw dump\xE2\x80\xA6";
    if (model->disc_convert_option) {
      const bool ready = model->has_media && std::strcmp(model->media_size_text, "--") != 0;
      ImGui::BeginDisabled(!ready);
      if (ImGui::Button(button, ImVec2(240, 32))) jobs_start_disc_prepare(model, model->media_path);
      ImGui::EndDisabled();
      if (!ready) tooltip_when_disabled(format("Select a verified %s first", label).c_str());
    } else if (ImGui::Button(button, ImVec2(240, 32))) {
      PickerRequest request;
      request.embedded = true;
      if (family == ConsoleFamily::kPsx) {
        request.title = "Select disc (.cue/.bin/.car)";
        request.patterns = {"*.cue", "*.bin", "*.car"};
        request.description = "PlayStation disc (.cue/.bin/.car)";
      } else {
        request.title = "Select raw disc dump to convert";
        request.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
        request.description = "Disc dump";
      }
      request.completion = [model](const char* path) {
        if (path) jobs_start_disc_prepare(model, path);
      };
      picker_submit(model, std::move(request));
    }
  }

  // 5. Messages and 6. the buttons.
  messages(model, t);
  ImGui::Dummy(ImVec2(0, 14));
  if (model->toolchain_required) {
    if (ImGui::Button("Back", ImVec2(100, 34))) {
      model->setup_step = 0;
      model->toolchain_keep_current = 0;
      model->job_message[0] = 0;
      model->status_text[0] = 0;
    }
    ImGui::SameLine();
  }
  if (needs_rebuild && !generate_step) {
    const char* blocked = model_rebuild_blocked_reason(model);
    ImGui::BeginDisabled(blocked != nullptr);
    if (ImGui::Button("Generate & rebuild", ImVec2(220, 34))) model_generate_and_rebuild(model);
    ImGui::EndDisabled();
    tooltip_when_disabled(blocked);
    ImGui::SameLine();
    if (ImGui::Button("Use OpenBIOS", ImVec2(130, 34))) model_set_bios_path(model, "");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Play now with the bundled OpenBIOS (no rebuild).");
  } else if (model->setup_required) {
    if (model_setup_can_continue(model) && model->exit_request != kExitRestart) {
      model_setup_finish(model);
      ImGui::CloseCurrentPopup();
    }
  } else {
    const bool can = model_setup_can_continue(model);
    const std::string text = can_generate ? format(bios ? "Confirm BIOS and %s" : "Confirm %s", label)
                                          : std::string("Continue to launcher");
    ImGui::BeginDisabled(!can);
    if (ImGui::Button(text.c_str(), ImVec2(220, 34))) {
      model_setup_finish(model);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    if (!can) {
      std::string why;
      if (!model->has_media || !model->media_path[0]) why = format("Select a %s first", label);
      else if (model->job_running) why = "Wait for the current job to finish";
      else if (bios && model->bios_needs_rebuild)
        why = "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
      else if (bios && !model->bios_ok) why = "BIOS check required";
      else if (model->netplay_on && model_is_disc_console(model) && !model->disc_identity.tracks_ok)
        why = "Disc mount / track layout not accepted";
      if (!why.empty()) tooltip_when_disabled(why.c_str());
    }
  }
}

}  // namespace

ConsoleFamily setup_console_family(const char* console_name) {
  if (!console_name || !*console_name) return ConsoleFamily::kNone;
  for (const char* word : {"PLAYSTATION", "PSX", "PS1"})
    if (contains_nocase(console_name, word)) return ConsoleFamily::kPsx;
  for (const char* word : {"GAME BOY ADVANCE", "GBA"})
    if (contains_nocase(console_name, word)) return ConsoleFamily::kGba;
  for (const char* word : {"SUPER NINTENDO", "SNES"})
    if (contains_nocase(console_name, word)) return ConsoleFamily::kSnes;
  return ConsoleFamily::kNone;
}

std::string setup_fit_message(const std::string& text,
                               const std::function<bool(const std::string&)>& fits) {
  if (fits(text)) return text;
  // Halving search over the byte length, each candidate moved back to a character start.
  auto boundary = [&](size_t n) {
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
  };
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t mid = boundary((low + high + 1) / 2);
    if (mid <= low) {
      high = low;
      break;
    }
    if (fits(text.substr(0, mid) + kEllipsis)) low = mid;
    else high = mid - 1;
  }
  return text.substr(0, boundary(low)) + kEllipsis;
}

void page_setup_discs(LauncherModel* model, const UiTheme* theme, const char* const* patterns,
                      int32_t pattern_count, const char* description, const char* help) {
  const UiTheme& t = theme_of(theme);
  const int32_t count = model_disc_count(model);
  const int32_t found = model_discs_found_count(model);
  ImGui::TextColored(theme_colour(found == count ? t.ok : t.warn), "%d of %d located", found, count);
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_dim), "- all discs are required.");
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t.text_dim), "(?)");
  if (ImGui::IsItemHovered() && help) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
    ImGui::TextUnformatted(help);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row = ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("##setup_discs", ImVec2(0, row * float(count) + style.WindowPadding.y * 2), true,
                    ImGuiWindowFlags_NoScrollbar);
  for (int32_t i = 0; i < count; ++i) {
    ImGui::PushID(i);
    const char* disc_label = model_disc_label(model, i);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(disc_label ? disc_label : "");
    ImGui::SameLine(72.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    if (model_disc_exists(model, i)) {
      char fitted[512];
      const char* path = model_disc_path(model, i);
      ui_fit_text(path, std::max(40.0f, avail - 100.0f), fitted, sizeof fitted);
      ImGui::TextUnformatted(fitted);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
    } else if (const char* name = model_disc_file_name(model, i); name && name[0]) {
      ImGui::TextColored(theme_colour(t.text_dim), "%s", name);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", name);
    } else {
      ImGui::TextColored(theme_colour(t.text_dim), "(not selected)");
    }
    ImGui::SameLine(std::max(72.0f, ImGui::GetWindowContentRegionMax().x - 88.0f));
    if (ImGui::Button("Browse", ImVec2(88, 0))) {
      PickerRequest request = picker_build_game_request(
          model, format("Select %s (.cue/.bin/.car/.chd)", disc_label ? disc_label : "").c_str(),
          patterns, pattern_count, description, true);
      request.completion = [model, i](const char* path) {
        if (path) model_set_disc_path(model, i, path);
      };
      picker_submit(model, std::move(request));
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
  const bool can_find = found >= 1 && found < count;
  ImGui::BeginDisabled(!can_find);
  if (ImGui::Button("Find other discs", ImVec2(150, 28))) {
    const int32_t more = model_find_sibling_discs(model);
    if (more > 0)
      std::snprintf(model->job_message, sizeof model->job_message, "Located %d more disc image(s).",
                    more);
    else
      common::copy_text(model->job_message, sizeof model->job_message,
                        "No sibling disc images found next to the one you picked -- browse for "
                        "them.");
  }
  ImGui::EndDisabled();
  if (found == 0) tooltip_when_disabled("Pick one disc first, then this looks for the rest.");
}

void page_busy_overlay(LauncherModel* model, const UiTheme* theme) {
  const UiTheme& t = theme_of(theme);
  if (!ImGui::IsPopupOpen("Setup progress")) ImGui::OpenPopup("Setup progress");
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(480, 0));
  if (!ImGui::BeginPopupModal("Setup progress", nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  const char* title = model->job_text[0]                                ? model->job_text
                      : model->setup_texts[0] && model->setup_texts[0][0] ? model->setup_texts[0]
                                                                          : "Setup";
  ImGui::TextColored(theme_colour(t.accent), "%s", title);
  wrapped(theme_colour(t.text_dim),
          format("Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                 model->title && model->title[0] ? model->title : "this game"));
  ImGui::Dummy(ImVec2(0, 14));
  const std::string message = model->job_message[0] ? model->job_message : "Working\xE2\x80\xA6";
  const bool warning = message.rfind("WARNING", 0) == 0 ||
                       message.find("Do not close") != std::string::npos ||
                       message.find("DO NOT") != std::string::npos;
  const float width = ImGui::GetContentRegionAvail().x;
  const float area = 2.0f * ImGui::GetFontSize() + 1.0f;
  const std::string shown = setup_fit_message(message, [&](const std::string& text) {
    return ImGui::CalcTextSize(text.c_str(), nullptr, false, width).y <= area;
  });
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::PushTextWrapPos(start.x + width);
  ImGui::TextColored(theme_colour(warning ? t.warn : t.accent), "%s", shown.c_str());
  ImGui::PopTextWrapPos();
  ImGui::SetCursorPos(ImVec2(start.x, start.y + area));
  ImGui::Dummy(ImVec2(0, 8));
  const float fraction = model->job_progress >= 0.0f ? model->job_progress : model->job_spinner;
  ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 14), "");
  if (model->status_text[0]) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(theme_colour(t.warn), model->status_text);
  }
  ImGui::EndPopup();
}

void page_first_run_setup(LauncherModel* model, const UiTheme* theme) {
  if (!model || !model->build_block || !(model->first_run_setup || model->job_running)) return;
  const UiTheme& t = theme_of(theme);
  jobs_poll(model);
  if (model->job_running) {
    page_busy_overlay(model, &t);
    return;
  }
  if (!model->first_run_setup) return;
  if (!ImGui::IsPopupOpen("First-run setup")) ImGui::OpenPopup("First-run setup");
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The setup asks for its files embedded: the built-in browser then fills this window.
  const bool browsing = g_picker_pending.active && g_picker_pending.embedded;
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(520.0f, browsing ? 720.0f : 640.0f), 0),
                                      ImVec2(std::max(520.0f, browsing ? 720.0f : 640.0f),
                                             viewport->WorkSize.y * 0.92f));
  if (!ImGui::BeginPopupModal("First-run setup", nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  if (browsing) {
    picker_builtin_browser(model, &t, false);
    ImGui::EndPopup();
    return;
  }
  const char* title = model->title && model->title[0] ? model->title : "this game";
  const char* label = model->media_label && model->media_label[0] ? model->media_label : "ROM";
  if (model->toolchain_required && model->setup_step == 0) step_build_tools(model, t, title);
  else step_bios_and_media(model, t, title, label);
  if (model->job_running) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    page_busy_overlay(model, &t);
    return;
  }
  ImGui::SameLine();
  if (ImGui::Button("Quit", ImVec2(100, 34))) model->exit_request = kExitQuit;
  ImGui::EndPopup();
}
