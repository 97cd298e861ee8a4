// The check before the session: the BIOS and the ROM the player must supply are found
// (command line, remembered path, default names) and verified, and the start stops with a
// plain message and exit code 1 when one is missing or wrong. On success the checked paths
// and the expected ROM digest are appended to the arguments, so the session uses exactly
// the files that passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/run_options.h"

namespace velmora {

inline constexpr uint64_t kGameRomSize = 8u * 1024 * 1024;
inline constexpr uint32_t kGameCodeOffset = 0xAC;
inline constexpr const char kGameCode[] = "KW7E";

// True when the start must stop; the message (one line, "[lmt] " tag, no line end) goes to
// *message. False when the check passed (arguments appended) or was skipped by --help/-h.
// expected_bios_sha1 is the retail BIOS digest (40 lower-case hex digits).
bool preflight_check(std::vector<std::string>& args, const RunOptions& options,
                     const std::string& expected_bios_sha1, std::string* message);

// As above, with the message printed on standard error.
bool preflight_bios_and_rom(std::vector<std::string>& args, const RunOptions& options,
                            const std::string& expected_bios_sha1);
// With the retail BIOS digest of this build.
bool preflight_bios_and_rom(std::vector<std::string>& args, const RunOptions& options);

}  // namespace velmora
