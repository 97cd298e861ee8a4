// The disc console's binding tables (see disc_binding_tables.h).
#include "launcher/pages/disc_binding_tables.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/console_profiles.h"
#include "launcher/input_capture.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/gamepads.h"
#include "launcher/window/imgui_compat.h"

namespace {

// The number of button rows. The label loops run to it and the grids divide it by 3, 2 or 1
// columns, which leaves no remainder (8, 12 or 24 table rows); another value would have to divide
// as evenly or cells would drop out.
constexpr int32_t kRows = 24;
constexpr double kSavedSeconds = 2.5;

// Gives "?" instead of reading past the profile, so a prompt may pass capture_row and a measuring
// loop may run over all 24 rows even when the profile has fewer buttons or is not set.
const char* row_name(const LauncherModel* model, int32_t row) {
  if (!model->profile || row < 0 || row >= model->profile->button_count || row >= kRows)
    return "?";
  return model->profile->buttons[row].name;
}

// Any slot but 0 reads the alternate labels. There is no range check here, so callers pass a
// player and row they have already bounded.
const char* slot_label(const LauncherModel* model, int32_t player, int32_t row, int32_t slot) {
  return slot == 0 ? model->key_labels[player][row] : model->alt_key_labels[player][row];
}

float label_width(const LauncherModel* model) {
  float widest = 0.0f;
  // All 24 rows are measured, not just those of one column, so every column gets the same name
  // width. A widest name of 85 gives 105; one of 60 gives 80, which is raised to 90.
  for (int32_t row = 0; row < kRows; ++row) {
    const float w = ImGui::CalcTextSize(row_name(model, row)).x;
    widest = w > widest ? w : widest;
  }
  return widest + 20.0f > 90.0f ? widest + 20.0f : 90.0f;
}

// The muted row name, then the buttons of every column start at one x.
void cell_name(const LauncherModel* model, const UiTheme* theme, int32_t row, float width) {
  const char* name = row_name(model, row);
  // Lowers the text to the height of text inside a button, so the name lines up with the button
  // that follows.
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(theme->text_dim), "%s", name);
  const float name_w = ImGui::CalcTextSize(name).x;
  // With a first argument of 0, the second is the gap after the name. Name and gap add up to the
  // width: 105 with a name of 60 leaves 45, so the button starts 105 from the cell's left edge.
  ImGui::SameLine(0.0f, width - name_w > 6.0f ? width - name_w : 6.0f);
}

// A gamepad capture that waits for the pad to come to rest while a button is still held.
void wait_if_held(LauncherModel* model, int32_t player) {
  const int32_t device = model->pad_instance[player];
  // This must run after the capture has begun, because it tests model_capturing_row. It only ever
  // sets the flag, so a caller that wants a fresh state clears it first.
  if (model_capturing_row(model) && device != 0 && !gamepad_is_idle(device))
    model->capture_wait_release = 1;
}

// "Save Profile", right-aligned; true when pressed (the deadline then runs 2.5 seconds).
bool save_button(double* deadline) {
  // The offset counts from the window's left edge, and the button is 120 wide, so its right side
  // meets the content edge.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 120.0f);
  if (!ImGui::Button("Save Profile", ImVec2(120.0f, 0.0f))) return false;
  *deadline = ImGui::GetTime() + kSavedSeconds;
  return true;
}

// Both an empty label and the literal "(unbound)" count as no binding. The label is read at once,
// so it must not be null.
bool is_unbound(const char* label) { return !label[0] || std::strcmp(label, "(unbound)") == 0; }

