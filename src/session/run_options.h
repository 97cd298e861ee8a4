// The game's launch options: everything that describes this one game to the runtime and to
// the game shell (title, expected ROM digests, view geometry, feature defaults, launcher
// offers, file-name overrides, optional game hooks, an optional session host, the seams of
// the layers above the session this program links). One instance is built by the game's main
// and passed by constant reference everywhere.
// Texts are NUL-terminated strings owned by the program; a null text is absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "gba/solar_sensor.h"
#include "session/session_seams.h"

namespace velmora {

class HostOverlay;
struct ViewDescriptor;
struct TouchSnapshot;
struct HostedSession;

// A host object that can take a prepared session over (nothing in this product supplies one).
struct SessionHost {
  uint8_t takeover = 0;
  int (*run_session)(SessionHost* host, HostedSession* session) = nullptr;
};

// Filled by the view policy hook before each view layout.
struct ViewPolicy {
  uint8_t keep_faithful_view = 0;  // keep the 240x160 view now
  uint8_t anchor_top = 0;          // anchor the picture at the top
};
static_assert(sizeof(ViewPolicy) == 2);

// Appends bytes to a reply or report the caller collects.
using AppendFn = void (*)(void* context, const char* bytes, size_t count);

using ViewPolicyHook = std::function<void(ViewPolicy&)>;
using ViewMarginsHook = std::function<void(int left, int right)>;
using ViewHook = std::function<void(const ViewDescriptor&)>;
using TouchMapperHook = std::function<uint16_t(const TouchSnapshot*)>;  // KEYINPUT, active low
using OverlayHook = std::function<void(HostOverlay&)>;
using GameCommandHook = std::function<bool(const char* line, AppendFn append, void* context)>;
using GameDiagnosticsHook = std::function<void(AppendFn append, void* context)>;

// What a finished run reports back to a driver that asks for it (RunOptions::stats).
struct RunStats {
  uint64_t frames = 0;           // picture-unit frames the main loop (or a debug client) ran
  double loop_seconds = 0.0;     // host time the main loop took (or the debug server served)
  double startup_seconds = 0.0;  // host time from the session's start to its main loop
  bool started = false;          // the guest was given to the main loop or a debug client
};

struct RunOptions {
  std::shared_ptr<SessionHost> session_host;
  // The host layer's window, sound and input and the debug server, as this program links
  // them; empty members: no window, no debug server.
  SessionSeams seams;
  RunStats* stats = nullptr;  // filled when the main loop ends, when given
  const char* title = nullptr;
  const char* expected_rom_sha1 = nullptr;  // 40 hex digits
  uint32_t expected_rom_crc32 = 0;          // 0: none
  uint16_t extended_view_max_width = 240;   // 240: no extended views
  uint16_t resize_view_max_width = 240;
  uint16_t resize_view_max_height = 160;
  bool resize_view_capable = false;
  bool view_density_default = false;
  float view_pixel_pitch_mm = 0.3f;
  ViewPolicyHook view_policy_hook;
  bool resume_suspend_state = false;
  bool resizable_window = true;
  bool show_fps_in_title = false;
  bool assist_tools_user_toggle = false;
  bool assist_tools_default = true;
  uint8_t fast_forward_default = 4;    // 2..10
  uint8_t rewind_seconds = 0;          // 0: no rewind ring
  uint8_t rewind_interval_frames = 15; // below 1 counts as 1
  ViewMarginsHook view_margins_hook;
  ViewHook view_hook;
  TouchMapperHook touch_mapper_hook;
  uint32_t touch_claims = 0;
  int32_t touch_pad_default = -1;
  OverlayHook overlay_hook;
  GameCommandHook game_command_hook;
  GameDiagnosticsHook game_diagnostics_hook;
  bool has_solar_sensor = false;
  gba::SolarLevelProvider solar_level_hook;
  float gyro_calibration = 1.0f;  // non-finite or <= 0 counts as 1
  const char* region = nullptr;
  const char* game_toml_path = nullptr;
  const char* config_ini_name = nullptr;    // instead of "config.ini"
  const char* keybinds_ini_name = nullptr;  // instead of "keybinds.ini"
  const char* rom_cfg_name = nullptr;       // instead of "rom.cfg"
  const char* bios_cfg_name = nullptr;      // instead of "bios.cfg"
  const char* launcher_save_path = nullptr;  // the battery save the game will use
  bool rom_patch_supported = false;
  const char* rom_patch_note = nullptr;
  const char* launcher_rom_sha1 = nullptr;  // absent: expected_rom_sha1
  const char* launcher_bios_sha1 = nullptr;  // the launcher's BIOS check; absent: the build's
  const char* rom_patch_sha1 = nullptr;
  bool widescreen_offered = false;
  bool adaptive_view_offered = false;
  bool gyro_offered = false;
  bool sharp_filter_offered = false;
  bool sharp_filter_default = false;
  bool affine_filter_offered = false;
  bool affine_filter_default = false;
  uint16_t widescreen_view_width = 0;
  const char* const* aspect_labels = nullptr;
  const uint16_t* aspect_view_widths = nullptr;
  int aspect_count = 0;
  const char* boxart_path = nullptr;
  // Test drivers only: the main loop ends once the guest PC sits on this address, which is
  // also the runtime's break address (0 = none).
  uint32_t stop_at_pc = 0;
  // Test drivers only: the session's state is written to this file when the main loop ends.
  const char* exit_state_path = nullptr;
};

}  // namespace velmora
