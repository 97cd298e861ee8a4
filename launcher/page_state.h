// What the launcher's pages keep from one frame to the next: edit buffers, the deadlines of
// "saved" notes and timers, the Auto Map sequence and the layout hints one page hands the
// sections it draws. One plain record, held by the model as LauncherModel::pages and zeroed
// with it, so every launcher run (and every test's model) starts from rest: zero is each
// field's resting value. Times are seconds on the clock the page reads (Dear ImGui's, or the
// online pages' UI clock). No Dear ImGui types: the model's library does not see the window.
#pragma once

#include <cstdint>

// The mod options' integer editors remembered at once; past that the least recently drawn
// one is taken back from the host's value when it is drawn again.
inline constexpr int32_t kModIntegerEdits = 32;
// Text editors with a buffer at once: one is edited at a time, and leaving one for another
// holds two for a frame.
inline constexpr int32_t kModTextEdits = 4;

// One integer editor by widget id: the number being edited and the value text it was
// taken from (the edit holds until the host's value changes).
struct ModIntegerEdit {
  uint32_t id;        // 0: a free slot
  uint32_t last_use;  // PageUiState::mod_edit_uses when last drawn
  int64_t value;
  char text[256];
};

// One text editor's buffer while it is being edited.
struct ModTextEdit {
  uint32_t id;  // 0: a free slot
  char buffer[128];
};

// One location row of the solar page while it is being edited.
struct LocationEdit {
  uint8_t editing;
  char buffer[16];
};

// Seconds since the UI started; tests hand the online pages their own.
using PageUiClock = double (*)();

struct PageUiState {
  // ---- Binding tables and pad profiles --------------------------------------------------
  uint8_t auto_map_running;  // the Auto Map sequence: its next step and player
  int32_t auto_map_next;
  int32_t auto_map_player;
  uint32_t escapes_seen;  // the capture handler's Escape count the table last saw
  double disc_pad_saved_until;  // "saved" notes, shown until then (Dear ImGui time)
  double disc_keys_saved_until;
  double n64_pad_saved_until;
  char pad_rename[64];  // the rename dialog's name

  // ---- Layout hints, set each frame by the page that arranges the sections -------------
  uint8_t dash_game_fills;
  uint8_t dash_save_stretch;
  uint8_t settings_two_columns;

  // ---- Mods page: the failure region's content height and the heights last frame ------
  float mods_failure_content;
  float mods_failure_region;
  float mods_list_room;
  uint8_t mods_list_measured;
  uint32_t mod_edit_uses;
  ModIntegerEdit mod_integer_edits[kModIntegerEdits];
  ModTextEdit mod_text_edits[kModTextEdits];

  // ---- Online pages (times on the UI clock) ----------------------------------------------
  PageUiClock ui_clock;         // null: Dear ImGui's time
  double saved_check_start;     // mode page: the saved sign-in check began (0: not running)
  double discord_wait_start;    // sign-in page
  uint8_t lobby_settings_read;  // the lobby browser read the match settings once
  double decline_swaps_until;   // "Keep my seat" declines seat requests until then
  char swap_asker[64];          // the seat request on screen
  int32_t swap_asker_slot;
  char moderation_note[160];  // the last moderation change the file could not take

  // ---- Settings pages --------------------------------------------------------------------
  LocationEdit solar_zip;
  LocationEdit solar_country;
  uint8_t password_editing;
  char password_edit[128];
};
