// BIOS selection: the verdict (bios_verdict.h) kept for the pages, the Play button and the
// dialogs. An empty path means the console's built-in open BIOS where it has one. For hosts
// that build the game, a BIOS the current build lacks offers a rebuild, and a failed rebuild
// puts the previous BIOS back.
#pragma once

#include "launcher/bios_verdict.h"

struct LauncherModel;

void model_switch_bios_and_rebuild(LauncherModel* model);
void model_cancel_bios_switch(LauncherModel* model);
void model_open_bios_not_ready(LauncherModel* model);
void model_close_bios_not_ready(LauncherModel* model);
void model_rebuild_from_bios_dialog(LauncherModel* model);
void model_use_openbios_from_dialog(LauncherModel* model);
bool model_play_needs_bios_prompt(const LauncherModel* model);
bool model_bios_needs_rebuild(const LauncherModel* model);
// Why "Generate & rebuild" cannot run for a BIOS that needs a rebuild; null when it can.
const char* model_rebuild_blocked_reason(const LauncherModel* model);
void model_generate_and_rebuild(LauncherModel* model);
