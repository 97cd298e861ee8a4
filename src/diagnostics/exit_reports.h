// The evidence a session leaves when it ends: the dispatch-miss proposal and coverage
// report, the instruction-fingerprint ring, the IRQ and SWI logs and raw memory dumps, each
// written when its environment variable asks for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace velmora {

// The writers behind the reports; the session fills them from the runtime and the toolkit.
// An empty writer is skipped (its record count reads 0).
struct ExitReportWriters {
  std::function<void(const char* path)> write_proposal;
  std::function<bool(const char* path)> write_coverage;
  std::function<uint32_t(const char* path)> fp_save;
  std::function<uint32_t(const char* path)> irq_log;
  std::function<uint32_t(const char* path)> swi_log;
};

struct ExitReportContext {
  std::string game_code;  // from the cartridge header; names the report files
  const uint8_t* iwram = nullptr;    // 32,768 bytes
  const uint8_t* vram = nullptr;     // 98,304 bytes
  const uint8_t* palette = nullptr;  // 1,024 bytes
  const uint8_t* ewram = nullptr;    // 262,144 bytes
  ExitReportWriters writers;
};

// The game code with everything but ASCII letters and digits removed; "unknown" if empty.
std::string diag_sanitize_game_code(const std::string& game_code);

// The report names used when VELMORA_MISS_FRAG or VELMORA_COVERAGE_JSON is unset, in the
// working folder, both carrying the game token: "vantrel_master_misses_<token>.toml.frag"
// and "vantrel_coverage_<token>.json".
std::string diag_default_miss_frag_name(const std::string& game_code);
std::string diag_default_coverage_name(const std::string& game_code);

// Writes every report its variable asks for. False when a requested memory dump could not
// be written (each failure is also reported on one line).
bool diag_write_exit_reports(const ExitReportContext& ctx);

// A report or dump target: the discard names go to the null device, an existing object that
// is not a regular file is never replaced, and anything else is written through a temporary
// file so a failure leaves no partial file behind.
bool diag_write_report_file(const std::string& path, const uint8_t* bytes, size_t size);

// The path a writer should open: the null device for a discard name, else the path itself.
std::string diag_report_path(const std::string& path);

// A report written while the session runs (the write trace): opened for writing, replacing
// what was there; the discard names go to the null device and an existing object that is
// not a regular file is refused. Null when it cannot be opened.
std::FILE* diag_open_report_stream(const std::string& path);

}  // namespace velmora
