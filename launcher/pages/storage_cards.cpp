// The memory-card, ROM-patch and save cards (see storage_cards.h).
#include "launcher/pages/storage_cards.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/file_helpers.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_storage.h"
#include "launcher/pages/main_bar.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/pickers.h"
#include "launcher/rom_patch.h"
#include "launcher/window/imgui_compat.h"
#include "launcher/window/textures.h"
#include "launcher/window/ui_kit.h"

namespace {

constexpr const char kEllipsis[] = "\xE2\x80\xA6";
constexpr float kSaveButtonWidth = 84.0f;
constexpr float kSaveValueColumn = 76.0f;

// Passing false measures the text after a "##" as well. A file name may contain one, and it is
// drawn in full. fit_text_end takes this function as its measure.
float text_width(const char* text) { return ImGui::CalcTextSize(text, nullptr, false).x; }

// Draws one square for each of the 15 blocks, bit 0 leftmost, filled with the accent colour when
// the bit is set.
void draw_block_strip(uint16_t mask, const UiTheme& t) {
  const float available = ImGui::GetContentRegionAvail().x;
  // 56 is the 14 gaps of 4 between 15 squares. A width of 206 gives (206 - 56) / 15 = 10. The
  // limits keep the side at 18 or less on wide pages, and at 1 or more where the result would be
  // zero or negative.
  float side = (available - 56.0f) / 15.0f;
  if (side > 18.0f) side = 18.0f;
  if (side < 1.0f) side = 1.0f;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (int i = 0; i < 15; ++i) {
    const ImVec2 a(p.x + float(i) * (side + 4.0f), p.y);
    const ImVec2 b(a.x + side, a.y + side);
    const bool used = (mask >> i) & 1u;
    draw->AddRectFilled(a, b, ImGui::GetColorU32(theme_colour(used ? t.accent : t.control_bg)), 3.0f);
    draw->AddRect(a, b, ImGui::GetColorU32(theme_colour(t.border)), 3.0f, 0, 1.0f);
  }
  // Draw-list shapes don't move the ImGui cursor, so an empty item of the same size reserves their
  // space.
  ImGui::Dummy(ImVec2(15.0f * side + 56.0f, side));
}

// Both branches submit exactly one item, because page_memory_cards reads the last item's rectangle
// to place the text beside it. Without a usable texture an empty item of about card proportions
// stands in; the height test also prevents a division by zero.
void draw_memcard_picture(const LauncherModel* model, float height) {
  const LauncherTexture& card = model->window.textures.memcard;
  if (card.id != 0 && card.height > 0) {
    const float width = float(card.width) * height / float(card.height);
    ImGui::Image(compat::texture_id(card.id), ImVec2(width, height));
  } else {
    ImGui::Dummy(ImVec2(height * 0.902439f, height));
  }
}

void draw_password_row(LauncherModel* m, const UiTheme& t) {
  // Entries 3 and 2 of the array serve as the label here, 3 first. Whether the row shows at all
  // depends on entries 0 and 1, tested in page_password_and_save.
  const char* label = m->offer.password_assist_paths[3]   ? m->offer.password_assist_paths[3]
                      : m->offer.password_assist_paths[2] ? m->offer.password_assist_paths[2]
                                                          : "Password";
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t.text_dim), "%s", label);
  ImGui::SameLine(0.0f, t.space_l);
  const float gap = t.space_s;
  PageUiState& ui = m->pages;
  if (!ui.password_editing) {
    if (m->password_text[0]) ImGui::TextUnformatted(m->password_text);
    else ImGui::TextColored(theme_colour(t.text_dim), "(Not set)");
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - kSaveButtonWidth);
    if (ImGui::Button("Edit", ImVec2(kSaveButtonWidth, kRowButtonHeight))) {
      // Editing works on a copy, so "Cancel" only has to leave edit mode and the shown password is
      // untouched.
      std::snprintf(ui.password_edit, sizeof ui.password_edit, "%s", m->password_text);
      ui.password_editing = 1;
    }
    return;
  }
  // What the label leaves, less two buttons and two gaps. The field may push the buttons out on a
  // narrow page rather than shrink below 80.
  const float field = ImGui::GetContentRegionAvail().x - 2.0f * kSaveButtonWidth - 2.0f * gap;
  ImGui::SetNextItemWidth(field > 80.0f ? field : 80.0f);
  ImGui::InputText("##pwedit", ui.password_edit, sizeof ui.password_edit);
  ImGui::SameLine(0.0f, gap);
  if (ImGui::Button("Save", ImVec2(kSaveButtonWidth, kRowButtonHeight))) {
    model_save_password(m, ui.password_edit);
    ui.password_editing = 0;
  }
  ImGui::SameLine(0.0f, gap);
  if (ImGui::Button("Cancel", ImVec2(kSaveButtonWidth, kRowButtonHeight))) ui.password_editing = 0;
}

