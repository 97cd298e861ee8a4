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
#include "launcher/pages/setup_step_texts.h"
#include "launcher/pickers.h"
#include "launcher/play_readiness.h"
#include "launcher/window/builtin_browser.h"
#include "launcher/window/theme.h"
#include "launcher/window/ui_kit.h"
#include "platform/desktop_open.h"

namespace {

// Draws the setup dialog a player sees before the first launch, and the progress dialog that
// replaces it while a job runs. page_first_run_setup is meant to run on every frame: it polls the
// job, then draws the progress overlay, the embedded file browser, or the current step. The steps
// are the build tools, if the host requires them, and then the BIOS and media page. State lives in
// the LauncherModel: buttons start jobs or submit picker requests, whose completions write back to
// the model, and the next frame draws from the result.
constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kToolchainPage = "https://github.com/Okrandel/quenta-toolchains";
constexpr const char* kToolchainReleases = "https://github.com/Okrandel/quenta-toolchains/releases";
constexpr const char* kRedumperPage = "https://github.com/superg/redumper";

// A null theme falls back to the one in use, so the public pages can be called without a theme.
const UiTheme& theme_of(const UiTheme* theme) { return theme ? *theme : *ui_theme_in_use(); }

// The text goes through "%s" so that a percent sign in a path or message is printed as it stands
// and not read as a format.
void wrapped(const ImVec4& colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// The pattern must be a fixed text with at most two %s. With a single %s the second argument is
// simply ignored. Output is cut at 767 characters plus the terminator, so it never overruns the
// buffer.
std::string format(const char* pattern, const char* a, const char* b = "") {
  char out[768];
  std::snprintf(out, sizeof out, pattern, a, b);
  return out;
}

// Hover and click tests in Dear ImGui refer to the item drawn last, so nothing may be drawn
// between the text and the two checks. The tooltip shows the address before the user opens it.
void link(const char* label, const char* address, const UiTheme& t) {
  ImGui::TextColored(theme_colour(t.link), "%s", label);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", address);
  if (ImGui::IsItemClicked()) platform::desktop_open(address);
}

// Ends with SameLine, so whatever the caller draws next, usually a path, lands beside the mark.
void ok_or_needed(bool ok, const UiTheme& t) {
  ImGui::TextColored(theme_colour(ok ? t.ok : t.warn), ok ? "OK" : "Needed");
  ImGui::SameLine();
}

// A null or empty path shows the placeholder in the dim colour. Both texts are shortened to the
// given width, so a long path cannot stretch the dialog.
void fitted_path(const char* path, const char* none, float width, const UiTheme& t) {
  char fitted[512];
  const bool set = path && path[0];
  ui_fit_text(set ? path : none, width, fitted, sizeof fitted);
  ImGui::TextColored(theme_colour(set ? t.text : t.text_dim), "%s", fitted);
}

// Disabled items normally do not count as hovered, hence the flag. It tests the item drawn last
// and does not check whether that item is disabled, so callers call it right after the button and
// pass null when there is nothing to explain.
void tooltip_when_disabled(const char* text) {
  if (text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Both lines can appear together: the job's message in the ok colour, then the status text in the
// warning colour.
void messages(const LauncherModel* model, const UiTheme& t) {
  if (model->job_message[0]) wrapped(theme_colour(t.ok), model->job_message);
  if (model->status_text[0]) wrapped(theme_colour(t.warn), model->status_text);
}

// One step serves two situations: a first install, and an offer to replace a working toolchain.
// The update flag picks the wording and adds the skip button; the download choice and the zip
// picker are shared.
void step_build_tools(LauncherModel* model, const UiTheme& t, const char* title) {
  // All three conditions must hold. Once the player chooses to keep the current toolchain the step
  // falls back to its install wording, until draw_back_button clears that choice.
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
  // Shown during an update or as soon as either version is known. A missing one is drawn as a
  // dash, so an empty installed version and a latest of "2" read "Installed: —   Latest: 2".
  if (update || installed[0] || available[0]) {
    char versions[160];
    std::snprintf(versions, sizeof versions, "Installed: %s   Latest: %s",
                  installed[0] ? installed : "\xE2\x80\x94", available[0] ? available : "\xE2\x80\x94");
    ImGui::TextColored(theme_colour(update ? t.warn : t.ok), "%s", versions);
  }
  ImGui::TextColored(theme_colour(t.text_dim), "Source / manual download:");
  ImGui::SameLine();
  link("Okrandel/quenta-toolchains", kToolchainPage, t);
  // The model keeps this flag as a number while the checkbox needs a bool, so it is copied out and
  // written back only on a change.
  bool automatic = model->toolchain_auto_download != 0;
  if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                      &automatic)) {
    model->toolchain_auto_download = automatic;
    // Switching to the download clears the status line, so a message from before does not stay
    // beside the new choice. Switching it off leaves the line alone.
    if (automatic) model->status_text[0] = 0;
  }
  // Reads the model again after the checkbox, so the zip controls appear or vanish in the same
  // frame as the click.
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
      // An embedded request makes page_first_run_setup draw the browser inside the setup dialog
      // instead of the steps.
      request.embedded = true;
      request.title = "Select cmake-clang-v1 toolchain zip";
      request.patterns = {"*.zip"};
      request.description = "Toolchain zip archives";
      request.start_path = model->toolchain_zip_path;
      // The completion can run after this function has returned, so it captures the model pointer
      // by value and the model must still exist then. A null path leaves the earlier selection as
      // it was.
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
  // Worked out after the checkbox and the zip row, so the button follows a change made in this
  // frame.
  const bool ready = model_setup_tools_ready(model);
  ImGui::BeginDisabled(!ready);
  if (ImGui::Button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34)))
    jobs_start_toolchain_ensure(model);
  ImGui::EndDisabled();
  if (!ready) tooltip_when_disabled("Enable automatic download or select a toolchain zip");
  // The skip button stands outside the disabled block, so it can be pressed even when neither the
  // download nor a zip is chosen.
  if (update) {
    ImGui::SameLine();
    if (ImGui::Button("Skip for now##tc_skip", ImVec2(140, 34))) model_keep_current_toolchain(model);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep the installed toolchain for this session.");
  }
}

