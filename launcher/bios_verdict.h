// The BIOS verdict: the launcher does not judge a BIOS file itself; it hands the path to the
// host's check (the descriptor's bios_verify) and keeps the verdict. Below the switch dialogs
// and the jobs, which both work it out again.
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
