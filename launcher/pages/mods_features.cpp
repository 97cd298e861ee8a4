// The Mods page's Features view: every feature of every installed package, grouped and
// sorted, with a switch each, and the selected feature's details (origin, links, camera
// note, file inputs, validation results, options). Fetched anew every frame.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mods_rules.h"
#include "launcher/pages/mods_page.h"
#include "launcher/pickers.h"
#include "launcher/window/imgui_compat.h"

namespace {

// Builds the feature list from the host's ModOps table on each frame and keeps no copy between
// frames. mods_features_view draws the toolbar first, since its search box feeds build_list, which
// filters, sorts and repairs the selection; the list pane and the details pane then follow.
// model->mods_selected_feature, a host index and not a position in the sorted list, links the two
// panes. Each record is zeroed, fetched and passed through mods_seal before its text is used.
// Switch and option changes go straight to the host, and a refusal leads to mods_report_failure.
ImVec4 vec(const ThemeColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

struct TierLook {
  const char* tag;      // in the list; null for none
  const char* details;  // in the details
  const char* explanation;
};

// Fills look and colour only when it returns true. For any other tier both stay as they were, so
// callers must test the result before using them.
bool tier_look(const UiTheme& t, int32_t tier, TierLook* look, ImVec4* colour) {
  if (tier == kModTierExperimental) {
    *look = {"EXP", "EXPERIMENTAL",
             "Works, but has not been validated on this game. Expect rough edges, and turn it off "
             "if something looks wrong."};
    *colour = vec(t.warn);
    return true;
  }
  if (tier == kModTierDeveloper) {
    *look = {"DEV", "DEVELOPER",
             "A work-in-progress instrument rather than a player feature. Released builds do not "
             "include it -- you are seeing it because this is a local build."};
    *colour = vec(t.link);
    return true;
  }
  return false;
}

using FeatureEntry = std::pair<int32_t, ModFeature>;

struct FeatureList {
  std::vector<FeatureEntry> shown;  // matching the search, sorted
  // Features that pass mods_feature_listed, counted before the search; it tells an empty search
  // result from having no features.
  int32_t listed = 0;
  int32_t first_listed = -1;
};

FeatureList build_list(LauncherModel* model) {
  const ModOps* ops = model->mod_ops;
  FeatureList list;
  const int32_t count = ops->feature_count(ops->user_data);
  // The host may have fewer features than last frame: with 3 left, a selection of 5 becomes 2, and
  // with none it becomes 0.
  if (count <= 0) model->mods_selected_feature = 0;
  else if (model->mods_selected_feature >= count) model->mods_selected_feature = count - 1;
  bool selected_listed = false;
  for (int32_t i = 0; i < count; ++i) {
    ModFeature f;
    std::memset(&f, 0, sizeof f);
    if (!ops->get_feature(ops->user_data, i, &f)) continue;
    mods_seal(&f);
    if (!mods_feature_listed(ops, &f)) continue;
    ++list.listed;
    if (list.first_listed < 0) list.first_listed = i;
    // Noted before the search test, so typing a search that hides the selected feature does not
    // change the selection.
    if (i == model->mods_selected_feature) selected_listed = true;
    if (mods_feature_matches(model->mods_search, &f)) list.shown.emplace_back(i, f);
  }
  // Each entry carries its host index, so sorting does not lose it; features that compare equal
  // stay in the host's order.
  std::stable_sort(list.shown.begin(), list.shown.end(),
                   [](const FeatureEntry& a, const FeatureEntry& b) {
                     return mods_feature_order(a.second, b.second);
                   });
  // Only a selection that is not listed is replaced: by the first entry in sorted order, or by the
  // first listed one when the search matches nothing. With shown indexes 5, 1 the selection
  // becomes 5.
  if (!selected_listed && list.listed > 0)
    model->mods_selected_feature = list.shown.empty() ? list.first_listed : list.shown[0].first;
  return list;
}

void toolbar(LauncherModel* model, const UiTheme& t) {
  mods_install_button(model);
  ImGui::SameLine();
  if (ImGui::Button("Enable all")) mods_set_all_features(model, 1);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Enable every installed mod feature");
  ImGui::SameLine();
  if (ImGui::Button("Disable all")) mods_set_all_features(model, 0);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Disable every installed mod feature");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  // Edits the model's buffer in place; build_list runs later in the frame, so the filter follows
  // the typing at once.
  ImGui::InputTextWithHint("##mod_search", "Search features, groups, packages...",
                           model->mods_search, sizeof model->mods_search);
  if (model->mods_status[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t.warn));
    ImGui::TextWrapped("%s", model->mods_status);
    ImGui::PopStyleColor();
  }
  ImGui::Spacing();
}

void feature_row(LauncherModel* model, const UiTheme& t, ModFeature& f, int32_t index) {
  const ModOps* ops = model->mod_ops;
  // Both IDs are needed: two packages may use the same feature id, and every row uses the same
  // "##enabled" label.
  ImGui::PushID(f.package_id);
  ImGui::PushID(f.id);
  bool on = f.enabled != 0;
  // A zero result from the host means the switch was refused. f.enabled is not touched here; the
  // next frame's fetch shows the state the host holds.
  if (ImGui::Checkbox("##enabled", &on) &&
      !ops->set_feature_enabled(ops->user_data, f.package_id, &f, on ? 1 : 0))
    mods_report_failure(model);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", on ? "Disable" : "Enable", f.name);
  ImGui::SameLine();
  if (f.notice_is_warning) {
    ImGui::TextColored(vec(t.warn), "!");
    if (f.notice[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.notice);
    ImGui::SameLine();
  }
  TierLook look{};
  ImVec4 colour;
  if (tier_look(t, f.tier, &look, &colour)) {
    ImGui::TextColored(colour, "%s", look.tag);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n%s", look.details, look.explanation);
    ImGui::SameLine();
  }
  char text[320];
  // Two lines in one label, hence the height of 44 below: the name, then the package name (its id
  // if empty) and version, as in "Wide View" over "Core Pack  1.2". snprintf cuts anything past
  // 319 bytes.
  std::snprintf(text, sizeof text, "%s\n%s%s%s", f.name, f.package_name[0] ? f.package_name : f.package_id,
                f.package_version[0] ? "  " : "", f.package_version);
  if (ImGui::Selectable(text, index == model->mods_selected_feature, 0, ImVec2(0, 44)))
    model->mods_selected_feature = index;
  ImGui::PopID();
  ImGui::PopID();
}

void feature_list(LauncherModel* model, const UiTheme& t, FeatureList& list) {
  size_t i = 0;
  while (i < list.shown.size()) {
    // Takes the longest run of entries with the same group. This needs mods_feature_order to put
    // equal groups side by side; a group split over two runs would get two headers. The entry at i
    // matches itself, so each pass moves on by at least one.
    size_t end = i;
    const char* group = list.shown[i].second.group;
    while (end < list.shown.size() && std::strcmp(list.shown[end].second.group, group) == 0) ++end;
    ImGui::PushID(group[0] ? group : "##general");
    if (model->mods_search[0]) ImGui::SetNextItemOpen(true);
    if (ImGui::CollapsingHeader(group[0] ? group : "General", ImGuiTreeNodeFlags_DefaultOpen))
      for (size_t k = i; k < end; ++k) feature_row(model, t, list.shown[k].second, list.shown[k].first);
    ImGui::PopID();
    i = end;
  }
  if (list.shown.empty())
    ImGui::TextColored(vec(t.text_dim), "%s",
                       list.listed > 0 ? "No matching features." : "No mod features installed.");
}

// Returns a pointer into path after the last slash or backslash: "mods/tex/a.bin" gives "a.bin", a
// path without separators comes back whole, and one that ends in a separator gives an empty
// string.
const char* file_name_part(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

void file_inputs(LauncherModel* model, const UiTheme& t, ModFeature& f) {
  const ModOps* ops = model->mod_ops;
  // The slot functions are optional for the host, but they count only together: unless all three
  // exist, no file section is drawn.
  if (!ops->file_slot_count || !ops->get_file_slot || !ops->set_file_slot) return;
  const int32_t count = ops->file_slot_count(ops->user_data, f.package_id, &f);
  if (count <= 0) return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  ImGui::TextColored(vec(t.accent), "Files");
  for (int32_t i = 0; i < count; ++i) {
    ModFileSlot s;
    std::memset(&s, 0, sizeof s);
    if (!ops->get_file_slot(ops->user_data, f.package_id, &f, i, &s)) continue;
    mods_seal(&s);
    ImGui::PushID(s.id);
    if (s.required) ImGui::TextUnformatted(s.label);
    else ImGui::Text("%s %s", s.label, "(optional)");
    if (s.description[0]) ImGui::TextWrapped("%s", s.description);
    // Verified beats the rest. An unverified slot warns if it is required or has a path, so only
    // an optional slot left empty is dim.
    const ImVec4 status_colour = s.verified                  ? vec(t.link)
                                 : (s.required || s.path[0]) ? vec(t.warn)
                                                             : vec(t.text_dim);
    ImGui::TextColored(status_colour, "%s", s.status[0] ? s.status : "Not selected");
    if (s.path[0]) {
      ImGui::TextColored(vec(t.text_dim), "%s", file_name_part(s.path));
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.path);
    }
    const bool folder = std::strstr(s.kind, "directory") || std::strstr(s.kind, "folder");
    const char* button = folder ? (s.path[0] ? "Change folder" : "Select folder")
                                : (s.path[0] ? "Change file" : "Select file");
    if (ImGui::Button(button)) {
      // The callback holds its own strings because f and s are locals of this frame and may be
      // gone when the picker answers. model is held as a bare pointer and must outlive the
      // request.
      const std::string package_id = f.package_id, feature_id = f.id, slot_id = s.id,
                        label = s.label;
      auto done = [model, package_id, feature_id, slot_id, label](const char* path) {
        mods_on_verified(model, package_id.c_str(), feature_id.c_str(), slot_id.c_str(),
                         label.c_str(), path);
      };
      if (folder)
        picker_request_folder(model, s.label, done);
      else
        picker_request_open_file(model, s.label, mods_split_patterns(s.patterns),
                                 s.filter_name[0] ? s.filter_name : nullptr, done);
    }
    if (!s.required && s.path[0]) {
      ImGui::SameLine();
      if (ImGui::Button("Clear selection"))
        mods_clear_file_slot(model, f.package_id, f.id, s.id, s.label);
    }
    ImGui::Spacing();
    ImGui::PopID();
  }
}

// Fetches the selected feature itself instead of searching list.shown, so it stays visible when
// the search hides its row. The list pane is drawn first, so a row clicked there is already the
// one fetched here.
void feature_details(LauncherModel* model, const UiTheme& t, const FeatureList& list) {
  const ModOps* ops = model->mod_ops;
  ModFeature f;
  std::memset(&f, 0, sizeof f);
  const bool fetched =
      list.listed > 0 && ops->get_feature(ops->user_data, model->mods_selected_feature, &f) != 0;
  mods_seal(&f);
  if (!fetched || !mods_feature_listed(ops, &f)) {
    ImGui::TextColored(vec(t.text_dim), "Install or select a feature to configure it.");
    return;
  }
  TierLook look{};
  ImVec4 colour;
  const bool tagged = tier_look(t, f.tier, &look, &colour);
  ImGui::TextColored(vec(t.link), "%s", f.name);
  if (tagged) {
    ImGui::SameLine();
    ImGui::TextColored(colour, "%s", look.details);
  }
  if (f.group[0]) {
    ImGui::SameLine();
    ImGui::TextColored(vec(t.text_dim), "%s", f.group);
  }
  ImGui::TextColored(vec(t.text_dim), "%s %s%s%s", "From", f.package_name[0] ? f.package_name : f.package_id,
                     f.package_version[0] ? " " : "", f.package_version);
  if (f.author[0]) mods_author_line(f.author, f.author_links, f.author_link_count, &t);
  if (f.source_url[0]) {
    ImGui::TextColored(vec(t.text_dim), "Source: ");
    ImGui::SameLine(0, 0);
    mods_link(f.link_label[0] ? f.link_label : "Project page", f.source_url, &t);
  }
  if (tagged) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", look.explanation);
    ImGui::PopStyleColor();
    ImGui::Spacing();
  }
  if (f.description[0]) ImGui::TextWrapped("%s", f.description);
  ImGui::Spacing();
  if (f.camera_controls) {
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextColored(vec(t.accent), "3D camera controls");
    ImGui::TextWrapped("%s", f.enabled ? "This mod adds live camera input. Review the current "
                                         "right-stick and keyboard bindings before playing."
                                       : "Enable this feature to expose its camera bindings on "
                                         "the Controller page.");
    if (f.enabled && ImGui::Button("Review Camera Bindings")) model_open_controller_config(model, 0);
    ImGui::Spacing();
  }
  file_inputs(model, t, f);
  mods_validation_panel(model, &t, &f);
  if (f.option_count > 0) {
    ImGui::Spacing();
    ImGui::Separator();
    // Declared outside the loop so that what mods_group_heading leaves in it is still there for
    // the next option.
    char group[96] = "";
    for (int32_t i = 0; i < f.option_count; ++i) {
      ModOption o;
      std::memset(&o, 0, sizeof o);
      if (!ops->get_feature_option(ops->user_data, f.package_id, &f, i, &o)) continue;
      mods_seal(&o);
      mods_group_heading(o.group, group, sizeof group, "Configuration", &t);
      mods_feature_option_row(model, &f, &o);
    }
  }
}

}  // namespace

