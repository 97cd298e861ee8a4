// How the debug command handler reaches the console, the runtime and the session: one record
// of pointers, function objects and counter pointers that the session fills differently in
// headless debug mode and in the windowed observe mode. A null pointer means unavailable, an
// empty function object means not wired; the handler answers either with an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace gba {
class GbaBus;
struct GbaPpu;
}  // namespace gba

namespace armv4t {
struct InterpCpu;
}

namespace velmora {

struct GuestCpuState;
struct RuntimeTraceEntry;

// What a command does to the guest's state, for the guest-access gate below.
enum class DebugGuestAccess : uint8_t {
  kRead,       // reads only; a torn read is tolerable when the guest cannot be stopped
  kExclusive,  // changes or drains state, or reads what the guest thread rebuilds (coverage
               // map, fingerprint ring): runs only while no guest code runs
};

// Runs a read that may meet a running guest on purpose (a torn value is accepted there), and
// says so to ThreadSanitizer, which would otherwise report every such read as a race.
void debug_racy_read(const std::function<void()>& body);

struct DebugServerCallbacks {
  armv4t::InterpCpu* interp_cpu = nullptr;  // register source when `cpu` is null
  GuestCpuState* cpu = nullptr;
  gba::GbaBus* bus = nullptr;
  gba::GbaPpu* ppu = nullptr;

  std::function<bool()> step;       // to the next VBlank start; false when none came
  std::function<bool()> step_inst;  // one dispatch slice
  std::function<bool(const std::string& path, std::string& error)> savestate_save;
  std::function<bool(const std::string& path, std::string& error)> savestate_load;
  std::function<uint32_t(const std::string& path)> fp_save;
  std::function<uint32_t(RuntimeTraceEntry* out, uint32_t max)> trace_window;
  std::function<std::string()> misses_query;
  std::function<void()> resume;
  std::function<void()> pause;
  std::function<std::string()> run_status;
  std::function<bool(std::string_view line, std::string& reply)> extension;
  // Observe mode: set_keyinput's keys, held against the window's own keys until changed (run
  // through guest_access like the command's other writes). Empty: set the keys directly.
  std::function<void(uint16_t keys)> hold_keys;
  // Set by the server while it serves a connection: true once that client has gone, so a
  // long run_frames stops at the next frame instead of running for nobody.
  std::function<bool()> client_gone;

  const uint64_t* irq_entries = nullptr;
  const uint64_t* swi_entries = nullptr;
  const uint64_t* halt_steps = nullptr;
  const uint64_t* vblank_irqs_raised = nullptr;
  const uint64_t* steps = nullptr;
  const uint64_t* cycles_elapsed = nullptr;
  const uint32_t* last_step_cycles = nullptr;
  const uint64_t* sync_frames = nullptr;

  // Runs `body` where it may touch the guest's state: with the headless core parked, or on
  // the windowed session's own thread between frames. False (with the reason in `error`)
  // when that cannot be arranged; the body then has not run. Empty: the body runs at once on
  // the server's thread (unit tests, where nothing else runs the guest).
  std::function<bool(DebugGuestAccess access, const std::function<void()>& body, std::string& error)>
      guest_access;
};

}  // namespace velmora