// draw_media_block passes the length of this list as a literal 6, so both must change together.
const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
constexpr const char* kDiscHelp =
    "This game accepts a .cue with its .bin tracks, a single .chd, or an official re-release "
    ".car image. A single-track .bin or .iso cannot be converted to a multitrack disc. "
    "Redump-style dumps are the usual source; redumper (https://github.com/superg/redumper) "
    "makes one from your own disc. Always point Generate at the .cue when one exists.";

void draw_intro(const SetupIntro& intro, const UiTheme& t) {
  ImGui::TextColored(theme_colour(t.accent), "%s", intro.heading.c_str());
  wrapped(theme_colour(t.text_dim), intro.explanation);
}

// setup_bios_block decides the texts and which buttons apply; this function only draws them and
// passes presses on to the model or the picker.
void draw_bios_block(LauncherModel* model, const UiTheme& t, const SetupStepFacts& facts) {
  const SetupBiosBlock b = setup_bios_block(model, facts);
  ImGui::TextUnformatted(b.heading);
  wrapped(theme_colour(t.text_dim), b.explanation);
  ok_or_needed(model->bios_ok, t);
  fitted_path(model->settings.bios_path, b.no_path, 300.0f, t);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  if (ImGui::Button("Browse BIOS##setup", ImVec2(120, 32)))
    picker_request_bios(model, b.picker_title, true);
  if (b.offers_open_bios) {
    ImGui::SameLine();
    ImGui::BeginDisabled(!b.open_bios_enabled);
    // The empty path is how this button asks for OpenBIOS in place of a chosen file.
    if (ImGui::Button("Use OpenBIOS##setup", ImVec2(128, 32))) model_set_bios_path(model, "");
    ImGui::EndDisabled();
    // Called after EndDisabled but still about the button, since EndDisabled draws no item.
    tooltip_when_disabled(b.open_bios_tip);
  }
  ImGui::PopStyleVar();
  if (model->bios_message[0])
    wrapped(theme_colour(setup_bios_message_warns(model) ? t.warn : t.text_dim),
            model->bios_message);
  ImGui::Dummy(ImVec2(0, 12));
}