void mods_features_view(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme || !mods_has_feature_slots(model->mod_ops)) return;
  const UiTheme& t = *theme;
  toolbar(model, t);
  FeatureList list = build_list(model);
  // Measured after the toolbar has taken its room and used for both panes, so they end level.
  const float height = mods_list_height(model, ImGui::GetContentRegionAvail().y);
  ImGui::BeginChild("##mod_feature_list", ImVec2(330, height), true);
  feature_list(model, t, list);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0, height), true);
  feature_details(model, t, list);
  ImGui::EndChild();
}

// Needs no diagnostic functions to show the notice: a host without them still gets that line, and
// the panel stops there.
void mods_validation_panel(LauncherModel* model, const UiTheme* theme, ModFeature* f) {
  if (!model || !theme || !f || !model->mod_ops) return;
  const ModOps* ops = model->mod_ops;
  const UiTheme& t = *theme;
  if (f->notice[0]) {
    ImGui::Spacing();
    ImGui::TextColored(f->notice_is_warning ? vec(t.warn) : vec(t.text_dim), "%s", f->notice);
  }
  if (!ops->diagnostic_count || !ops->get_diagnostic) return;
  const int32_t count = ops->diagnostic_count(ops->user_data, f->package_id, f);
  if (count <= 0) return;
  ImGui::Spacing();
  ImGui::TextColored(vec(t.accent), "Validation");
  ImGui::Separator();
  for (int32_t i = 0; i < count; ++i) {
    ModDiagnostic d;
    std::memset(&d, 0, sizeof d);
    if (!ops->get_diagnostic(ops->user_data, f->package_id, f, i, &d)) continue;
    mods_seal(&d);
    ImGui::PushID(i);
    ImGui::TextColored(d.severity == 2 ? vec(t.warn) : vec(t.text_dim), "%s", d.message);
    if (d.resource[0]) ImGui::TextColored(vec(t.text_dim), "Resource: %s", d.resource);
    if (d.related_feature[0])
      ImGui::TextColored(vec(t.text_dim), "Also involved: %s%s%s", d.related_package,
                         d.related_package[0] ? " / " : "", d.related_feature);
    ImGui::PopID();
  }
}

void mods_feature_option_row(LauncherModel* model, ModFeature* f, ModOption* o) {
  if (!model || !f || !o || !model->mod_ops) return;
  const ModOps* ops = model->mod_ops;
  // Fits the host's choice function to the form mods_option_row takes. A missing function reads as
  // no choice at that index.
  const ModsChoiceFetch fetch = [ops, f, o](int32_t index, ModChoice* out) {
    return ops->get_feature_option_choice &&
           ops->get_feature_option_choice(ops->user_data, f->package_id, f, o, index, out) != 0;
  };
  char value[256];
  // value counts only when mods_option_row returns true; on false nothing is sent to the host. A
  // missing setter is then reported in the same way as a refused value.
  if (!mods_option_row(model, o, fetch, o->read_only != 0, value, sizeof value)) return;
  if (!ops->set_feature_option || !ops->set_feature_option(ops->user_data, f->package_id, f, o, value))
    mods_report_failure(model);
}
