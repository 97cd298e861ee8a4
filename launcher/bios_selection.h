// BIOS selection and status: the launcher does not judge a BIOS file itself; it hands the
// path to the host's check (the descriptor's bios_verify) and keeps the verdict for the
// pages, the Play button and the dialogs. An empty path means the console's built-in open
// BIOS where it has one. For hosts that build the game, a BIOS the current build lacks
// offers a rebuild, and a failed rebuild puts the previous BIOS back.
#pragma once

struct LauncherModel;

// Works the verdict out again from settings.bios_path.
void model_check_bios(LauncherModel* model);
// The player chose a BIOS file (absolute; empty: the open BIOS). A file that fails the
// check never replaces the chosen one; only bios_message shows why. A path that differs
// in any byte, letter case included, is checked anew.
void model_set_bios_path(LauncherModel* model, const char* path);
// Stores a BIOS path without asking (absolute), checks it and saves the remembered paths.
void model_apply_bios_path(LauncherModel* model, const char* path);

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
