// The per-frame host pump: turns what the host window collected (keys, hotkeys, slot keys,
// rewind and fast-forward, rotation, life-cycle events) into effects on the console and the
// session, plus the observer's queued state requests, scripted assist events and the input
// recording. Also the per-VBlank host step run from inside the guest, and the light-sensor
// level with its manual override.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gba/solar_sensor.h"
#include "session/host_actions.h"

namespace velmora {

struct SessionState;

// A queued save or load from the observer connection; the debug server fills and waits on it.
struct ObserverStateRequest {
  bool load = false;
  std::string path;
  bool ok = false;
  std::string error;
};
// Serves one request: the save or load, the bookkeeping after a load, and the report line.
void session_serve_observer_request(SessionState& s, ObserverStateRequest& request);
// The observer's mailbox: while an observe server runs, the session's observer_pump locks its
// mailbox and serves a waiting request with session_serve_observer_request.
// Stops the observe server (releasing a waiting request, joining its thread) and drops its
// pump; harmless when none runs.
void session_observe_stop(SessionState& s);

// Input recording: appends "frame,0xKEYS" when the keys the guest sees changed (and once at
// the first call). The host pump calls it in windowed runs, the main loop in headless ones.
void session_record_keys(SessionState& s);

// One pump over a freshly polled record. Sets the quit and paused flags of the session.
void session_host_actions(SessionState& s, const HostActions& actions);
// One per-frame host step from the guest's VBlank; `poll` gives the pump its record.
// Returns the quit flag (true stops the guest).
bool session_vblank_step(SessionState& s, const std::function<HostActions()>& poll);

// Light levels of the manual override, index 0..8 (level k+1 of 9 is index k).
inline constexpr uint8_t kSolarOverrideLevels[9] = {0, 8, 16, 24, 31, 63, 95, 127, 159};
// Start-up: no override, and the game's light provider (may be empty).
void solar_override_setup(gba::SolarLevelProvider game_provider);
int solar_override_index();
// The sensor's level: the override when set, else the game's provider, else dark.
uint8_t solar_override_read(gba::GbaSolarSensor& sensor);

}  // namespace velmora
