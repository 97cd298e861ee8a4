// Play readiness and launcher-wide choices: whether Play and the first-run setup's
// "Continue" are possible, whether online play is ready, restoring the defaults block,
// skipping the launcher next time, switching the view, and handing the settings back to
// the host when the launcher closes.
#pragma once

#include <cstdint>

#include "launcher/launcher_records.h"

struct LauncherModel;

bool model_can_play(const LauncherModel* model);
bool model_setup_can_continue(const LauncherModel* model);
void model_setup_finish(LauncherModel* model);
bool model_netplay_ready(const LauncherModel* model);

bool model_has_defaults(const LauncherModel* model);
void model_open_restore_defaults(LauncherModel* model);
void model_close_restore_defaults(LauncherModel* model);
// Copies the defaults block over the settings but keeps the player's selection (BIOS,
// patch, memory cards, paks, selected disc), as the dialog promises, and checks the BIOS
// again.
void model_restore_defaults(LauncherModel* model);

void model_toggle_skip_launcher(LauncherModel* model);
void model_confirm_skip_launcher(LauncherModel* model);
void model_close_skip_launcher(LauncherModel* model);

void model_set_view(LauncherModel* model, int32_t view);

// Copies the settings back over the host's block (when given) and remembers the ROM.
void model_store_settings(LauncherModel* model, LauncherSettings* out);

// The rewind and run-ahead values a settings block may hold.
void settings_sanitise_rewind(LauncherSettings* settings);