void draw_clear_save_dialog(LauncherModel* m) {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  // False while the dialog is closed, and EndPopup may be called only after a true result, hence
  // the early return.
  if (!ImGui::BeginPopupModal(kClearSaveDialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // The window sizes itself to its content, so without a wrap position the sentence would stretch
  // it to one long line.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
  ImGui::Text("The game will start without a battery save. The current save is kept as %s.bak.",
              path_file_name(m->offer.save_path));
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ImGui::Button("Clear Save", ImVec2(140, 0))) {
    model_clear_save_file(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_save_row(LauncherModel* m, const UiTheme& t) {
  // Read from disk on each draw, so an imported or cleared save shows without any refresh call. A
  // file of 0 bytes counts as a save; only a negative size means there is none.
  const int64_t size = save_file_size(m->offer.save_path);
  const bool missing = size < 0;
  const float gap = t.space_s;
  const float row_x = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t.text_dim), "Save");
  ImGui::SameLine(row_x + kSaveValueColumn);
  if (missing) {
    ImGui::TextColored(theme_colour(t.text_dim), "no save yet");
  } else {
    std::string name = path_file_name(m->offer.save_path);
    if (name.size() > 127) name.resize(127);
    // Keeps the name clear of the two buttons, the gap between them and a margin of space_m. When
    // no room is left the name is not shortened, since a limit of zero or less can't be met.
    const float room = ImGui::GetContentRegionAvail().x - (gap + 2.0f * kSaveButtonWidth) - t.space_m;
    if (room > 0.0f) name = fit_text_end(name, room, text_width);
    ImGui::TextUnformatted(name.c_str());
  }
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 2.0f * kSaveButtonWidth - gap);
  if (ImGui::Button("Import", ImVec2(kSaveButtonWidth, kRowButtonHeight)))
    picker_request_open_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                             [m](const char* path) {
                               if (path) model_import_battery_save(m, path);
                             });
  ImGui::SameLine(0.0f, gap);
  ImGui::BeginDisabled(missing);
  if (ImGui::Button("Clear", ImVec2(kSaveButtonWidth, kRowButtonHeight)))
    ImGui::OpenPopup(kClearSaveDialog);
  ImGui::EndDisabled();
  // Called on every draw and in the same id scope as OpenPopup, which only marks the dialog as
  // open. It stays outside the disabled block above.
  draw_clear_save_dialog(m);
}

}  // namespace

// Shortens by dropping characters from the end until the text and the ellipsis fit. If each
// character and the ellipsis measure 1, "savegame" with a limit of 5 is tried at 7, 6 and 5
// characters and returned as "save" plus the ellipsis.
std::string fit_text_end(const std::string& text, float max_width,
                         const std::function<float(const char*)>& width) {
  if (width(text.c_str()) <= max_width) return text;
  for (size_t keep = text.size(); keep-- > 0;) {
    // Whole UTF-8 characters only.
    if (keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) continue;
    const std::string candidate = text.substr(0, keep) + kEllipsis;
    if (width(candidate.c_str()) <= max_width) return candidate;
  }
  // Reached when even the ellipsis alone is too wide. The result is then wider than the limit, so
  // callers can't rely on it fitting.
  return kEllipsis;
}

