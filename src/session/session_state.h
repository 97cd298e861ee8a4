// Everything one play session owns, from start-up to shutdown. run_game keeps one instance
// on the heap for the length of the call; nothing of it outlives the call. What lives as long
// as the process (the host layer's window and its glue, the debug server's code) reaches the
// session as seams, copied in at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/frame_phase.h"
#include "diagnostics/scripted_input.h"
#include "diagnostics/wram_trace.h"
#include "gba/bios_image.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/rom_header.h"
#include "session/config/game_config.h"
#include "session/session_counters.h"
#include "session/session_flush.h"
#include "session/session_replay.h"
#include "session/session_save_states.h"
#include "session/session_seams.h"
#include "session/session_slice.h"
#include "session/session_touch.h"
#include "session/session_view.h"

namespace velmora {

struct DebugObserveServer;

// start-up and set-up steps return this to let the session go on, or an exit code.
inline constexpr int kSessionContinue = -1;

struct SessionState {
  // The layers above the session for this run (RunOptions::seams).
  SessionSeams seams;
  GameConfig cfg;
  std::unique_ptr<gba::BiosImage> bios;
  std::vector<uint8_t> rom;
  std::string rom_sha1;
  gba::RomHeader header;
  std::unique_ptr<gba::GbaBus> bus;
  std::unique_ptr<gba::GbaPpu> ppu;
  ViewGeometry view;
  // Where the view functions and the game's touch mapper read and write during the run; the
  // frame-end and VBlank hooks point at them.
  SessionViewContext view_context;
  SessionTouchContext touch;
  SessionCounters counters;
  SliceContext slice;
  SaveFlushContext flush;
  std::string program_path;

  // Set when a session host took the session over: what run_game returns.
  std::optional<int> host_result;

  // What has to be undone on the way out.
  bool runtime_attached = false;
  bool self_heal_started = false;
  bool window_open = false;

  // Run set-up and loop state.
  bool quit = false;
  int64_t step_limit = -1;  // -1: unlimited
  uint64_t frame_base = 0;
  uint64_t last_presented_frame = 0;
  uint64_t last_flush_frame = 0;
  int frames_presented = 0;
  int slices_since_host_step = 0;
  InputReplay replay;
  bool replay_active = false;
  // Keys an observe client set (set_keyinput), held against the window's own keys until the
  // client changes them; and the window's keys of the latest host step. Main thread only.
  uint16_t observer_keys = 0x3FF;
  uint16_t window_keys = 0x3FF;
  // The observe server beside a windowed run, started through the debug seams: dropping it
  // stops the server and joins its thread. While it runs, the per-frame host actions call
  // observer_pump to serve its mailbox.
  std::shared_ptr<DebugObserveServer> observe_server;
  std::function<void(SessionState&)> observer_pump;
  std::vector<uint8_t> frame_buffer;
  std::vector<int16_t> sound_buffer;
  std::string framedump_dir;
  uint64_t framedump_start = 0;
  uint64_t framedump_count = 200;
  uint64_t framedumps_written = 0;
  bool break_reached = false;

  // Diagnostics fed once per frame: the frame-phase profiler, the write trace, demo input
  // and the widescreen sidecar, each with the last frame it handled.
  FramePhaseProfiler phase;
  WramTrace wram_trace;
  uint64_t last_traced_frame = 0;
  DemoInput demo;
  uint64_t last_sidecar_frame = ~uint64_t(0);
  // The frame whose once-a-frame work (scripted keys, key recording, sidecar, RAM trace) ran.
  uint64_t last_frame_worked = ~uint64_t(0);

  // Save states, suspend, rewind, the pump's own state and the window controls it drives.
  SessionSaveStates states;
};

}  // namespace velmora
