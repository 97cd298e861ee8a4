/*
 * Checks that a session host may run this ROM and BIOS, then fills one record from the
 * configuration, launch options and session and calls the host with it. The acceptance test must
 * come first, because filling the record relies on the pointers it checked. The save type is
 * resolved before the save path, which depends on it.
 */
#include "session/session_host_handoff.h"

#include <cstdio>
#include <system_error>

#include "common/env.h"
#include "common/text.h"
#include "gba/rom_header.h"
#include "session/config/cli.h"
#include "session/session_state.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Holds the caller's pointer, not a copy, so the text must stay alive as long as it is set.
const char* g_test_retail_bios_sha1 = nullptr;

const char* required_bios_sha1() { return g_test_retail_bios_sha1 ? g_test_retail_bios_sha1 : retail_bios_sha1(); }

int fail(const std::string& text) {
  std::fprintf(stderr, "[velmora:netplay] %s\n", text.c_str());
  return 1;
}

// The folder of the program path made absolute; the working folder when there is no path.
fs::path program_folder(const std::string& program_path) {
  // The error_code overloads report failure here instead of throwing.
  std::error_code ec;
  if (program_path.empty()) {
    fs::path here = fs::current_path(ec);
    return ec ? fs::path(".") : here;
  }
  fs::path absolute = fs::absolute(program_path, ec);
  if (ec) absolute = program_path;
  return absolute.parent_path();
}

// The battery-save path a session with this chip would use: the configured one, else the ROM
// path with ".sav"; a type without a chip keeps what was configured.
std::string battery_save_path(const GameConfig& cfg, uint32_t save_type) {
  // The range test counts every type value from SRAM through EEPROM as a chip.
  const bool has_chip = save_type >= gba::kSaveTypeSram && save_type <= gba::kSaveTypeEeprom;
  if (!has_chip || !cfg.save_path.empty())
    return cfg.save_path;
  // The last extension is replaced, not added to: "roms/game.gba" gives "roms/game.sav".
  return fs::path(cfg.rom_path).replace_extension(".sav").string();
}

}  // namespace

bool session_takeover_mode(const RunOptions& options) {
  return options.session_host && options.session_host->takeover != 0;
}

bool session_host_accepts(const RunOptions& options, const GameConfig& cfg, const std::string& rom_sha1,
                          const std::string& bios_sha1, std::string* error) {
  // The order matters: each pointer is tested before it is used, and an empty expected digest is
  // refused before any comparison.
  const bool identity_ok = options.session_host && options.session_host->run_session &&
                           options.expected_rom_sha1 && options.expected_rom_sha1[0] &&
                           common::ascii_iequals(std::string_view(options.expected_rom_sha1), rom_sha1) &&
                           common::ascii_iequals(bios_sha1, required_bios_sha1());
  if (!identity_ok) {
    *error = "netplay requires this build's original ROM and retail BIOS";
    return false;
  }
  // A frame count of 0 is refused when set, which leaves 0 free to mean no limit in the host's
  // record.
  if (cfg.frames_set && cfg.frames < 1) {
    *error = "invalid netplay frame limit";
    return false;
  }
  return true;
}

int session_host_handoff(SessionState& s, const RunOptions& options) {
  const GameConfig& cfg = s.cfg;
  std::string error;
  if (!session_host_accepts(options, cfg, s.rom_sha1, s.bios->sha1, &error)) return fail(error);
  HostedSession hosted;
  if (!resolve_save_config(s.header.save_type, cfg.save_type, cfg.save_size, common::env_get("VELMORA_SAVE_TYPE"),
                           &hosted.save, &error))
    return fail(error);
  // The BIOS and ROM are passed as pointers into the session, not copied, so both must stay in
  // place during the call.
  hosted.bios = s.bios.get();
  hosted.rom = &s.rom;
  hosted.expected_rom_sha1 = options.expected_rom_sha1;
  hosted.title = options.title && options.title[0] ? options.title : "GBA";
  hosted.screen = cfg.screen;
  hosted.save_path = battery_save_path(cfg, hosted.save.type);
  hosted.program_folder = program_folder(s.program_path);
  hosted.rom_path = cfg.rom_path;
  hosted.bios_path = cfg.bios_path;
  hosted.scale = cfg.scale;
  hosted.fullscreen = cfg.fullscreen;
  hosted.volume = cfg.volume;
  hosted.frame_limit = cfg.frames_set ? cfg.frames : 0;
  hosted.linear_filter = cfg.linear_filter ? 1 : 0;
  hosted.sharp_filter = cfg.sharp_filter ? 1 : 0;
  hosted.show_fps_in_title = options.show_fps_in_title ? 1 : 0;
  hosted.affine_filter = cfg.affine_filter ? 1 : 0;
  // Empties this side's buffered output before the host starts printing.
  std::fflush(stdout);
  // The record is a local of this function, so the host must not keep its address after returning.
  return options.session_host->run_session(options.session_host.get(), &hosted);
}

void session_host_set_retail_bios_sha1_for_tests(const char* sha1) { g_test_retail_bios_sha1 = sha1; }

}  // namespace velmora
