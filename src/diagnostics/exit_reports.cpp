/*
 * Writes the end-of-session files, choosing their paths from environment variables.
 * diag_write_exit_reports runs the proposal and coverage writers first, then the three logs, then
 * the memory dumps. The first two run whenever a writer is present, with a default name if the
 * variable is unset; logs and dumps need their variable. Only the dumps affect the returned
 * result.
 */
#include "diagnostics/exit_reports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/env.h"
#include "common/file_io.h"
#include "platform/platform.h"

namespace velmora {

namespace {

struct MemoryDump {
  const char* variable;
  const char* label;      // in the failure line
  const char* saved_tag;  // first word of the success line
  size_t size;
};

// Rows are paired by index with the memories array in diag_write_exit_reports, so both must keep
// the same order. Each size is the number of bytes read from the matching pointer.
constexpr MemoryDump kDumps[] = {
    {"VELMORA_IWRAM_DUMP", "IWRAM", "iwram_dump_saved", 32768},
    {"VELMORA_VRAM_DUMP", "VRAM", "vram_dump_saved", 98304},
    {"VELMORA_PAL_DUMP", "palette", "pal_dump_saved", 1024},
    {"VELMORA_EWRAM_DUMP", "EWRAM", "ewram_dump_saved", 262144},
};

bool write_to_null_device(const uint8_t* bytes, size_t size) {
  const int fd = ::open(platform::null_device(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < size) {
    // A write may accept fewer bytes than asked, so the loop continues from done. A result of 0
    // counts as failure, which also prevents an endless loop; an empty buffer skips the loop and
    // succeeds.
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  ::close(fd);
  return ok;
}

void log_record_line(const char* tag, const std::string& path, uint32_t records) {
  std::printf("%s path=\"%s\" records=%u\n", tag, path.c_str(), records);
}

}  // namespace

std::string diag_sanitize_game_code(const std::string& game_code) {
  std::string token;
  for (char c : game_code) {
    // Explicit ASCII ranges do not depend on the locale, and dropping the rest keeps path
    // separators out of the file name: "AB/C-1" becomes "ABC1".
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum) token += c;
  }
  return token.empty() ? std::string("unknown") : token;
}

std::string diag_report_path(const std::string& path) {
  return platform::is_discard_target(path) ? std::string(platform::null_device()) : path;
}

std::FILE* diag_open_report_stream(const std::string& path) {
  if (path.empty()) return nullptr;
  if (platform::is_discard_target(path)) return std::fopen(platform::null_device(), "w");
  struct stat st {};
  // lstat examines a symbolic link itself, so a link is refused even when it points to a regular
  // file. A path that does not exist fails lstat and goes on to be created.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  return std::fopen(path.c_str(), "w");
}

bool diag_write_report_file(const std::string& path, const uint8_t* bytes, size_t size) {
  if (path.empty()) return false;
  if (platform::is_discard_target(path)) return write_to_null_device(bytes, size);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  return common::safe_write_file(path, bytes, size, nullptr);
}

std::string diag_default_miss_frag_name(const std::string& game_code) {
  return "vantrel_master_misses_" + diag_sanitize_game_code(game_code) + ".toml.frag";
}

std::string diag_default_coverage_name(const std::string& game_code) {
  return "vantrel_coverage_" + diag_sanitize_game_code(game_code) + ".json";
}

bool diag_write_exit_reports(const ExitReportContext& ctx) {
  const std::string default_frag = diag_default_miss_frag_name(ctx.game_code);
  const std::string default_coverage = diag_default_coverage_name(ctx.game_code);
  const ExitReportWriters& w = ctx.writers;

  // An empty value is used as given: the writer then reports that it cannot open it.
  const std::string frag = diag_report_path(common::env_get("VELMORA_MISS_FRAG").value_or(default_frag));
  if (w.write_proposal) w.write_proposal(frag.c_str());
  const std::string coverage =
      diag_report_path(common::env_get("VELMORA_COVERAGE_JSON").value_or(default_coverage));
  if (w.write_coverage) w.write_coverage(coverage.c_str());

  struct LogReport {
    const char* variable;
    const char* tag;
    const std::function<uint32_t(const char*)>* writer;
  };
  // The entries point at the writers inside ctx instead of copying them, so ctx must stay alive
  // through the loop.
  const LogReport logs[] = {
      {"VELMORA_FP_SAVE", "fp_ring_saved", &w.fp_save},
      {"VELMORA_IRQ_LOG", "irq_log_saved", &w.irq_log},
      {"VELMORA_SWI_LOG", "swi_log_saved", &w.swi_log},
  };
  for (const LogReport& log : logs) {
    const auto value = common::env_get(log.variable);
    if (!value) continue;
    const std::string path = diag_report_path(*value);
    // Calling an empty std::function throws, so a missing writer gives 0 records and the line is
    // still printed.
    const uint32_t records = *log.writer ? (*log.writer)(path.c_str()) : 0;
    // Prints the value as the user gave it, which for a discard name differs from the path the
    // writer opened.
    log_record_line(log.tag, *value, records);
  }

  const uint8_t* memories[] = {ctx.iwram, ctx.vram, ctx.palette, ctx.ewram};
  bool all_written = true;
  for (size_t i = 0; i < std::size(kDumps); ++i) {
    const auto value = common::env_get(kDumps[i].variable);
    if (!value) continue;
    // A null memory pointer makes a requested dump fail before anything is read. The raw value is
    // passed on because diag_write_report_file handles discard names itself.
    const bool ok = memories[i] && diag_write_report_file(*value, memories[i], kDumps[i].size);
    if (ok) {
      std::printf("%s path=\"%s\" bytes=%zu\n", kDumps[i].saved_tag, value->c_str(), kDumps[i].size);
    } else {
      std::fprintf(stderr, "[velmora:runtime] could not write %s dump \"%s\"\n", kDumps[i].label,
                   value->c_str());
      // Remembered instead of returned, so one failed dump does not stop the later ones.
      all_written = false;
    }
  }
  std::fflush(stdout);
  return all_written;
}

}  // namespace velmora
