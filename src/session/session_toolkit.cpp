#include "session/session_toolkit.h"

#include "armv4t/dispatch_miss.h"
#include "armv4t/toolkit.h"
#include "debug/exit_reports.h"
#include "gba/bios_image.h"
#include "runtime/interrupts.h"
#include "runtime/trace.h"

namespace velmora {

void session_toolkit_install() { armv4t::armv4t_install_runtime_toolkit(); }

void session_miss_clear() { armv4t::dispatch_miss_clear(); }

void session_miss_set_identity(const std::string& title, const std::string& code, const std::string& sha1) {
  armv4t::dispatch_miss_set_identity(title.c_str(), code.c_str(), sha1.c_str());
}

// Self-heal compiling is not part of this build: nothing to start, drain or stop.
void session_self_heal_init(const char*, const std::string&, const gba::BiosImage&) {}
void session_self_heal_drain() {}
void session_self_heal_shutdown() {}

ExitReportWriters session_exit_report_writers() {
  ExitReportWriters w;
  w.write_proposal = [](const char* path) { armv4t::dispatch_miss_write_proposal(path); };
  w.write_coverage = [](const char* path) { return armv4t::dispatch_miss_write_coverage(path); };
  w.fp_save = [](const char* path) { return runtime_insn_fp_save(path); };
  w.irq_log = [](const char* path) { return runtime_irq_log_write_csv(path); };
  w.swi_log = [](const char* path) { return runtime_swi_log_write_csv(path); };
  return w;
}

}  // namespace velmora
