// This game's launch options: the record that describes the game to the session and the
// shell (title, expected digests, view, feature defaults, launcher offers), and the digests
// the shell checks the player's dumps against.
#pragma once

#include <cstdint>
#include <string>

#include "session/run_options.h"

namespace velmora {

inline constexpr const char kGameTitle[] = "Morvessa: Lumetide";

// The digests the shell compares against: the build's identity constants, or a test's.
struct ShellIdentity {
  std::string retail_bios_sha1;  // 40 lower-case hex digits
  std::string game_rom_sha1;     // empty when unknown
  uint32_t game_rom_crc32 = 0;   // 0 when unknown
};
ShellIdentity shell_builtin_identity();

// This game's launch options. rom_sha1 must outlive the result (null: unknown).
RunOptions game_run_options(const char* rom_sha1, uint32_t rom_crc32);

}  // namespace velmora
