// The game card (see game_card.h).
#include "launcher/pages/game_card.h"

#include <cstdio>

#include "launcher/launcher_model.h"
#include "launcher/media_selection.h"
#include "launcher/pages/disc_panel.h"
#include "launcher/pickers.h"
#include "launcher/rom_patch.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pages/storage_cards.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "launcher/window/ui_kit.h"

namespace {

constexpr float kBrowseHeight = 34.0f;
// game_card_boxart_reserve adds 62 for the built-in row, which has to hold this button and the
// note line above it, so a change to one needs a look at the other.
constexpr float kBuiltinHeight = 28.0f;
// A host note: up to two wrapped lines.
constexpr float kHostNoteReserve = 44.0f;

// True for a set of two or more discs whose selected disc has a number of at least 1. With fewer
// discs *number is left as it was, so callers read it only after a true result.
bool disc_set_numbered(const LauncherModel* m, int32_t* number) {
  if (model_disc_count(m) < 2) return false;
  *number = model_disc_number(m, model_selected_disc(m));
  return *number >= 1;
}

// Cut to `limit` bytes, as the card's fixed buffers do.
std::string cut(std::string text, size_t limit) {
  // resize would pad a shorter text with NUL bytes, so only a longer one is touched.
  if (text.size() > limit) text.resize(limit);
  return text;
}

// A missing profile, a missing list and a count below 1 all give null with a count of 0, so the
// pickers never get a count without a list. *count is written on both paths.
const char* const* profile_patterns(const LauncherModel* m, int32_t* count) {
  const ConsoleProfile* p = m->profile;
  if (!p || !p->file_patterns || p->file_pattern_count < 1) {
    *count = 0;
    return nullptr;
  }
  *count = p->file_pattern_count;
  return p->file_patterns;
}

const char* profile_description(const LauncherModel* m) {
  return m->profile ? m->profile->file_description : nullptr;
}

void draw_status_line(const LauncherModel* m, const UiTheme& t, float w) {
  const bool ok = model_media_digest_ok(m);
  const std::string text = game_card_status_text(m);
  const float icon = ImGui::GetFontSize();
  // The 6 is the gap passed to SameLine below; both have to change together or the line drifts off
  // centre.
  const float width = icon + 6.0f + ImGui::CalcTextSize(text.c_str()).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w > width ? (w - width) / 2.0f : 0.0f));
  ui_verdict_icon(ok, &t);
  ImGui::SameLine(0.0f, 6.0f);
  ImGui::TextColored(theme_colour(ok ? t.ok : t.warn), "%s", text.c_str());
}

void draw_details(const LauncherModel* m, const UiTheme& t) {
  // Dear ImGui wants EndTable only after a BeginTable that returned true, hence the return here.
  if (!ImGui::BeginTable("meta", 2)) return;
  ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
  ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
  auto row = [&](const char* key, const char* value) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(theme_colour(t.text_dim), "%s", key);
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
  };
  // Disc consoles get no region row. Elsewhere a null or empty region drops the row, while the
  // File row stays even with nothing loaded and then shows an empty value.
  if (!model_is_disc_console(m) && m->offer.region && m->offer.region[0])
    row("Region", m->offer.region);
  row("File", m->has_media ? m->media_file_name : "");
  ImGui::EndTable();
}

// What the host said about the last start and about the ROM it was handed.
void draw_host_notes(const LauncherModel* m, const UiTheme& t) {
  // game_card_boxart_reserve walks the same two notes and keeps kHostNoteReserve for each that is
  // not empty. A note added here has to be added there too, or it pushes the rows below it down.
  for (const char* note : {m->host_start_note, m->host_media_note}) {
    if (!note[0]) continue;
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.warn));
    ImGui::TextWrapped("%s", note);
    ImGui::PopStyleColor();
  }
}

void draw_browse(LauncherModel* m, float w) {
  const std::string label = game_card_browse_label(m);
  // The button returns true on the frame it is clicked, so the patterns and the title are built
  // only then.
  if (!ImGui::Button(label.c_str(), ImVec2(w, kBrowseHeight))) return;
  int32_t count = 0;
  const char* const* patterns = profile_patterns(m, &count);
  const std::string title = game_card_picker_title(m);
  picker_request_game(m, title.c_str(), patterns, count, profile_description(m), false);
}

