/*
 * Forwards the session's calls to the armv4t toolkit and the runtime's log writers, keeping their
 * headers out of the session's own header. No state lives here: misses, healed code and logs stay
 * in the modules called. Self-heal is wired up at init, drained during the run and then shut down.
 */
#include "session/session_toolkit.h"

#include "diagnostics/exit_reports.h"
#include "gba/bios_image.h"
#include "recompiler/dispatch_miss.h"
#include "recompiler/self_heal.h"
#include "recompiler/toolkit.h"
#include "runtime/interrupts.h"
#include "runtime/trace.h"

namespace velmora {

void session_toolkit_install() { armv4t::armv4t_install_runtime_toolkit(); }

void session_miss_clear() { armv4t::dispatch_miss_clear(); }

void session_miss_set_identity(const std::string& title, const std::string& code, const std::string& sha1) {
  armv4t::dispatch_miss_set_identity(title.c_str(), code.c_str(), sha1.c_str());
}

// Registers the five self-heal callbacks with the miss registry before self_heal_init runs. The
// BIOS image is passed on by address, with no copy made here.
void session_self_heal_init(const char* cache_root, const std::string& rom_sha1, const gba::BiosImage& bios) {
  armv4t::SelfHealServices services;
  services.on_miss = &armv4t::self_heal_on_miss;
  services.call_healed = &armv4t::self_heal_call_healed;
  services.stats = &armv4t::self_heal_stats;
  services.native_call_count = &armv4t::self_heal_native_call_count;
  services.enabled = &armv4t::self_heal_enabled;
  armv4t::dispatch_miss_set_self_heal(services);
  armv4t::self_heal_init(cache_root, rom_sha1, &bios);
}
void session_self_heal_drain() { armv4t::self_heal_drain_completions(); }
void session_self_heal_shutdown() { armv4t::self_heal_shutdown(); }

ExitReportWriters session_exit_report_writers() {
  ExitReportWriters w;
  // The lambdas look at the registries and logs when called, so a report shows the state at that
  // moment, not at this set-up.
  w.write_proposal = [](const char* path) { armv4t::dispatch_miss_write_proposal(path); };
  w.write_coverage = [](const char* path) { return armv4t::dispatch_miss_write_coverage(path); };
  w.fp_save = [](const char* path) { return runtime_insn_fp_save(path); };
  w.irq_log = [](const char* path) { return runtime_irq_log_write_csv(path); };
  w.swi_log = [](const char* path) { return runtime_swi_log_write_csv(path); };
  return w;
}

}  // namespace velmora