void pad_table(LauncherModel* model, const UiTheme* theme, int32_t player) {
  ImGui::TextColored(theme_colour(theme->link), "GAMEPAD BINDINGS - PLAYER %d", player + 1);
  ImGui::Spacing();
  const float width = label_width(model);
  // Both tables share one capture state; capture_from_pad tells which of them the capture belongs
  // to.
  const bool pad_capture =
      model->capture_mode == kCaptureBinding && model->capture_from_pad;
  if (ImGui::BeginTable("psx_pad_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
    for (int32_t c = 0; c < 3; ++c)
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, width + 140.0f + 16.0f);
    for (int32_t j = 0; j < 8; ++j) {
      for (int32_t c = 0; c < 3; ++c) {
        // ImGui fills cells from left to right, but the mapping order runs down the columns. Cell
        // j = 1, c = 2 therefore takes entry 1 + 8 * 2 = 17 of the order.
        const int32_t row = bind_psx_cell_row(j, c);
        ImGui::TableNextColumn();
        // A button's ID comes from its text, and several cells can read "(unbound)" at once; the
        // row number keeps them apart.
        ImGui::PushID(row);
        cell_name(model, theme, row, width);
        // Taken once, before the button is drawn. The click below can start a capture, and testing
        // the model again afterwards would pop a colour that was not pushed.
        const bool capturing = pad_capture && model->capture_row == row;
        const char* text = model->pad_labels[player][row][0] ? model->pad_labels[player][row]
                                                             : "(unbound)";
        if (capturing)
          text = model->capture_wait_release ? "[ release button... ]" : "[ press a button... ]";
        if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(theme->accent));
        if (ImGui::Button(text, ImVec2(140.0f, 0.0f))) {
          // A click on one cell ends a running "Map All", so the capture covers this row alone.
          model->auto_map = 0;
          // Cleared before the capture starts, since wait_if_held can raise the flag again but
          // does not lower it.
          model->capture_wait_release = 0;
          model_begin_pad_capture(model, row);
          wait_if_held(model, player);
        }
        if (capturing) ImGui::PopStyleColor();
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  if (ImGui::Button("Map All Bindings")) {
    model_auto_map_start(model);
    // "Map All" can be pressed with a pad button still down too, so the first capture gets the
    // same check as a single cell.
    wait_if_held(model, player);
  }
  ImGui::SameLine();
  // The binding store functions take the player counted from 1, while the label arrays here are
  // indexed from 0.
  if (ImGui::Button("Reset to Defaults")) bind_reset_player(model, player + 1);
  if (save_button(&model->pages.disc_pad_saved_until)) bind_disc_pad_save(model, player + 1);
  const char* map_all = model->auto_map ? " — Map All" : "";
  // The release prompt is tested first: while the flag is set, the pad capture is also active and
  // the second branch would match as well.
  if (pad_capture && model->capture_wait_release)
    ImGui::TextColored(theme_colour(theme->warn),
                       "Release Button (Esc cancels, Backspace unbinds)%s", map_all);
  else if (pad_capture)
    ImGui::TextColored(theme_colour(theme->warn),
                       "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                       row_name(model, model->capture_row), map_all);
  if (ImGui::GetTime() < model->pages.disc_pad_saved_until)
    ImGui::TextColored(theme_colour(theme->link), "Input Profile Saved!");
}

void key_slot(LauncherModel* model, const UiTheme* theme, int32_t player, int32_t row,
              int32_t slot, float slot_width) {
  ImGui::PushID(slot);
  // A row has two buttons here, so the slot must match as well as the row; otherwise both would
  // show "[ press... ]".
  const bool capturing = model->capture_mode == kCaptureBinding && !model->capture_from_pad &&
                         model->capture_row == row && model->capture_slot == slot;
  const char* bound = slot_label(model, player, row, slot);
  const bool unbound = is_unbound(bound);
  const char* text = capturing ? "[ press... ]" : (unbound ? (slot == 0 ? "(unbound)" : "-") : bound);
  // The count includes this slot itself, so a key bound once gives 1 and only 2 or more is a
  // clash.
  const bool twice = !capturing && !unbound && bind_psx_label_uses(model, player, bound) > 1;
  const bool muted = !capturing && unbound && slot == 1;
  if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(theme->accent));
  // twice needs a bound key and muted an unbound one, so they cannot both hold: one text colour at
  // most is pushed, and the single pop below matches it.
  if (twice || muted)
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(twice ? theme->warn : theme->text_dim));
  if (ImGui::Button(text, ImVec2(slot_width, 0.0f))) {
    model->auto_map = 0;
    model_begin_key_capture_slot(model, row, slot);
  }
  // IsItemClicked looks at the last item drawn, so this has to stay behind the button. A
  // right-click stores 0 for the slot, and is ignored while a capture is running.
  if (!unbound && !model_capturing_row(model) && ImGui::IsItemClicked(ImGuiMouseButton_Right))
    bind_save_key_slot(model, player + 1, row, slot, 0);
  if (!capturing && ImGui::IsItemHovered()) {
    const char* which = slot == 0 ? "Primary" : "Alternate";
    const char* shown = unbound ? "(unbound)" : bound;
    if (twice) {
      // bind_psx_also_bound cuts the list at a whole name when it outgrows this buffer, so the
      // tooltip shows no half names.
      char others[160];
      bind_psx_also_bound(model, player, row, slot, others, sizeof others);
      ImGui::SetTooltip(
          "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click "
          "to clear",
          which, shown, others);
    } else {
      ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                        which, shown);
    }
  }
  if (twice || muted) ImGui::PopStyleColor();
  if (capturing) ImGui::PopStyleColor();
  ImGui::PopID();
}