void draw_builtin_fallback(LauncherModel* m, const UiTheme& t, float w) {
  // page_game makes this same call to decide builtin_row, so the height kept below the art and the
  // row drawn here follow one condition.
  const char* note = game_card_builtin_note(picker_native_failed, picker_native_available());
  if (!note) return;
  ImGui::TextColored(theme_colour(t.text_dim), "%s", note);
  const char* media = game_card_media_label(m);
  const std::string label = cut(std::string("Browse For ") + media + " (built-in)", 63);
  if (!ImGui::Button(label.c_str(), ImVec2(w, kBuiltinHeight))) return;
  int32_t count = 0;
  const char* const* patterns = profile_patterns(m, &count);
  const std::string title = cut(std::string("Select ") + media, 63);
  // Takes the same patterns, description and last flag as the desktop picker's request, so both
  // browsers offer the same files.
  PickerRequest request = picker_build_game_request(m, title.c_str(), patterns, count,
                                                    profile_description(m), false);
  // A null path leaves the current media alone. The lambda holds the bare model pointer, so the
  // model has to outlive the open browser.
  request.completion = [m](const char* path) {
    if (path) model_set_media_path(m, path);
  };
  picker_open_builtin(m, std::move(request));
}

// The border and background colours stay pushed until the child has ended and are popped there as
// a pair; the dim text colour is pushed and popped around the wrapped note alone. A new push in
// here needs its own pop.
void draw_msu1_offer(LauncherModel* m, const UiTheme& t, float w) {
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::PushStyleColor(ImGuiCol_Border, theme_colour(t.warn));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme_colour(t.panel_alt));
  // The block grows with its content and so needs no scrollbar; NoScrollWithMouse hands the wheel
  // to the parent window, which keeps the card scrolling while the pointer is over the offer.
  compat::begin_auto_height_child("msu1_patch_block", w, true,
                                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::TextColored(theme_colour(t.warn), "MSU-1 patch available");
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text_dim));
  ImGui::TextWrapped("%s", (m->offer.msu1_note && m->offer.msu1_note[0])
                               ? m->offer.msu1_note
                               : "An MSU-1 patch exists for this game. Patch a copy beside your "
                                 "ROM (the original is never modified)?");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 8));
  // Measured inside the child, so its padding is already taken off; buttons as wide as w would run
  // past the inner edge.
  const float inner = ImGui::GetContentRegionAvail().x;
  if (ImGui::Button("Patch ROM", ImVec2(inner, 32))) model_apply_msu1_patch(m);
  ImGui::Dummy(ImVec2(0, t.space_xs));
  if (ImGui::Button("Skip (Play Unpatched)", ImVec2(inner, 32))) model_decline_msu1_patch(m);
  compat::end_auto_height_child();
  ImGui::PopStyleColor(2);
}

void draw_save_tools(LauncherModel* m, const UiTheme& t) {
  // One save path or either password path is enough to show the tools. With none of them even the
  // separator is left out, so the card does not end in an empty rule.
  if (!m->offer.save_path && !m->offer.password_assist_paths[0] &&
      !m->offer.password_assist_paths[1])
    return;
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushStyleColor(ImGuiCol_Separator, theme_colour(t.border));
  ImGui::Separator();
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 6));
  page_password_and_save(m, &t);
}

}  // namespace

// Accepts a null model, which lets the text helpers below call it before they check the model
// themselves. The result may be the host's own string, so it is valid only as long as that string
// is.
const char* game_card_media_label(const LauncherModel* model) {
  return (model && model->offer.media_label && model->offer.media_label[0])
             ? model->offer.media_label
             : "ROM";
}

// Adds up the rows that will show below the art. A cartridge game with the built-in row and a save
// path keeps 198 + 62 + 96 = 356; a disc console starts from 318 because its disc panel takes the
// place of the one status line. A new row in page_game needs its share here.
float game_card_boxart_reserve(const LauncherModel* model, bool builtin_row) {
  if (!model) return 198.0f;
  float reserve = model_is_disc_console(model) ? 318.0f : 198.0f;
  if (builtin_row) reserve += 62.0f;
  if (model_disc_count(model) >= 2) reserve += 62.0f;
  if (model->offer.save_path) reserve += 96.0f;
  if (model->offer.password_assist_paths[0]) reserve += 96.0f;
  if (model->msu1_patch_offer) reserve += 198.0f;
  for (const char* note : {model->host_start_note, model->host_media_note})
    if (note[0]) reserve += kHostNoteReserve;
  return reserve;
}

// The floor is applied before the cap. With 700 available and 356 reserved the art gets 344; with
// 500 the 144 left is raised to 248, or kept at 144 in a card that fills its column; with 900 the
// 544 left is cut to 368.
float game_card_boxart_height(float available_height, float reserve, bool fills_column) {
  const float wanted = available_height - reserve;
  const float floor = fills_column ? kBoxArtFillFloor : 248.0f;
  const float at_least = wanted > floor ? wanted : floor;
  return at_least < 368.0f ? at_least : 368.0f;
}

