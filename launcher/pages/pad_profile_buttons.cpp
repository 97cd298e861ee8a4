// The controller page's gamepad profile buttons (see pad_profile_buttons.h).
#include "launcher/pages/pad_profile_buttons.h"


#include "common/text.h"
#include "imgui.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/pad_devices.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/console_profiles.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/theme.h"

namespace {

// Draws the row that saves, renames or deletes a gamepad's profile, and routes each action to the
// binding store of the current console family. The family picks a table of labels and options, and
// a table without a Rename label means no row at all. Each frame the page entry checks visibility,
// draws the buttons, then draws the rename dialog, whose text lives in the model's page state.
// Player numbers are zero-based here and become one-based when passed to the binding calls. The
// save, forget and rename actions do not check the model, so callers must.
constexpr float kDeleteWidth = 130.0f;
constexpr double kSavedSeconds = 2.5;
constexpr const char* kSaveTip =
    "Store this controller's mapping, name and deadzone so it comes back next time it is "
    "selected";

// Shows nothing for a null text, which lets a console leave a tip out, as the PSX table does for
// Delete.
void tip(bool enabled, const char* text) {
  if (enabled && text && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// On the line of the last item when a button of that width still fits before the right
// edge, else on the next line (a narrow window).
void same_line_if_fits(float width, float right) {
  // Screen coordinates, like the right edge passed in. With the last item ending at 300 and a
  // spacing of 8, a 130-wide button ends at 438 and stays on the line only if right is at least
  // 438.
  const float after = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
  if (after + width <= right) ImGui::SameLine();
}

// Matches the width ImGui gives an auto-sized button, so the fit test can run before the button is
// drawn.
float button_width(const char* label) {
  return ImGui::CalcTextSize(label).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

}  // namespace

PadProfileButtons pad_profile_buttons_for(ConsoleFamily family) {
  // Families not listed keep this zeroed value; its null rename is what pad_profile_buttons_shown
  // tests. The lists below are positional, so their order must follow the struct's fields.
  PadProfileButtons b{};
  if (family == ConsoleFamily::kSnes) {
    b = {"Save Profile", kSaveTip, "Rename", "Delete Profile",
         "Forget this controller's saved profile. The mapping in use is not changed.",
         "Rename Controller", "Display name for this controller:", "##snes_rename_pad", false,
         false};
  } else if (family == ConsoleFamily::kN64) {
    b = {"Save Profile", kSaveTip, "Rename Gamepad", "Delete Gamepad",
         "Forget this controller's saved mapping, name and deadzone.", "Rename Gamepad",
         "Display name for this gamepad:", "##n64_rename_pad", false, true};
  } else if (family == ConsoleFamily::kPsx) {
    b = {nullptr, nullptr, "Rename Gamepad", "Delete Gamepad", nullptr, "Rename Gamepad",
         "Display name for this gamepad:", "##rename_pad", true, false};
  }
  return b;
}

// The range test comes first because it guards the two array reads. A gamepad source with an empty
// GUID still counts as disabled, as no controller is selected.
bool pad_profile_buttons_enabled(const LauncherModel* model, int32_t player) {
  return model && player >= 0 && player < 8 &&
         model->settings.input_source[player] == kInputSourceGamepad &&
         model->settings.pad_guid[player][0];
}

// With the right edge at 800 and a width of 130 the button starts at 670. If the cursor is already
// at 700 it starts there instead, so it does not cover what precedes it, unless the console always
// wants the edge.
float pad_profile_delete_x(const PadProfileButtons& b, float cursor_x, float right_edge,
                           float width) {
  const float at = right_edge - width;
  return (b.remove_at_edge_always || at > cursor_x) ? at : cursor_x;
}

bool pad_profile_buttons_shown(const LauncherModel* model, int32_t player) {
  if (!model || player < 0 || player > 7) return false;
  const ConsoleFamily family = console_family(model->profile);
  if (!pad_profile_buttons_for(family).rename) return false;
  return family != ConsoleFamily::kSnes || player <= 1;  // its controller sections hold two
}

float pad_profile_delete_width(float label_width) {
  return label_width > kDeleteWidth ? label_width : kDeleteWidth;
}

// Families other than N64 and SNES do nothing here. The time must come from the ImGui clock, since
// the page compares the deadline with it: a save at 10.0 shows its message until 12.5.
void pad_profile_save(LauncherModel* model, int32_t player, double now) {
  const ConsoleFamily family = console_family(model->profile);
  if (family == ConsoleFamily::kN64) {
    bind_n64_pad_save(model, player + 1);
    model->pages.n64_pad_saved_until = now + kSavedSeconds;
  } else if (family == ConsoleFamily::kSnes) {
    snes_controller_save(model, player + 1);
  }
}

// Unlike saving, every family other than N64 and SNES falls through to the disc bindings.
void pad_profile_forget(LauncherModel* model, int32_t player) {
  const ConsoleFamily family = console_family(model->profile);
  if (family == ConsoleFamily::kN64) bind_n64_pad_forget(model, player + 1);
  else if (family == ConsoleFamily::kSnes) snes_controller_forget(model, player + 1);
  else bind_disc_pad_forget(model, player + 1);
}

void pad_profile_rename(LauncherModel* model, int32_t player, const char* name) {
  const ConsoleFamily family = console_family(model->profile);
  if (family == ConsoleFamily::kN64) bind_n64_pad_rename(model, player + 1, name);
  else if (family == ConsoleFamily::kSnes) snes_controller_rename(model, player + 1, name);
  else bind_disc_pad_rename(model, player + 1, name);
}

namespace {

// Save (when the console has one), Rename and Delete on the current line, each on the next
// line where it would not fit; true when Rename was pressed.
bool profile_buttons_row(LauncherModel* model, int32_t player, const PadProfileButtons& b,
                         bool enabled) {
  // Disabled buttons never report a press, so this is what keeps the actions from running without
  // a selected gamepad.
  ImGui::BeginDisabled(!enabled);
  // The content region is relative to the window, so the window position is added to match the
  // screen coordinates of the item rectangles.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (b.save) {
    same_line_if_fits(button_width(b.save), right);
    if (ImGui::Button(b.save)) pad_profile_save(model, player, ImGui::GetTime());
    tip(enabled, b.save_tip);
  }
  same_line_if_fits(button_width(b.rename), right);
  const bool rename = ImGui::Button(b.rename);
  // 130 wide, or its label's width where the font makes that wider: never clipped.
  const float width = pad_profile_delete_width(button_width(b.remove));
  same_line_if_fits(width, right);
  // Read after the wrap decision above, because that decides which line the cursor is on.
  const float x = pad_profile_delete_x(b, ImGui::GetCursorScreenPos().x, right, width);
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
  if (ImGui::Button(b.remove, ImVec2(width, 0.0f))) pad_profile_forget(model, player);
  tip(enabled, b.remove_tip);
  ImGui::EndDisabled();
  return rename;
}

// The rename dialog: OK (or Enter) with a name renames the pad.
void rename_dialog(LauncherModel* model, int32_t player, const PadProfileButtons& b) {
  PageUiState& ui = model->pages;
  const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
  // Centres the dialog only as it appears, so the user can move it afterwards.
  ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(b.dialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(b.prompt);
  ImGui::SetNextItemWidth(320.0f);
  const bool enter = ImGui::InputText(b.field_id, ui.pad_rename, sizeof ui.pad_rename,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  ImGui::BeginDisabled(!ui.pad_rename[0]);
  const bool ok = ImGui::Button("OK", ImVec2(120.0f, 0.0f));
  ImGui::EndDisabled();
  // The name is tested again because Enter in the field bypasses the disabled OK button.
  if ((ok || enter) && ui.pad_rename[0]) {
    pad_profile_rename(model, player, ui.pad_rename);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

void page_pad_profile_buttons(LauncherModel* model, int32_t player, const UiTheme* theme) {
  if (!theme || !pad_profile_buttons_shown(model, player)) return;
  const PadProfileButtons b = pad_profile_buttons_for(console_family(model->profile));
  PageUiState& ui = model->pages;
  ImGui::PushID("pad_profile");
  const bool open_rename =
      profile_buttons_row(model, player, b, pad_profile_buttons_enabled(model, player));
  // Fills the field with the current name only in the frame Rename is pressed; doing it every
  // frame would overwrite the typing. The visibility check has already bounded the player index.
  if (open_rename) common::copy_text(ui.pad_rename, sizeof ui.pad_rename, model->pad_name[player]);
  if (b.shows_saved && ImGui::GetTime() < ui.n64_pad_saved_until)
    ImGui::TextColored(theme_colour(theme->link), "Input Profile Saved!");
  // Popup ids depend on the ID stack, so opening and drawing the dialog both happen inside the
  // same PushID scope.
  if (open_rename) ImGui::OpenPopup(b.dialog);
  rename_dialog(model, player, b);
  ImGui::PopID();
}