// Has two forms. A game with a disc list gets one row per disc and nothing more from this block;
// the others get a single file with its browse button, the disc choice on disc consoles, and any
// track warning.
void draw_media_block(LauncherModel* model, const UiTheme& t, const SetupStepFacts& facts,
                      const char* label) {
  const SetupMediaBlock m = setup_media_block(model, facts, label);
  ImGui::TextUnformatted(m.heading.c_str());
  if (m.disc_list) {
    page_setup_discs(model, &t, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                     kDiscHelp);
    return;
  }
  wrapped(theme_colour(t.text_dim), m.help);
  if (m.redumper_link) link("Open redumper", kRedumperPage, t);
  ok_or_needed(m.ready, t);
  char fitted[512];
  ui_fit_text(model->media_path[0] ? model->media_path : "(none selected)", 360.0f, fitted,
              sizeof fitted);
  ImGui::TextUnformatted(fitted);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  if (ImGui::Button(m.browse_label.c_str(), ImVec2(128, 32))) {
    // Without a console profile the picker is opened with no patterns and no description.
    const ConsoleProfile* p = model->profile;
    picker_request_game(model, m.picker_title.c_str(), p ? p->file_patterns : nullptr,
                        p ? p->file_pattern_count : 0, p ? p->file_description : nullptr, true);
  }
  ImGui::PopStyleVar();
  if (model_is_disc_console(model))
    page_disc_selection(model, &t, ImGui::GetContentRegionAvail().x);
  // An empty string means there is nothing to warn about.
  const std::string warning = setup_track_warning(model, facts);
  if (!warning.empty()) wrapped(theme_colour(t.warn), warning);
}

// Offers the conversion in one of two ways: from the media file already chosen above, or from a
// file the player picks now.
void draw_generate_block(LauncherModel* model, const UiTheme& t, const SetupStepFacts& facts,
                         const char* label) {
  const SetupGenerateBlock g = setup_generate_block(model, facts, label);
  ImGui::Dummy(ImVec2(0, 12));
  ImGui::TextUnformatted(g.heading.c_str());
  wrapped(theme_colour(t.text_dim), g.explanation);
  // This branch passes media_path straight to the job, so it is the one that can be blocked, and
  // the tooltip gives the reason.
  if (g.converts_selected) {
    ImGui::BeginDisabled(!g.enabled);
    if (ImGui::Button(g.button, ImVec2(240, 32))) jobs_start_disc_prepare(model, model->media_path);
    ImGui::EndDisabled();
    if (!g.enabled) tooltip_when_disabled(g.blocked.c_str());
  } else if (ImGui::Button(g.button, ImVec2(240, 32))) {
    PickerRequest request;
    request.embedded = true;
    request.title = g.picker_title;
    request.patterns = g.picker_patterns;
    request.description = g.picker_description;
    // The job starts as soon as a file is picked, with no further confirmation; a null path starts
    // nothing.
    request.completion = [model](const char* path) {
      if (path) jobs_start_disc_prepare(model, path);
    };
    picker_submit(model, std::move(request));
  }
}

// Returning to the tools step also clears the choice to keep the current toolchain, so a pending
// update is offered again, and removes messages that belong to this step. SameLine runs on every
// frame so that the finish button sits beside Back.
void draw_back_button(LauncherModel* model) {
  if (ImGui::Button("Back", ImVec2(100, 34))) {
    model->setup_step = 0;
    model->toolchain_keep_current = 0;
    model->job_message[0] = 0;
    model->status_text[0] = 0;
  }
  ImGui::SameLine();
}

