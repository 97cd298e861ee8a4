// The online pages' network choices (lobby-server URL, advertised address, host port) in
// "saves/netplay/network settings" under the executable's folder, and the local address
// list from the host's back-end. Passwords are never part of this file.
#pragma once

#include <string>

struct LauncherModel;

// "<executable folder>/saves/netplay/network settings".
std::string netplay_settings_path();
// Reads the file (a missing one changes nothing), then hands a non-empty URL to the
// back-end.
void netplay_settings_load(LauncherModel* model);
// Creates saves/netplay and writes the file through the crash-safe write; false when it
// could not be written.
bool netplay_settings_save(const LauncherModel* model);
// Rebuilds the local address list and chooses the advertised address.
void netplay_local_address(LauncherModel* model);
// Copies the back-end's URL into the edit field and opens the Network Settings dialog.
void netplay_open_network_settings(LauncherModel* model);
