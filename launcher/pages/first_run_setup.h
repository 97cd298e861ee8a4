// First-run setup of a host that builds the game on the player's machine: a modal window
// that walks through the build tools, the BIOS dump and the game image (and optionally
// preparing the disc), and the "Setup progress" overlay that replaces it while a background
// job runs. Nothing shows unless the descriptor's build block is set. The launcher itself
// runs and downloads nothing here: the host's job callbacks do the work (a toolchain
// callback must verify a pinned digest before it unpacks or runs a download).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct LauncherModel;
struct UiTheme;

// The message as the overlay shows it: whole when `fits` accepts it, else the longest
// prefix (never inside a UTF-8 sequence) that fits followed by "…".
std::string setup_fit_message(const std::string& text,
                              const std::function<bool(const std::string&)>& fits);

void page_first_run_setup(LauncherModel* model, const UiTheme* theme);
void page_busy_overlay(LauncherModel* model, const UiTheme* theme);
void page_setup_discs(LauncherModel* model, const UiTheme* theme, const char* const* patterns,
                      int32_t pattern_count, const char* description, const char* help);
