// View 4 and the Installed packages view, with the pieces both mod views share (see
// mods_page.h).
#include "launcher/pages/mods_page.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mods_rules.h"
#include "launcher/pages/storage_cards.h"
#include "launcher/pickers.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/ui_kit.h"
#include "platform/desktop_open.h"

namespace {

ImVec4 vec(const ThemeColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The id a widget labelled `label` gets in the current scope, without marking it alive
// (Dear ImGui 1.86's GetID does, which hides a group's active item from EndGroup).
ImGuiID id_in_scope(const char* label, ImGuiID seed = 0) {
  // The top of the window's ID stack is the scope a widget drawn now would hash its label into, so
  // this must run under the same PushID as the widget. A non-zero seed stands for a scope nested
  // inside another widget.
  if (seed == 0) seed = ImGui::GetCurrentWindow()->IDStack.back();
  return ImHashStr(label, 0, seed);
}

// The integer editor of this widget id, taken over from the least recently drawn one when
// it has none (a new one starts at 0 with no value text).
ModIntegerEdit& integer_edit(PageUiState& ui, ImGuiID id) {
  ModIntegerEdit* edit = nullptr;
  ModIntegerEdit* oldest = &ui.mod_integer_edits[0];
  for (ModIntegerEdit& e : ui.mod_integer_edits) {
    if (e.id == id) {
      edit = &e;
      break;
    }
    // Tracks the slot with the smallest stamp while searching. With stamps 7, 3 and 9 and no
    // matching id, the slot stamped 3 is cleared and taken over.
    if (e.last_use < oldest->last_use) oldest = &e;
  }
  if (!edit) {
    edit = oldest;
    *edit = ModIntegerEdit{};
    edit->id = id;
  }
  // The counter grows on each call, so an editor drawn every frame keeps a recent stamp and one no
  // longer drawn drifts towards being reused.
  edit->last_use = ++ui.mod_edit_uses;
  return *edit;
}

// The text editors' buffers while they are being edited, by widget id. Each editor keeps
// its own, so moving from one text field straight into another loses neither's text.
ModTextEdit* text_edit(PageUiState& ui, ImGuiID id) {
  for (ModTextEdit& e : ui.mod_text_edits)
    if (e.id == id) return &e;
  return nullptr;
}
ModTextEdit& free_text_edit(PageUiState& ui) {
  // Id 0 marks a free slot, which is how mods_option_text gives one back. With none free, slot 0
  // is taken over.
  ModTextEdit* free = text_edit(ui, 0);
  return free ? *free : ui.mod_text_edits[0];
}

// The failure region's content height and the height the lists were given come from the
// frame before (model->pages).
void load_failure_banner(LauncherModel* model, const UiTheme& t) {
  PageUiState& ui = model->pages;
  const ModOps* ops = model->mod_ops;
  if (!ops->load_failure_count || !ops->get_load_failure) return;
  const int32_t count = ops->load_failure_count(ops->user_data);
  if (count <= 0) {
    // No region is drawn, so its height must not linger: the next banner adds it to the list room
    // to find the space both share.
    ui.mods_failure_region = 0.0f;
    return;
  }
  char title[128];
  std::snprintf(title, sizeof title,
                count == 1 ? "%d mod package could not be loaded"
                           : "%d mod packages could not be loaded",
                count);
  // The title is also the header's ID, so a different failure count makes a new header, which
  // starts open even if the earlier one was collapsed.
  if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
    ImGui::TextColored(vec(t.text_dim), "%s",
                       "These are not installed. Fix the manifest and restart, or run: orvpak "
                       "validate <path>");
    // Sizes come from the frame before (the first frame starts at the minimum).
    const float wanted =
        ui.mods_failure_content > 0.0f ? ui.mods_failure_content : kModsFailureMinHeight;
    // The region's last height plus the room left for the lists is the space they divide, and that
    // sum does not depend on how it was split: 100 + 400 and 150 + 350 both give 500. Using the
    // list room alone would make the size chase its own result from frame to frame. Until a list
    // has been measured, the region takes what it wants.
    const float region =
        !ui.mods_list_measured
            ? wanted
            : mods_failure_list_height(wanted, ui.mods_failure_region + ui.mods_list_room);
    ImGui::BeginChild("##load_failures", ImVec2(0, region), false,
                      region >= wanted ? ImGuiWindowFlags_NoScrollbar : 0);
    // The content height is the distance the cursor travels from here, which leaves out padding
    // and scrolling. If no failure can be fetched it comes to 0, and the next frame falls back to
    // the minimum height.
    const float top = ImGui::GetCursorPosY();
    for (int32_t i = 0; i < count; ++i) {
      ModDiagnostic d{};
      if (!ops->get_load_failure(ops->user_data, i, &d)) continue;
      // Records filled by the host go through mods_seal before their text is read, here and in the
      // other fetches.
      mods_seal(&d);
      ImGui::PushID(i);
      ImGui::TextColored(vec(t.warn), "%s", d.message);
      if (d.resource[0]) ImGui::TextWrapped("%s", d.resource);
      ImGui::PopID();
    }
    ui.mods_failure_content = ImGui::GetCursorPosY() - top;
    // Must be read before EndChild, while the child is still the current window; afterwards it
    // would give the parent's height.
    ui.mods_failure_region = ImGui::GetWindowHeight();
    ImGui::EndChild();
    ImGui::Spacing();
  } else {
    ui.mods_failure_region = 0.0f;
  }
  ImGui::Separator();
  ImGui::Spacing();
}

void view_switch(LauncherModel* model) {
  // Without the feature callbacks there is nothing to switch to, so the packages view is forced,
  // replacing an earlier choice of view 0, and no buttons are drawn.
  if (!mods_has_feature_slots(model->mod_ops)) {
    model->mods_view = 1;
    return;
  }
  if (ImGui::RadioButton("Features", model->mods_view == 0)) model->mods_view = 0;
  ImGui::SameLine();
  if (ImGui::RadioButton("Installed packages", model->mods_view == 1)) model->mods_view = 1;
  ImGui::Spacing();
}

// ---- Installed packages view -------------------------------------------------------------

ModPackage fetch_package(const ModOps* ops, int32_t index, bool* ok) {
  ModPackage p;
  // Zeroed first so that a failed call leaves empty strings and zero flags. The index is passed on
  // unchecked and may be stale, so callers have to test ok before using the package.
  std::memset(&p, 0, sizeof p);
  *ok = ops->get_package(ops->user_data, index, &p) != 0;
  mods_seal(&p);
  return p;
}

void package_list(LauncherModel* model, const UiTheme& t, bool feature_mode) {
  const ModOps* ops = model->mod_ops;
  const int32_t count = ops->package_count(ops->user_data);
  int32_t first_listed = -1;
  bool selected_listed = false;
  if (count < 1) {
    ImGui::TextColored(vec(t.text_dim), "No matching packages.");
    return;
  }
  bool drawn = false;
  for (int32_t i = 0; i < count; ++i) {
    bool ok = false;
    const ModPackage p = fetch_package(ops, i, &ok);
    if (!ok || !mods_package_listed(ops, &p)) continue;
    // The selection is judged before the search filter. If package 3 is selected and the search
    // shows only package 5, the details stay on 3 instead of jumping while the user types.
    if (first_listed < 0) first_listed = i;
    if (i == model->mods_selected_package) selected_listed = true;
    if (!mods_package_matches(model->mods_search, &p)) continue;
    char text[196];
    if (feature_mode)
      std::snprintf(text, sizeof text, "%s\n%s", p.name, p.version);
    else
      std::snprintf(text, sizeof text, "%s\n%s  %s", p.name, p.version,
                    p.enabled ? "[enabled]" : "[disabled]");
    // The label holds name, version and state, so it changes when a package is toggled and can
    // repeat between packages. The index keeps the IDs of equal labels apart.
    ImGui::PushID(i);
    if (ImGui::Selectable(text, i == model->mods_selected_package, 0, ImVec2(0, 52)))
      model->mods_selected_package = i;
    if (p.has_warning) ImGui::TextColored(vec(t.warn), "%s", p.warning);
    ImGui::PopID();
    drawn = true;
  }
  if (!drawn) ImGui::TextColored(vec(t.text_dim), "No matching packages.");
  // Repairs a selection that no longer points at a listed package. The list is drawn before the
  // details, so they already use the new index in the same frame.
  if (!selected_listed && first_listed >= 0) model->mods_selected_package = first_listed;
}

// same_line: a control already stands on this row. True when the combo was drawn.
bool version_combo(LauncherModel* model, ModPackage* p, bool same_line) {
  const ModOps* ops = model->mod_ops;
  if (!ops->version_count || !ops->get_version || !ops->select_version) return false;
  const int32_t count = ops->version_count(ops->user_data, p);
  // With a single version there is nothing to pick. The false result tells package_details that no
  // combo occupies the row, which decides where the Remove button goes.
  if (count <= 1) return false;
  if (same_line) ImGui::SameLine();
  ImGui::SetNextItemWidth(170);
  if (ImGui::BeginCombo("##mod_version", p->version)) {
    for (int32_t i = 0; i < count; ++i) {
      ModVersion v{};
      if (!ops->get_version(ops->user_data, p, i, &v)) continue;
      mods_seal(&v);
      ImGui::PushID(i);
      // The host is called only on a click, as the second half of the condition. The combo keeps
      // no choice of its own: it shows p->version, fetched again each frame.
      if (ImGui::Selectable(v.version, v.is_current != 0) &&
          !ops->select_version(ops->user_data, p, &v))
        mods_report_failure(model);
      if (v.is_current) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Select an installed version (rollback)");
  return true;
}

void remove_button(LauncherModel* model, ModPackage* p, bool same_line) {
  const ModOps* ops = model->mod_ops;
  if (same_line) ImGui::SameLine();
  // The popup is found by its title within the current ID scope, so this string and the one given
  // to BeginPopupModal must stay identical.
  if (ImGui::Button("Remove")) ImGui::OpenPopup("Remove mod package?");
  if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  // An auto-resizing window takes its width from its content, so the text needs a fixed wrap
  // position to break at.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
  ImGui::TextWrapped("Remove %s %s from this installation?", p->name, p->version);
  ImGui::PopTextWrapPos();
  if (ImGui::Button("Cancel", ImVec2(110, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  // This shares its label with the button that opened the dialog, but the modal is a window of its
  // own, so the IDs differ.
  if (ImGui::Button("Remove", ImVec2(110, 0))) {
    if (ops->remove_package && ops->remove_package(ops->user_data, p, p->version)) {
      // Steps back so the index stays in range when the last package goes: removing index 2 of
      // three leaves 0 and 1, and 1 is selected. At 0 it stays, and package_list corrects it if
      // needed.
      if (model->mods_selected_package > 0) --model->mods_selected_package;
    } else {
      mods_report_failure(model);
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void package_options(LauncherModel* model, const UiTheme& t, ModPackage* p) {
  const ModOps* ops = model->mod_ops;
  if (!ops->get_package_option) return;
  // Starting with an empty group means that leading options without a group get no heading.
  // "General" appears once such an option follows a named group.
  char group[96] = "";
  for (int32_t i = 0; i < p->option_count; ++i) {
    ModOption o;
    std::memset(&o, 0, sizeof o);
    if (!ops->get_package_option(ops->user_data, p, i, &o)) continue;
    mods_seal(&o);
    if (model->mods_search[0]) {
      // Options are searched with the package matcher by dressing up a copy of the package: the
      // option's label stands in for the name, its description and group for the description. The
      // remaining fields keep the package's own values.
      ModPackage probe = *p;
      common::copy_text(probe.name, sizeof probe.name, o.label);
      const std::string about = std::string(o.description) + " " + o.group;
      common::copy_text(probe.description, sizeof probe.description, about.c_str());
      if (!mods_package_matches(model->mods_search, &probe)) continue;
    }
    mods_group_heading(o.group, group, sizeof group, "General", &t);
    // Captures this iteration's option by reference, so it must not be kept beyond the row call. A
    // host without the choice callback simply yields no entries.
    const ModsChoiceFetch fetch = [ops, p, &o](int32_t index, ModChoice* out) {
      return ops->get_package_option_choice &&
             ops->get_package_option_choice(ops->user_data, p, &o, index, out) != 0;
    };
    char value[256];
    // The row fills value only when it reports a change, so value must not be read on the false
    // path.
    if (!mods_option_row(model, &o, fetch, false, value, sizeof value)) continue;
    if (!ops->set_package_option || !ops->set_package_option(ops->user_data, p, &o, value))
      mods_report_failure(model);
  }
}

void package_details(LauncherModel* model, const UiTheme& t, bool feature_mode) {
  const ModOps* ops = model->mod_ops;
  bool ok = false;
  // The selected index may point past the end or at an unlisted package, for example when the list
  // is empty. Both cases end in the hint below.
  ModPackage p = fetch_package(ops, model->mods_selected_package, &ok);
  if (!ok || !mods_package_listed(ops, &p)) {
    ImGui::TextColored(vec(t.text_dim), "Install or select a package to configure it.");
    return;
  }
  ImGui::TextColored(vec(t.link), "%s", p.name);
  ImGui::SameLine();
  ImGui::TextColored(vec(t.text_dim), "%s", p.version);
  if (p.author[0]) mods_author_line(p.author, p.author_links, p.author_link_count, &t);
  if (p.description[0]) ImGui::TextWrapped("%s", p.description);
  if (p.source_url[0]) {
    ImGui::TextColored(vec(t.text_dim), "Source: ");
    ImGui::SameLine(0, 0);
    mods_link(p.link_label[0] ? p.link_label : "Project page", p.source_url, &t);
  }
  if (p.licence[0]) ImGui::TextColored(vec(t.text_dim), "License: %s", p.licence);
  ImGui::Spacing();
  if (!feature_mode) {
    bool enabled = p.enabled != 0;
    // A host without the callback counts as a failed change. The local flag is dropped either way,
    // so the next frame shows the state the host reports.
    if (ImGui::Checkbox("Enabled", &enabled) &&
        (!ops->set_package_enabled ||
         !ops->set_package_enabled(ops->user_data, &p, enabled ? 1 : 0)))
      mods_report_failure(model);
  }
  // Outside feature mode the Enabled checkbox already opened the row, so the combo joins it.
  // Remove joins whichever of the two was drawn, and starts its own row when neither was.
  const bool combo = version_combo(model, &p, !feature_mode);
  if (p.removable) remove_button(model, &p, combo || !feature_mode);
  ImGui::Separator();
  if (!feature_mode) package_options(model, t, &p);
}

}  // namespace

// Content no taller than the minimum is returned as it is; anything taller gets the room above the
// list's minimum, held between the failure minimum and wanted. If those minimums were 80 for
// failures and 200 for the list, wanting 400 of 500 would give 300, and of 250 would give 80.
float mods_failure_list_height(float wanted, float shared) {
  if (wanted <= kModsFailureMinHeight) return wanted;
  const float room = shared - kModsListMinHeight;
  return room >= wanted ? wanted : (room > kModsFailureMinHeight ? room : kModsFailureMinHeight);
}

float mods_list_height(LauncherModel* model, float available) {
  // Stores the space before the minimum is applied. The banner adds this to its own height in the
  // next frame, and a raised value would make the shared space look larger than it is.
  model->pages.mods_list_room = available;
  model->pages.mods_list_measured = 1;
  return available > kModsListMinHeight ? available : kModsListMinHeight;
}

// All five callbacks are required together. With one missing, the packages view takes over
// enabling and options, since its feature_mode comes from this same test.
bool mods_has_feature_slots(const ModOps* ops) {
  return ops && ops->feature_count && ops->get_feature && ops->get_feature_option &&
         ops->set_feature_enabled && ops->set_feature_option;
}

void mods_page(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  if (!model->mod_ops) {
    if (model->offer.rom_patch_option) page_rom_patch(model, theme);
    return;
  }
  if (model->offer.rom_patch_option) {
    page_rom_patch(model, theme);
    ImGui::Dummy(ImVec2(0, 8));
  }
  // The banner comes first because the lists take whatever height remains below it. The switch has
  // to precede the dispatch so that a click changes the view in the same frame.
  load_failure_banner(model, *theme);
  view_switch(model);
  if (model->mods_view == 1) mods_packages_view(model, theme);
  else mods_features_view(model, theme);
}

void mods_packages_view(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const ModOps* ops = model->mod_ops;
  if (!ops || !ops->package_count || !ops->get_package) return;
  const UiTheme& t = *theme;
  const bool feature_mode = mods_has_feature_slots(ops);
  mods_install_button(model);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", "Search mods and options...", model->mods_search,
                           sizeof model->mods_search);
  if (model->mods_status[0]) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t.warn), "%s", model->mods_status);
  }
  ImGui::Spacing();
  // Taken after the toolbar, so the remaining height already excludes everything drawn above. Both
  // panes share it to stay level.
  const float height = mods_list_height(model, ImGui::GetContentRegionAvail().y);
  ImGui::BeginChild("##mod_list", ImVec2(300, height), true);
  package_list(model, t, feature_mode);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_detail", ImVec2(0, height), true);
  package_details(model, t, feature_mode);
  ImGui::EndChild();
}

void mods_install_button(LauncherModel* model) {
  if (!model) return;
  const char* extension = mods_package_extension(model->mod_ops);
  char label[96];
  std::snprintf(label, sizeof label, "Install %s", extension);
  if (!ImGui::Button(label)) return;
  char pattern[64];
  // The extension is appended directly to the star, so it has to carry its own dot: ".abc" gives
  // "*.abc" and the button label "Install .abc".
  std::snprintf(pattern, sizeof pattern, "*%s", extension);
  // The callback holds the bare model pointer, so the model must outlive the pending request.
  picker_request_open_file(model, "Install Mod Package", {pattern},
                           mods_package_type_name(model->mod_ops),
                           [model](const char* path) { mods_on_installed(model, path); });
}

void mods_link(const char* label, const char* url, const UiTheme* theme) {
  const UiTheme& t = theme ? *theme : *ui_theme_in_use();
  if (!label) label = "";
  // A URL that fails this test is drawn as plain dim text, without a button, so it never reaches
  // desktop_open.
  if (!mods_link_openable(url)) {
    ImGui::TextColored(vec(t.text_dim), "%s", label);
    return;
  }
  // The position is saved before the button moves the cursor, because the text is painted over the
  // button afterwards.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Measures only the visible part of the label, matching FindRenderedTextEnd below: "Docs##2" is
  // sized and drawn as "Docs" while the whole string forms the ID. The button's sides are held to
  // at least 1 because Dear ImGui asserts on a zero size.
  const ImVec2 size = ImGui::CalcTextSize(label, nullptr, true);
  const bool pressed =
      ImGui::InvisibleButton(label, ImVec2(size.x > 1 ? size.x : 1, size.y > 1 ? size.y : 1));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(vec(t.link));
  draw->AddText(at, colour, label, ImGui::FindRenderedTextEnd(label));
  if (ImGui::IsItemHovered()) {
    draw->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), colour);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", url);
  }
  if (pressed) platform::desktop_open(url);
}

void mods_author_line(const char* author, const ModAuthorLink* links, int32_t link_count,
                      const UiTheme* theme) {
  const UiTheme& t = theme ? *theme : *ui_theme_in_use();
  ImGui::TextColored(vec(t.text_dim), "by: ");
  for (const ModsAuthorPiece& piece : mods_author_pieces(author, links, link_count)) {
    ImGui::SameLine(0, 0);
    // A negative link marks plain text; otherwise it indexes links. Pushing that index separates
    // pieces that have the same text but different links.
    if (piece.link < 0) {
      ImGui::TextColored(vec(t.text_dim), "%s", piece.text.c_str());
    } else {
      ImGui::PushID(piece.link);
      mods_link(piece.text.c_str(), links[piece.link].url, &t);
      ImGui::PopID();
    }
  }
}

void mods_group_heading(const char* group, char* current, size_t capacity, const char* empty_name,
                        const UiTheme* theme) {
  // current is the caller's memory of the last heading, so headings follow the order of the
  // options: groups A, B, A produce three headings, not two.
  if (!group || !current || std::strcmp(group, current) == 0) return;
  common::copy_text(current, capacity, group);
  ImGui::Spacing();
  ImGui::TextColored(vec(theme ? theme->accent : ui_theme_in_use()->accent), "%s",
                     group[0] ? group : empty_name);
  ImGui::Separator();
}

bool mods_option_integer(LauncherModel* model, const ModOption* option, char* out,
                         size_t capacity) {
  if (!model || !option || !out || capacity == 0) return false;
  ImGui::TextUnformatted(option->label);
  ImGui::SameLine(260);
  ImGui::SetNextItemWidth(230);
  const ImGuiID editor_id = id_in_scope("##integer");
  ModIntegerEdit& edit = integer_edit(model->pages, editor_id);
  // The remembered text differs from the host's value on first use and whenever the host changes
  // or refuses a value, and the number is then parsed again. While the user types, the host's
  // value stays put, so the unfinished number survives.
  if (std::strcmp(edit.text, option->value) != 0) {
    edit.value = mods_integer_value(option->value, option->min, option->max);
    common::copy_text(edit.text, sizeof edit.text, option->value);
  }
  const int64_t step = option->step < 1 ? 1 : option->step;
  const ImGuiID text_id = id_in_scope("", editor_id);  // the number field beside the buttons
  const bool changed =
      ImGui::InputScalar("##integer", ImGuiDataType_S64, &edit.value, &step, &step, "%lld");
  // InputScalar reports a change for every keystroke, so typing 12 would otherwise commit 1 first.
  // A change counts at once only when it comes from the step buttons.
  const bool typing = ImGui::GetActiveID() == text_id;
  // Leaving the number field commits what was typed. Checking the previously active ID excludes
  // the release of a step button, whose change was already reported.
  const bool typed = ImGui::IsItemDeactivatedAfterEdit() && GImGui->ActiveIdPreviousFrame == text_id;
  if (!((changed && !typing) || typed)) return false;
  edit.value = mods_integer_snap(edit.value, option->min, option->max, step);
  std::snprintf(out, capacity, "%lld", static_cast<long long>(edit.value));
  // Remembers the committed text, so a host that accepts it causes no new parse next frame, while
  // one that keeps its old value brings that value back.
  common::copy_text(edit.text, sizeof edit.text, out);
  return true;
}

bool mods_option_text(LauncherModel* model, const ModOption* option, char* out,
                      size_t capacity) {
  if (!model || !option || !out || capacity == 0) return false;
  ImGui::TextUnformatted(option->label);
  ImGui::SameLine(260);
  ImGui::SetNextItemWidth(230);
  const ImGuiID id = id_in_scope("##text");
  char local[sizeof(ModTextEdit::buffer)] = {};
  common::copy_text(local, sizeof local, option->value);
  // A slot exists only from the frame after activation until the edit ends. Outside that time the
  // field shows the option's current value, copied anew each frame.
  ModTextEdit* found = text_edit(model->pages, id);
  const bool editing = found != nullptr;
  char* buffer = editing ? found->buffer : local;
  ImGui::InputText("##text", buffer, sizeof local);
  // The slot is claimed after InputText has run, so anything entered in the activation frame is in
  // local and gets carried over.
  if (ImGui::IsItemActivated() && !editing) {
    ModTextEdit& edit = free_text_edit(model->pages);
    edit.id = id;
    std::memcpy(edit.buffer, local, sizeof local);
  }
  bool committed = false;
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    common::copy_text(out, capacity, buffer);
    committed = true;
  }
  // Releases the slot even when nothing was edited, since a leftover id would keep showing the old
  // draft in place of the option's value.
  if (ImGui::IsItemDeactivated() && found) found->id = 0;
  return committed;
}

namespace {

bool switch_editor(const ModOption& option, const char* value, char* out, size_t capacity,
                   bool* hovered) {
  bool on = mods_switch_on(value);
  const bool changed = ImGui::Checkbox(option.label, &on);
  // Writes the same words mods_switch_on compares against. A stored "1" or "TRUE" is drawn as off,
  // and ticking it stores "true".
  if (changed) common::copy_text(out, capacity, on ? "true" : "false");
  *hovered = ImGui::IsItemHovered();
  return changed;
}

bool choice_editor(const ModOption& option, const char* value, const ModsChoiceFetch& fetch,
                   char* out, size_t capacity, bool* hovered) {
  ImGui::TextUnformatted(option.label);
  ImGui::SameLine(260);
  ImGui::SetNextItemWidth(230);
  // Built even while the combo is closed, because its preview needs the selected entry's label;
  // the host is therefore asked for the choices every frame.
  const ModChoiceRows choices = mods_choice_rows(option, value, fetch);
  // Hover is read right after this call, before the entries of an open list become the last item.
  const bool open = ImGui::BeginCombo("##choice", choices.shown.c_str());
  *hovered = ImGui::IsItemHovered();
  if (!open) return false;
  bool changed = false;
  for (const ModChoiceRow& row : choices.rows) {
    ImGui::PushID(row.index);
    // Clicking the entry already selected also counts as a change and passes its value on again.
    if (ImGui::Selectable(row.choice.label, row.selected)) {
      common::copy_text(out, capacity, row.choice.value);
      changed = true;
    }
    if (row.selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return changed;
}

void description_tooltip(const ModOption& option) {
  if (!option.description[0]) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(420.0f);
  ImGui::TextUnformatted(option.description);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

}  // namespace

bool mods_option_row(LauncherModel* model, const ModOption* option,
                     const ModsChoiceFetch& fetch_choice, bool disabled, char* out,
                     size_t capacity) {
  if (!model || !option || !out || capacity == 0) return false;
  // The editors use fixed labels such as "##integer", so the option's id is what separates the
  // rows. It also feeds the ids that key the integer and text slots, and must therefore be pushed
  // before any editor runs.
  ImGui::PushID(option->id);
  if (disabled) ImGui::BeginDisabled(true);
  char value[128];
  common::copy_text(value, sizeof value, option->value);
  bool changed = false;
  bool hovered = false;
  switch (mods_option_editor(*option)) {
    case kModEditSwitch:
      changed = switch_editor(*option, value, out, capacity, &hovered);
      break;
    case kModEditChoice:
      changed = choice_editor(*option, value, fetch_choice, out, capacity, &hovered);
      break;
    case kModEditText:
      changed = mods_option_text(model, option, out, capacity);
      // The text field is the last item its editor submits, so hover can be read here. The integer
      // editor works the same way with its group.
      hovered = ImGui::IsItemHovered();
      break;
    case kModEditInteger:
      changed = mods_option_integer(model, option, out, capacity);
      hovered = ImGui::IsItemHovered();
      break;
  }
  // Dear ImGui does not report a disabled item as hovered by default, so a disabled row shows no
  // description.
  if (hovered) description_tooltip(*option);
  if (disabled) ImGui::EndDisabled();
  ImGui::PopID();
  // A row disabled in the middle of an edit may still see that edit end, so the result is masked
  // here. The caller may use out only when this returns true.
  return changed && !disabled;
}