// setup_buttons has already chosen one of three endings: rebuild first, finish without a press, or
// wait for a confirmation.
void draw_finish(LauncherModel* model, const SetupButtons& b) {
  switch (b.finish) {
    case SetupFinish::kRebuild:
      // One pointer carries both facts: null means the rebuild is allowed, and a text both
      // disables the button and becomes its tooltip.
      ImGui::BeginDisabled(b.rebuild_blocked != nullptr);
      if (ImGui::Button("Generate & rebuild", ImVec2(220, 34))) model_generate_and_rebuild(model);
      ImGui::EndDisabled();
      tooltip_when_disabled(b.rebuild_blocked);
      ImGui::SameLine();
      // This only changes the BIOS path. The setup does not end here; the next frame works out the
      // buttons again from the changed model.
      if (ImGui::Button("Use OpenBIOS", ImVec2(130, 34))) model_set_bios_path(model, "");
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Play now with the bundled OpenBIOS (no rebuild).");
      return;
    case SetupFinish::kAutomatic:
      // Nothing is drawn while the automatic ending has to wait.
      if (!b.finish_now) return;
      // Closing the popup is not enough, because page_first_run_setup opens it again while
      // first_run_setup is set; the model has to be told first.
      model_setup_finish(model);
      ImGui::CloseCurrentPopup();
      return;
    case SetupFinish::kConfirm:
      ImGui::BeginDisabled(!b.confirm_enabled);
      if (ImGui::Button(b.confirm_label.c_str(), ImVec2(220, 34))) {
        model_setup_finish(model);
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndDisabled();
      // With no reason to give, the disabled button gets no tooltip instead of an empty one.
      if (!b.confirm_enabled && !b.confirm_blocked.empty())
        tooltip_when_disabled(b.confirm_blocked.c_str());
      return;
  }
}

// The facts are taken once at the top, so every block in this frame agrees on them. A press in one
// block may change the model, and the facts catch up on the next frame.
void step_bios_and_media(LauncherModel* model, const UiTheme& t, const char* title,
                         const char* label) {
  const SetupStepFacts facts = setup_step_facts(model);
  draw_intro(setup_intro(facts, title, label), t);
  ImGui::Dummy(ImVec2(0, 10));
  if (facts.bios) draw_bios_block(model, t, facts);
  draw_media_block(model, t, facts, label);
  if (facts.generate_step) draw_generate_block(model, t, facts, label);
  messages(model, t);
  ImGui::Dummy(ImVec2(0, 14));
  // Without a toolchain step there is no earlier page to go back to.
  if (model->offer.toolchain_required) draw_back_button(model);
  draw_finish(model, setup_buttons(model, facts, label));
}

}  // namespace

// Shortens a text to a prefix plus an ellipsis that the caller's test accepts. The test must
// accept shorter texts whenever it accepts longer ones. For "abcdefgh" with room for five letters
// and the ellipsis, the search tries 4 (fits), 6 (too long) and 5 (fits), and returns "abcde…".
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
    // The +1 rounds up: with low 4 and high 5 the candidate is 5. Rounding down would give 4 again
    // and the loop would never end.
    const size_t mid = boundary((low + high + 1) / 2);
    // Stepping back to a character start can undo the progress. In "aé", three bytes long, with
    // low 1 and high 3 the candidate 2 is the second byte of "é" and moves back to 1; without this
    // exit the same candidate would come up forever.
    if (mid <= low) {
      high = low;
      break;
    }
    // The ellipsis is measured along with the prefix, since it takes up room as well.
    if (fits(text.substr(0, mid) + kEllipsis)) low = mid;
    else high = mid - 1;
  }
  // If not even one character fits, low is 0 and the result is the ellipsis alone, which is
  // returned without being tested.
  return text.substr(0, boundary(low)) + kEllipsis;
}

