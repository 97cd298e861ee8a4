// Handing a prepared session over to a session host (the launch options' `session_host` with
// its takeover flag on): after the BIOS and ROM passed their checks the host, not this
// session, runs the game. The host is accepted only for this build's own ROM and the retail
// BIOS; the record it receives points into the session, which outlives the host's call.
// Nothing here builds the console, attaches the runtime or loads the battery save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gba/bios_image.h"
#include "session/config/game_config.h"
#include "session/config/save_type.h"
#include "session/run_options.h"

namespace velmora {

struct SessionState;

// What the host receives, in this order. Paths are std::filesystem paths: the platform's
// wide form is their wstring().
struct HostedSession {
  const gba::BiosImage* bios = nullptr;
  const std::vector<uint8_t>* rom = nullptr;  // the ROM bytes, with their size
  std::string expected_rom_sha1;               // the launch options' digest text
  std::string title;                           // the launch options' title, or "GBA"
  std::string screen;                          // GameConfig screen
  SaveConfig save;                             // type, size and where the choice came from
  std::filesystem::path save_path;             // the battery save (not loaded)
  std::filesystem::path program_folder;        // absolute
  std::filesystem::path rom_path;
  std::filesystem::path bios_path;
  int32_t scale = 0;
  int32_t fullscreen = 0;
  int32_t volume = 0;
  int32_t frame_limit = 0;  // 0: none
  uint8_t linear_filter = 0;
  uint8_t sharp_filter = 0;
  uint8_t show_fps_in_title = 0;
  uint8_t affine_filter = 0;
};

// A session host is set and asks to take the session over.
bool session_takeover_mode(const RunOptions& options);

// The host's conditions: an entry to call, the launch options' digest equal to the ROM's
// (letter case aside), the retail BIOS, and a frame limit of at least 1 when one is set.
// False with the failure text.
bool session_host_accepts(const RunOptions& options, const GameConfig& cfg, const std::string& rom_sha1,
                          const std::string& bios_sha1, std::string* error);

// Checks, resolves the save configuration and path, fills the record and calls the host.
// The host's result, or 1 after printing "[velmora:netplay] <text>".
int session_host_handoff(SessionState& s, const RunOptions& options);

// Tests only: the digest the BIOS must have instead of the build's retail one (null: the
// build's). The retail dump is not available to the tests.
void session_host_set_retail_bios_sha1_for_tests(const char* sha1);

}  // namespace velmora