// Gives -1 for a null or empty path, a file that can't be opened and a failed seek; ftell reports
// its own failure as -1 too.
int64_t save_file_size(const char* path) {
  if (!path || !*path) return -1;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  int64_t size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  return size;
}

// Counts bits 0 to 14, the same ones draw_block_strip shows. Bit 15 is ignored, so 0x8003 gives 2.
int32_t memcard_used_blocks(uint16_t mask) {
  int32_t used = 0;
  for (int i = 0; i < 15; ++i) used += (mask >> i) & 1;
  return used;
}

// Uses the file name, cut to 39 bytes, which is also the most the 40-byte fallback buffer can
// hold. With no name, slot 0 reads "Memory Card 1".
std::string memcard_display_name(const char* path, int32_t slot) {
  const char* name = path ? path_file_name(path) : "";
  if (name && *name) return std::string(name).substr(0, 39);
  char text[40];
  std::snprintf(text, sizeof text, "%s %d", "Memory Card", slot + 1);
  return text;
}

void page_memory_cards(LauncherModel* model, const UiTheme* theme, int32_t slot) {
  // The slot indexes the per-slot settings below, so it must be checked before anything reads
  // them.
  if (!model || !theme || slot < 0 || slot > 1) return;
  const UiTheme& t = *theme;
  // Both cards use the same widget labels; the slot in the id stack keeps their buttons apart. A
  // return added further down would have to pop it first.
  ImGui::PushID(slot);
  const uint16_t mask = model_memcard_block_mask(model, slot);
  // Taken before the checkbox can toggle the slot. The push and the pop of the dimmed style both
  // test this copy; reading the setting again for the pop could leave the style stack unbalanced.
  const bool enabled = model->settings.memcard_enabled[slot] != 0;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  float height = 108.0f;
  if (model->pages.dash_save_stretch) {
    // 1.1081081 is the height-to-width ratio of the empty picture, so that picture would fill half
    // the width. At 300 wide the height is about 166, unless the page height less 110 is smaller.
    // The result is then held between 92 and 200, so 500 wide gives 200.
    const float by_width = avail.x * 0.5f * 1.1081081f;
    height = by_width < avail.y - 110.0f ? by_width : avail.y - 110.0f;
    height = height < 92.0f ? 92.0f : (height > 200.0f ? 200.0f : height);
  }
  const ImVec2 top = ImGui::GetCursorPos();
  draw_memcard_picture(model, height);
  // The item rectangle is in screen coordinates while SetCursorPos takes window ones, hence the
  // subtraction. It must be read before another item is submitted.
  const float picture_right = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
  // Saved now because the three texts beside the picture move the cursor; the block strip later
  // starts from this height.
  const float below_picture = ImGui::GetCursorPosY();

  ImGui::SetCursorPos(ImVec2(picture_right + 14.0f, top.y));
  bool ticked = enabled;
  if (ImGui::Checkbox("Enabled", &ticked)) model_toggle_memcard_slot(model, slot);
  ImGui::SetCursorPos(ImVec2(picture_right + 14.0f, top.y + ImGui::GetFrameHeight() + 10.0f));
  const std::string name = memcard_display_name(model->settings.memcard_path[slot], slot);
  ImGui::TextColored(theme_colour(enabled ? t.accent : t.text_dim), "%s", name.c_str());
  ImGui::SetCursorPos(ImVec2(picture_right + 14.0f,
                             top.y + ImGui::GetFrameHeight() + 10.0f + ImGui::GetFontSize() + 6.0f));
  ImGui::TextColored(theme_colour(t.text_dim), "%d / 15", memcard_used_blocks(mask));

  ImGui::SetCursorPos(ImVec2(top.x, below_picture + 14.0f));
  // Only dims what follows: Browse and New still work for a disabled card. The checkbox is drawn
  // earlier and keeps its full strength.
  if (!enabled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.4f);
  draw_block_strip(mask, t);
  // In the stretched layout the spacer takes the height left above the 32-high buttons, pushing
  // them towards the bottom, but never less than 16.
  const float rest = ImGui::GetContentRegionAvail().y - 32.0f;
  ImGui::Dummy(ImVec2(0, model->pages.dash_save_stretch ? (rest > 16.0f ? rest : 16.0f) : 16.0f));
  const float button = (ImGui::GetContentRegionAvail().x - t.space_s) / 2.0f;
  static const std::vector<std::string> kPatterns = {"*.mcd", "*.mcr", "*.mc"};
  if (ImGui::Button("Browse", ImVec2(button, 32)))
    picker_request_open_file(model, "Select memory card image", kPatterns,
                             "PS1 memory card (.mcd .mcr .mc)", [model, slot](const char* path) {
                               // The slot is captured by value, so the answer goes to the card
                               // whose button was pressed.
                               if (path) model_set_memcard_path(model, slot, path);
                             });
  ImGui::SameLine(0.0f, t.space_s);
  if (ImGui::Button("New", ImVec2(button, 32)))
    picker_request_save_file(model, "Create new memory card", kPatterns, "PS1 memory card (.mcd)",
                             [model, slot](const char* path) {
                               if (path) model_create_memcard(model, slot, path);
                             });
  if (!enabled) ImGui::PopStyleVar();
  ImGui::PopID();
}

