// Binding persistence per console: the layer between the launcher's pages and the binding
// files. At window start it picks the console's store and loads it, keeps the label texts the
// pages show, stores captured keys and pad inputs and resets a player. Players are 1-based
// here (1..8); rows are display rows. The Game Boy Advance, SUPER NINTENDO and every other
// profile without a file of its own use the Game Boy Advance game's keybinds.ini
// (gba_bindings); the disc console, N64, NES, Genesis and Game Boy profiles have their own
// files (psx_bindings, n64_bindings, nes_bindings, genesis_bindings, gb_bindings) and the
// disc console and N64 their gamepad store (psx_n64_pads, input.ini beside the binding
// file). UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/bindings/bind_paths.h"

struct LauncherModel;

// Remembers both paths (the host's texts; empty: "config.ini" beside the program, and
// keybinds.ini beside the program), loads the console's store, refreshes every label and
// reads the hotkeys.
void bind_load_for_console(LauncherModel* model, const char* config_path,
                           const char* binding_path);
// The generic profiles' row count (10 for "gba", 12 otherwise); 0 for a profile with a store
// of its own.
int32_t bind_generic_rows(const LauncherModel* model);
// The generic action (kGbaActions row) of a display row; -1 outside the profile's rows.
int32_t bind_generic_action(const LauncherModel* model, int32_t row);

void bind_refresh_labels(LauncherModel* model, int32_t player);
void bind_refresh_all_labels(LauncherModel* model);
// "(unbound)" for 0 and for codes SDL has no name for, "Mouse1".."Mouse5" for 513..517,
// else SDL's scancode name.
std::string bind_key_name(int32_t code);
// Whether the console's binding file can hold the key as written, so the game reads back the
// key the launcher shows (keybinds.ini cannot hold "#" or "Keypad #"; no file holds a code
// without a name unless it stores numbers). Capture waits for another key when not.
bool bind_key_storable(const LauncherModel* model, int32_t code);
void bind_save_key(LauncherModel* model, int32_t player, int32_t row, int32_t code);
void bind_save_key_slot(LauncherModel* model, int32_t player, int32_t row, int32_t slot,
                        int32_t code);
// kind 0 unbinds, 1 a controller button, 2 an axis with direction +1 or -1.
void bind_save_pad_capture(LauncherModel* model, int32_t player, int32_t row, int32_t kind,
                           int32_t code, int32_t direction);
void bind_pad_capture_label(int32_t kind, int32_t code, int32_t direction, char* buffer,
                            size_t capacity);
void bind_reset_player(LauncherModel* model, int32_t player);
// N64: a key (kind 1) or gamepad input (n64_bindings kinds) into the keyboard or gamepad device.
void bind_save_n64_key(LauncherModel* model, int32_t player, int32_t row, int32_t slot,
                       int32_t kind, int32_t value);
// NES: the twelve 3D-camera keys (pad_map_labels).
void bind_save_camera_key(LauncherModel* model, int32_t row, int32_t code);
void bind_refresh_camera_labels(LauncherModel* model);
void bind_reset_camera_keys(LauncherModel* model);
// Disc console: "Save Profile" of the keyboard table writes the keyboard file.
void bind_save_disc_keyboard(LauncherModel* model, int32_t player);
bool model_profile_is_gb_family(const LauncherModel* model);
// The console store's file: the host's binding path, else the store's own name beside the
// program.
std::string bind_binding_file(const LauncherModel* model);
// The light-gun switches (only with the descriptor's zapper option): flip one and write both
// into the binding file's [zapper] section.
void model_toggle_zapper_mouse(LauncherModel* model);
void model_toggle_zapper_crosshair(LauncherModel* model);
// input.ini beside the binding file of the disc-console and N64 profiles.
std::string bind_disc_pad_store_path(const LauncherModel* model);
std::string bind_n64_pad_store_path(const LauncherModel* model);

// Gamepad binding codes as labels: SDL's controller button names with back, the stick
// clicks and the shoulders renamed ("select", "l3", "r3", "l1", "r1"); "button" without one.
std::string bind_pad_button_name(int32_t button);
// <= 0 "(unbound)"; 1..99 button code - 1; 100..999 axis (code - 100) / 2 with '+' for odd
// codes, '-' for even; 1000 and above the buttons of the mask (code - 1000) joined by " + ".
void bind_pad_input_label(int32_t code, char* buffer, size_t capacity);
