// What the session needs of the ARMv4T toolkit and the self-heal recompiler, in one place:
// installing the interpreter bridge into the runtime, the dispatch-miss registry and its
// reports, and the self-heal life cycle.
#pragma once

#include <string>

namespace gba {
struct BiosImage;
}

namespace velmora {

struct ExitReportWriters;

// Installs the interpreter bridge, forced interpretation and the miss path into the runtime.
void session_toolkit_install();

void session_miss_clear();
void session_miss_set_identity(const std::string& title, const std::string& code,
                               const std::string& sha1);

void session_self_heal_init(const char* cache_root, const std::string& rom_sha1,
                            const gba::BiosImage& bios);
void session_self_heal_drain();
void session_self_heal_shutdown();

// The report writers the exit reports call: miss proposal and coverage, fingerprint ring,
// IRQ and SWI logs.
ExitReportWriters session_exit_report_writers();

}  // namespace velmora