void page_rom_patch(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme || !model->offer.rom_patch_option) return;
  const UiTheme& t = *theme;
  ImGui::BeginChild("##rom_patch", ImVec2(0, 170), true);
  ui_section_header("ROM PATCH");
  // The checkbox changes only this copy; a click then flips the setting through the model.
  bool enabled = model->settings.rom_patch_enabled != 0;
  if (ImGui::Checkbox("Enable ROM patch", &enabled)) model_toggle_rom_patch(model);
  // Places the two buttons (95 and 70 wide) and the gap of 8 so that they end at the right edge.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 95.0f - 70.0f - 8.0f);
  if (ImGui::Button("Browse...", ImVec2(95, 28)))
    picker_request_open_file(model, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                             [model](const char* path) {
                               if (path) model_set_rom_patch_path(model, path);
                             });
  ImGui::SameLine(0.0f, 8.0f);
  const bool has_path = model->settings.rom_patch_path[0] != '\0';
  ImGui::BeginDisabled(!has_path);
  if (ImGui::Button("Clear", ImVec2(70, 28))) model_clear_rom_patch(model);
  ImGui::EndDisabled();
  char fitted[384];
  // The path is shortened to one line here; the tooltip shows it in full.
  ui_fit_text(has_path ? model->settings.rom_patch_path : "No patch selected",
              ImGui::GetContentRegionAvail().x, fitted, sizeof fitted);
  ImGui::TextColored(theme_colour(t.text_dim), "%s", fitted);
  if (has_path) row_tooltip(model->settings.rom_patch_path);
  if (model->offer.rom_patch_text && model->offer.rom_patch_text[0])
    ImGui::TextWrapped("%s", model->offer.rom_patch_text);
  if (model->rom_patch_status[0]) ImGui::TextColored(theme_colour(t.accent), "%s", model->rom_patch_status);
  // ImGui requires EndChild whatever BeginChild returned, so no return may be added between them.
  ImGui::EndChild();
}

void page_password_and_save(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme) return;
  const UiTheme& t = *theme;
  // Either of the first two entries is enough to show the password row. A null save path leaves
  // out the save row, and the spacer is drawn only between two visible rows.
  const bool password =
      model->offer.password_assist_paths[0] || model->offer.password_assist_paths[1];
  if (password) {
    draw_password_row(model, t);
    if (!model->offer.save_path) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (model->offer.save_path) draw_save_row(model, t);
}
