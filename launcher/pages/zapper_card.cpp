// The light-gun card (see zapper_card.h).
#include "launcher/pages/zapper_card.h"

#include "imgui.h"
#include "launcher/bindings/bind_store.h"
#include "launcher/bindings/nes_bindings.h"
#include "launcher/launcher_model.h"
#include "launcher/pages/setting_rows.h"
#include "launcher/window/theme.h"

// Draws the light-gun settings when the host offers them and nothing otherwise. Both switches are
// fetched through nes_bindings_zapper_get on each call, so no copy is kept between calls.
void page_zapper_card(LauncherModel* model, const UiTheme* theme) {
  if (!model || !theme || !model->offer.zapper_option) return;
  ImGui::TextColored(theme_colour(theme->accent), "ZAPPER (LIGHT GUN)");
  ImGui::Spacing();
  ImGui::TextColored(theme_colour(theme->text_dim),
                     "The mouse is the Zapper: move to aim, left-click to fire.");
  ImGui::Dummy(ImVec2(0, 4));
  int32_t mouse = 1, crosshair = 1;
  nes_bindings_zapper_get(&model->bindings.nes, bind_binding_file(model).c_str(), &mouse,
                          &crosshair);
  // Checkbox flips only this local copy; a click takes effect through the model's toggle, and the
  // next call fetches the value again.
  bool mouse_on = mouse != 0;
  bool crosshair_on = crosshair != 0;
  if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse_on)) model_toggle_zapper_mouse(model);
  if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair_on))
    model_toggle_zapper_crosshair(model);
}