void key_table(LauncherModel* model, const UiTheme* theme, int32_t player) {
  ImGui::TextColored(theme_colour(theme->link), "KEYBOARD BINDINGS - PLAYER %d", player + 1);
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::TextColored(theme_colour(theme->text_dim),
                     "  (click to rebind, right-click to clear; yellow = bound more than once)");
  const float width = label_width(model);
  const float available = ImGui::GetContentRegionAvail().x;
  const float padding = ImGui::GetStyle().CellPadding.x;
  // The column count is settled first and then the slot width for that count. Both calls need the
  // same three measurements, or the chosen number of columns may not fit.
  const int32_t columns = disc_key_columns(available, width, padding);
  const float slot_width = disc_key_slot_width(available, width, padding, columns);
  if (ImGui::BeginTable("psx_key_binds", columns, ImGuiTableFlags_SizingFixedFit)) {
    // The width of name, two slots, the 6 between them and 16 to spare: 90 + 2 * 90 + 22 = 292.
    // unclamped_slot_width solves the same sum for the slot, so the constants must change in both
    // places.
    for (int32_t c = 0; c < columns; ++c)
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed,
                              width + 2.0f * slot_width + 6.0f + 16.0f);
    for (int32_t j = 0; j < kRows / columns; ++j) {
      for (int32_t c = 0; c < columns; ++c) {
        const int32_t row = bind_psx_cell_row(j, c, columns);
        ImGui::TableNextColumn();
        ImGui::PushID(row);
        cell_name(model, theme, row, width);
        key_slot(model, theme, player, row, 0, slot_width);
        ImGui::SameLine(0.0f, 6.0f);
        key_slot(model, theme, player, row, 1, slot_width);
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  if (ImGui::Button("Map All Bindings")) model_auto_map_start(model);
  ImGui::SameLine();
  if (ImGui::Button("Reset to Defaults")) bind_reset_player(model, player + 1);
  if (save_button(&model->pages.disc_keys_saved_until)) bind_save_disc_keyboard(model, player + 1);
  if (model->capture_mode == kCaptureBinding && !model->capture_from_pad)
    ImGui::TextColored(theme_colour(theme->warn), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                       model->capture_slot == 1 ? "an alternate key / mouse button" : "a key",
                       row_name(model, model->capture_row), model->auto_map ? " — Map All" : "");
  if (ImGui::GetTime() < model->pages.disc_keys_saved_until)
    ImGui::TextColored(theme_colour(theme->link), "Input Profile Saved!");
}

}  // namespace

namespace {

// Solves the column width for one slot. With 900 available, a name width of 90, padding 4 and 3
// columns, a column has 300 - 8 = 292, and (292 - 90 - 22) / 2 = 90. A narrow card can give a
// negative result, which the callers compare or clamp.
float unclamped_slot_width(float available, float label_width, float cell_padding,
                           int32_t columns) {
  const float column = available / float(columns) - 2.0f * cell_padding;
  return (column - label_width - 6.0f - 16.0f) / 2.0f;
}

}  // namespace

float disc_key_slot_width(float available, float label_width, float cell_padding,
                          int32_t columns) {
  // A column count outside 1 to 3 is treated as 3, which also keeps zero out of the division.
  const float slot = unclamped_slot_width(available, label_width, cell_padding,
                                          columns >= 1 && columns <= 3 ? columns : 3);
  return slot > 112.0f ? 112.0f : (slot < 56.0f ? 56.0f : slot);
}

int32_t disc_key_columns(float available, float label_width, float cell_padding) {
  // Tries 3, then 2; one column is the fallback and is not tested. With 600 available, name 90 and
  // padding 4, three columns leave slots of 40, two leave 90, so the answer is 2.
  for (int32_t columns = 3; columns > 1; --columns)
    if (unclamped_slot_width(available, label_width, cell_padding, columns) >= 56.0f)
      return columns;
  return 1;
}

int32_t bind_psx_cell_row(int32_t j, int32_t column, int32_t columns) {
  // Checked before the division below, which a count of 0 would break. With 2 columns there are 12
  // rows, so j = 3 in column 1 reads entry 3 + 12 = 15.
  if (columns < 1 || columns > 3) return -1;
  const int32_t rows = kRows / columns;
  if (j < 0 || j >= rows || column < 0 || column >= columns) return -1;
  return kAutoMapOrder[j + rows * column];
}

// Keys are compared by label text, not by code. The same key in both slots of one row counts as 2,
// just like a key shared by two rows.
int32_t bind_psx_label_uses(const LauncherModel* model, int32_t player, const char* label) {
  if (!model || !label || is_unbound(label) || player < 0 || player > 7) return 0;
  int32_t uses = 0;
  for (int32_t row = 0; row < kRows; ++row)
    for (int32_t slot = 0; slot < 2; ++slot)
      if (std::strcmp(slot_label(model, player, row, slot), label) == 0) ++uses;
  return uses;
}

void bind_psx_also_bound(const LauncherModel* model, int32_t player, int32_t row, int32_t slot,
                          char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  // Set before the other checks, so a bad index or an unbound slot leaves an empty string and not
  // old contents.
  out[0] = '\0';
  if (!model || player < 0 || player > 7 || row < 0 || row >= kRows || slot < 0 || slot > 1)
    return;
  const char* label = slot_label(model, player, row, slot);
  if (is_unbound(label)) return;
  std::string joined;
  for (int32_t other = 0; other < kRows; ++other) {
    const bool primary = std::strcmp(model->key_labels[player][other], label) == 0;
    const bool alternate = std::strcmp(model->alt_key_labels[player][other], label) == 0;
    // In its own row the asking slot would match itself, so only the opposite slot counts there.
    // In another row either slot will do, and the name is added once even if both match.
    const bool same = other == row ? (slot == 0 ? alternate : primary) : (primary || alternate);
    if (!same) continue;
    const std::string next = (joined.empty() ? "" : ", ") + std::string(row_name(model, other));
    // The 1 is the terminator, and this test is what keeps the memcpy below within capacity. With
    // capacity 10, "Cross" plus ", L1" needs 5 + 4 + 1 = 10 and fits; a further ", R1" would need
    // 14 and ends the list.
    if (joined.size() + next.size() + 1 > capacity) break;
    joined += next;
  }
  std::memcpy(out, joined.c_str(), joined.size() + 1);
}

// Draws one of the two tables anew on each call. A click only starts a capture in the model; the
// following frames read capture_mode, capture_row and the label arrays to show its progress and
// result. Nothing is kept in this file between frames.
void page_disc_binding_tables(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  // The mask keeps the index within the eight players the arrays are used for; 9 would become 1.
  const int32_t player = model->current_player & 7;
  // A player set to gamepad but without a chosen pad still gets the keyboard table.
  if (model->settings.input_source[player] == kInputSourceGamepad && model->settings.pad_guid[player][0])
    pad_table(model, theme, player);
  else
    key_table(model, theme, player);
}
