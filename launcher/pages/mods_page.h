// View 4, the Mods page: the ROM patch card when the game offers patching and, for a host
// that hands the launcher a mod table, the mod manager over that table (a banner for
// packages that failed to load, the Features view and the Installed packages view), with
// the pieces both views share: the install button, the author line, links, option rows
// and the integer and text editors. Everything the manager shows is fetched from the host
// during the frame and dropped at its end. It never opens a link that is not an http or
// https address, and opens those only through the desktop opener (no shell).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "launcher/mods/mod_ops.h"
#include "launcher/pages/mods_option_rules.h"
#include "launcher/window/theme.h"

struct LauncherModel;

void mods_page(LauncherModel* model, const UiTheme* theme);
void mods_packages_view(LauncherModel* model, const UiTheme* theme);
void mods_features_view(LauncherModel* model, const UiTheme* theme);

// Whether the table has the five feature slots the Features view needs.
bool mods_has_feature_slots(const ModOps* ops);

// Room of the two lists. With the ROM-patch card and the load-failure banner above them the
// lists would be left a sliver: the failures then scroll in their own region, at least
// kModsFailureMinHeight high, so the lists keep kModsListMinHeight where the window has it,
// and the lists never fall below that height (the page scrolls instead).
inline constexpr float kModsListMinHeight = 200.0f;
inline constexpr float kModsFailureMinHeight = 56.0f;
// The failures' region: all they want when it leaves the lists their minimum of `shared`
// (the height the failures and the lists split), else what does, never below the minimum.
float mods_failure_list_height(float wanted, float shared);
// The lists' height from the height left for them (noted in model->pages for the failure
// region of the next frame).
float mods_list_height(LauncherModel* model, float available);

// "Install <extension>": an open-file request for one package, installed on completion.
void mods_install_button(LauncherModel* model);
// "by: " and the author text, its link names drawn as links.
void mods_author_line(const char* author, const ModAuthorLink* links, int32_t link_count,
                      const UiTheme* theme);
// A label that opens url when clicked (http and https only, the URL shown on hover);
// anything else is drawn as plain text and never opened.
void mods_link(const char* label, const char* url, const UiTheme* theme);

// The editors, their edit state in model->pages: true when a new value was written to out.
bool mods_option_integer(LauncherModel* model, const ModOption* option, char* out,
                         size_t capacity);
bool mods_option_text(LauncherModel* model, const ModOption* option, char* out,
                      size_t capacity);
// One option row under the option's id scope; choices come from fetch_choice. True with
// the new value in out (never for a disabled row).
bool mods_option_row(LauncherModel* model, const ModOption* option,
                     const ModsChoiceFetch& fetch_choice, bool disabled, char* out,
                     size_t capacity);
// The group heading rule: draws a heading when the option's group differs from current
// (then current becomes it). empty_name: the heading of the empty group.
void mods_group_heading(const char* group, char* current, size_t capacity, const char* empty_name,
                        const UiTheme* theme);

// Pieces of the Features view's details.
void mods_validation_panel(LauncherModel* model, const UiTheme* theme, ModFeature* feature);
void mods_feature_option_row(LauncherModel* model, ModFeature* feature, ModOption* option);