std::string game_card_status_text(const LauncherModel* model) {
  const char* media = game_card_media_label(model);
  char text[64];
  // The case without media comes first, so the digest is asked about only for a loaded file.
  // snprintf shortens a long media label to fit the buffer and still terminates the text.
  if (!model || !model->has_media) std::snprintf(text, sizeof text, "No %s loaded", media);
  else if (model_media_digest_ok(model)) std::snprintf(text, sizeof text, "%s verified", media);
  else std::snprintf(text, sizeof text, "%s not recognized", media);
  return text;
}

std::string game_card_browse_label(const LauncherModel* model) {
  const char* media = game_card_media_label(model);
  int32_t number = 0;
  char text[48];
  // With the label "Disc" and the second disc of a set selected this gives "Browse For Disc 2"; a
  // single disc gives "Browse For Disc".
  if (model && disc_set_numbered(model, &number))
    std::snprintf(text, sizeof text, "%s %s %d", "Browse For", media, number);
  else
    std::snprintf(text, sizeof text, "%s %s", "Browse For", media);
  std::string label = text;
  // The suffix can take the text past the buffer's 47 characters again, so the sum is cut once
  // more: a label of 45 bytes plus the 6 of " / SBI" keeps only the first 2 of the suffix.
  if (model && model->offer.sbi_resolve) label = cut(label + " / SBI", 47);
  return label;
}

std::string game_card_picker_title(const LauncherModel* model) {
  const char* media = game_card_media_label(model);
  int32_t number = 0;
  char text[128];
  // A numbered set's title carries the disc number but not " / SBI", unlike the button's label,
  // which can show both.
  if (model && disc_set_numbered(model, &number))
    std::snprintf(text, sizeof text, "Select %s %d", media, number);
  else
    std::snprintf(text, sizeof text, "Select %s%s", media,
                  (model && model->offer.sbi_resolve) ? " / SBI" : "");
  return text;
}

const char* game_card_builtin_note(bool native_failed, bool native_available) {
  // An earlier failure counts before availability: a picker that is installed but could not run
  // still brings up the built-in browser.
  if (native_failed) return "The desktop file picker could not run.";
  if (!native_available) return "No desktop file picker (zenity/kdialog) found.";
  return nullptr;
}

void page_game(LauncherModel* model, const UiTheme* theme, bool fill) {
  if (!model || !theme) return;
  const UiTheme& t = *theme;
  const ImVec2 outer = ImGui::GetContentRegionAvail();
  // The box art's room is worked out from the space outside the card, so a card that
  // follows its content does not feed its own height back into it.
  const float inner_height = outer.y - 2.0f * ImGui::GetStyle().WindowPadding.y;
  // The two kinds of child have different end calls, so the choice made on fill here must be made
  // the same way at the bottom of the function.
  if (fill) ImGui::BeginChild("game", ImVec2(outer.x, 0), true);
  else compat::begin_auto_height_child("game", outer.x, true);
  // Taken inside the child, after its padding, so the rows fit within the card's frame.
  const float w = ImGui::GetContentRegionAvail().x;

  // Needed before the art is drawn, although the row itself comes near the end, because the art's
  // height depends on it.
  const bool builtin_row =
      game_card_builtin_note(picker_native_failed, picker_native_available()) != nullptr;
  ui_draw_boxart(model->window.textures.boxart,
                 game_card_boxart_height(inner_height, game_card_boxart_reserve(model, builtin_row), fill),
                 w);
  ImGui::Dummy(ImVec2(0, 10));
  // A disc console shows its disc choice and verdicts here (the disc verdict panel).
  if (!model_is_disc_console(model)) {
    draw_status_line(model, t, w);
    ImGui::Dummy(ImVec2(0, 10));
  } else {
    page_disc_selection(model, &t, w);
    ImGui::Dummy(ImVec2(0, 10));
  }
  draw_details(model, t);
  draw_host_notes(model, t);
  ImGui::Dummy(ImVec2(0, 12));
  draw_browse(model, w);
  draw_builtin_fallback(model, t, w);
  if (model->status_text[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.warn));
    ImGui::TextWrapped("%s", model->status_text);
    ImGui::PopStyleColor();
  }
  if (model->msu1_patch_offer) draw_msu1_offer(model, t, w);
  draw_save_tools(model, t);

  if (fill) ImGui::EndChild();
  else compat::end_auto_height_child();
}