// Draws the disc list: a count, one row per disc with its own Browse button, and a search for the
// remaining discs once one is known. A null help text leaves the question mark without a tooltip.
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
  // The box is sized to hold all rows without scrolling: with 4 discs, a row height of 27 and a
  // padding of 8 it is 4 * 27 + 16 = 124 high.
  ImGui::BeginChild("##setup_discs", ImVec2(0, row * float(count) + style.WindowPadding.y * 2), true,
                    ImGuiWindowFlags_NoScrollbar);
  for (int32_t i = 0; i < count; ++i) {
    // The Browse buttons share one label, and the label forms the id, so the index is pushed to
    // keep the rows apart.
    ImGui::PushID(i);
    const char* disc_label = model_disc_label(model, i);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(disc_label ? disc_label : "");
    ImGui::SameLine(72.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    // A row shows the first that applies: the path of a disc that exists, the file name to look
    // for, or a note that nothing is selected.
    if (model_disc_exists(model, i)) {
      char fitted[512];
      const char* path = model_disc_path(model, i);
      // Leaves 100 for the 88 wide button and a gap, but keeps at least 40: with 400 available the
      // path gets 300, with 120 it gets 40 and not 20.
      ui_fit_text(path, std::max(40.0f, avail - 100.0f), fitted, sizeof fitted);
      ImGui::TextUnformatted(fitted);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
    } else if (const char* name = model_disc_file_name(model, i); name && name[0]) {
      ImGui::TextColored(theme_colour(t.text_dim), "%s", name);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", name);
    } else {
      ImGui::TextColored(theme_colour(t.text_dim), "(not selected)");
    }
    // Aligns the button with the right edge by subtracting its width of 88. The lower limit of 72
    // keeps it from sliding over the label column in a narrow window.
    ImGui::SameLine(std::max(72.0f, ImGui::GetWindowContentRegionMax().x - 88.0f));
    if (ImGui::Button("Browse", ImVec2(88, 0))) {
      PickerRequest request = picker_build_game_request(
          model, format("Select %s (.cue/.bin/.car/.chd)", disc_label ? disc_label : "").c_str(),
          patterns, pattern_count, description, true);
      // The index is captured by value, because the loop has moved on by the time a file is
      // chosen.
      request.completion = [model, i](const char* path) {
        if (path) model_set_disc_path(model, i, path);
      };
      picker_submit(model, std::move(request));
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
  // The search needs one located disc to start from and one still missing. With 4 discs the button
  // works for 1 to 3 found and is disabled for 0 and 4.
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
  // With every disc located the button is disabled too, but this explanation would not fit, so it
  // is limited to zero.
  if (found == 0) tooltip_when_disabled("Pick one disc first, then this looks for the rest.");
}

// Draws the progress dialog for one frame. It has no close button, and its content comes from the
// model's job fields. Unlike page_first_run_setup it does not check the model for null.
void page_busy_overlay(LauncherModel* model, const UiTheme* theme) {
  const UiTheme& t = theme_of(theme);
  if (!ImGui::IsPopupOpen("Setup progress")) ImGui::OpenPopup("Setup progress");
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(480, 0));
  // EndPopup may be called only when BeginPopupModal returned true, so the early return skips it.
  if (!ImGui::BeginPopupModal("Setup progress", nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  // Takes the first text that is not empty: the job's own title, then the host's, then a fixed
  // word.
  const char* title = model->job_text[0] ? model->job_text
                      : model->offer.setup_texts[0] && model->offer.setup_texts[0][0]
                          ? model->offer.setup_texts[0]
                          : "Setup";
  ImGui::TextColored(theme_colour(t.accent), "%s", title);
  wrapped(theme_colour(t.text_dim),
          format("Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                 model->offer.title && model->offer.title[0] ? model->offer.title : "this game"));
  ImGui::Dummy(ImVec2(0, 14));
  const std::string message = model->job_message[0] ? model->job_message : "Working\xE2\x80\xA6";
  // Searching backwards from position 0 tests only the start of the message, so "WARNING" counts
  // just as a prefix. The other two phrases count anywhere, and letter case matters.
  const bool warning = message.rfind("WARNING", 0) == 0 ||
                       message.find("Do not close") != std::string::npos ||
                       message.find("DO NOT") != std::string::npos;
  const float width = ImGui::GetContentRegionAvail().x;
  // Room for two lines plus one pixel for rounding: at a font size of 16 this is 33, which admits
  // two lines (32) but not three (48).
  const float area = 2.0f * ImGui::GetFontSize() + 1.0f;
  const std::string shown = setup_fit_message(message, [&](const std::string& text) {
    return ImGui::CalcTextSize(text.c_str(), nullptr, false, width).y <= area;
  });
  const ImVec2 start = ImGui::GetCursorPos();
  // The wrap position is measured from the window's left side, so the cursor's start is added to
  // the width. The text then wraps at the same width it was measured with.
  ImGui::PushTextWrapPos(start.x + width);
  ImGui::TextColored(theme_colour(warning ? t.warn : t.accent), "%s", shown.c_str());
  ImGui::PopTextWrapPos();
  // Moves to the end of the reserved area whatever the text's height, so the bar below does not
  // jump when a message changes between one and two lines.
  ImGui::SetCursorPos(ImVec2(start.x, start.y + area));
  ImGui::Dummy(ImVec2(0, 8));
  // A negative progress means the amount is not known, and the spinner value moves the bar
  // instead.
  const float fraction = model->job_progress >= 0.0f ? model->job_progress : model->job_spinner;
  // The tiny negative width stretches the bar to the right edge, and the empty text hides the
  // default percentage.
  ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 14), "");
  if (model->status_text[0]) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(theme_colour(t.warn), model->status_text);
  }
  ImGui::EndPopup();
}

// Does nothing unless the host has a build block and either the setup or a job is active. A job
// alone is enough, so the overlay also appears for work started outside the setup.
void page_first_run_setup(LauncherModel* model, const UiTheme* theme) {
  if (!model || !model->offer.build_block || !(model->first_run_setup || model->job_running))
    return;
  const UiTheme& t = theme_of(theme);
  // Polled before job_running is read, so that the choice between overlay and setup rests on the
  // job's latest state.
  jobs_poll(model);
  if (model->job_running) {
    page_busy_overlay(model, &t);
    return;
  }
  // Needed because the first check also lets a running job through: if that job has just ended and
  // no setup is pending, there is nothing left to draw.
  if (!model->first_run_setup) return;
  if (!ImGui::IsPopupOpen("First-run setup")) ImGui::OpenPopup("First-run setup");
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The setup asks for its files embedded: the built-in browser then fills this window.
  const bool browsing = g_picker_pending.active && g_picker_pending.embedded;
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Equal minimum and maximum widths fix the width at 720 while browsing and 640 otherwise, both
  // above the 520 floor. The height follows the content up to 92% of the work area, so 1000 gives
  // at most 920.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(520.0f, browsing ? 720.0f : 640.0f), 0),
                                      ImVec2(std::max(520.0f, browsing ? 720.0f : 640.0f),
                                             viewport->WorkSize.y * 0.92f));
  if (!ImGui::BeginPopupModal("First-run setup", nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  // The browser takes the whole dialog, so the steps and the Quit button are skipped until the
  // request is no longer pending.
  if (browsing) {
    picker_builtin_browser(model, &t, false);
    ImGui::EndPopup();
    return;
  }
  const char* title =
      model->offer.title && model->offer.title[0] ? model->offer.title : "this game";
  const char* label =
      model->offer.media_label && model->offer.media_label[0] ? model->offer.media_label : "ROM";
  // The step number matters only when a toolchain is required; otherwise the BIOS and media page
  // is shown whatever its value.
  if (model->offer.toolchain_required && model->setup_step == 0)
    step_build_tools(model, t, title);
  else step_bios_and_media(model, t, title, label);
  // A button in the step may have started a job. The setup popup is closed while still inside it,
  // as CloseCurrentPopup requires, and the overlay opens only after EndPopup so that it is not
  // nested in the setup. If first_run_setup is still set afterwards, a later frame opens the setup
  // again.
  if (model->job_running) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    page_busy_overlay(model, &t);
    return;
  }
  // Places Quit beside the last button the step drew.
  ImGui::SameLine();
  // Only records the request; the dialog itself is not closed here.
  if (ImGui::Button("Quit", ImVec2(100, 34))) model->exit_request = kExitQuit;
  ImGui::EndPopup();
}
