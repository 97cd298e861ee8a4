/*
 * Ends a session: it takes the host out of the run, flushes the battery save, then writes the
 * dumps, the summary lines and the exit reports. The console in the session state is the shared
 * source for nearly all of this, so the bus and picture unit must outlive every step, and the CPU
 * is detached last. The optional dumps are switched on by environment variables or by paths in the
 * configuration. Only the result of the save flush reaches the exit code.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/env.h"
#include "diagnostics/exit_reports.h"
#include "diagnostics/frame_dump.h"
#include "diagnostics/frame_phase.h"
#include "diagnostics/session_diagnostics.h"
#include "diagnostics/widescreen_probe.h"
#include "diagnostics/widescreen_sidecar.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "platform/platform.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "session/session_host_actions.h"
#include "session/session_loop.h"
#include "session/session_save_states.h"
#include "session/session_seams.h"
#include "session/session_toolkit.h"

#include <sys/stat.h>

namespace velmora {

namespace {

size_t count_nonzero(const uint8_t* bytes, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) n += bytes[i] != 0;
  return n;
}

// Rows are numbered from the start of the capture, not of the file. With 3000 entries counted and
// 500 dropped, the rows run from 500 to 2999, read in full windows as 1024, 1024 and 452.
void write_mmio_dump() {
  const auto path = common::env_get("VELMORA_MMIO_DUMP");
  if (!path || path->empty()) return;
  std::FILE* out = std::fopen(diag_report_path(*path).c_str(), "w");
  if (!out) return;
  std::fputs("idx,cycle,pc,addr,value,size\n", out);
  const uint64_t first = gba::mmio_capture_dropped();
  const uint64_t end = gba::mmio_capture_count();
  std::vector<gba::MmioCaptureEntry> window(1024);
  uint64_t index = first;
  while (index < end) {
    uint64_t got_first = index;
    const uint64_t got = gba::mmio_capture_window(index, window.size(), window.data(), &got_first);
    // An empty window would leave the index where it is and the loop would never end.
    if (got == 0) break;
    for (uint64_t i = 0; i < got; ++i) {
      const gba::MmioCaptureEntry& e = window[i];
      std::fprintf(out, "%llu,%llu,0x%08x,0x%08x,0x%x,%u\n", static_cast<unsigned long long>(got_first + i),
                   static_cast<unsigned long long>(e.cycle), e.pc, e.address, e.value, e.width);
    }
    // Going on from what was really returned, not from index + 1024, keeps a short window from
    // leaving a gap.
    index = got_first + got;
  }
  std::fclose(out);
  std::fprintf(stderr, "[mmio-dump] wrote %llu..%llu -> %s\n", static_cast<unsigned long long>(first),
               static_cast<unsigned long long>(end), path->c_str());
}

// A final frame dump. The discard names count as written; an existing object that is not a
// regular file is never replaced.
bool write_frame_dump(const std::string& path, bool png, const std::vector<uint8_t>& frame, int width,
                      int height) {
  if (platform::is_discard_target(path)) return true;
  struct stat st {};
  // lstat looks at a symbolic link itself, so a link is refused even when it leads to a regular
  // file. A path that does not exist yet fails the lstat and goes on to be written.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  return png ? diag_write_png(path, frame.data(), width, height)
             : diag_write_bmp(path, frame.data(), width, height);
}

void write_widescreen_reports(const SessionState& s) {
  // One width serves both sides: margins of 24 and 40 give 40.
  const int extra = int(std::max(s.ppu->margin_left, s.ppu->margin_right));
  const auto probe = common::env_get("VELMORA_WS_PROBE_DUMP");
  if (ws_probe_armed() && probe && !probe->empty()) ws_probe_dump_report(*probe, extra);
  const auto sidecar = common::env_get("VELMORA_WS_SC_DUMP");
  if (ws_sidecar_armed() && sidecar && !sidecar->empty()) ws_sidecar_dump_report(*sidecar, extra);
}

}  // namespace

void session_compose_frame(SessionState& s, std::vector<uint8_t>& out) {
  out.assign(gba::ppu_frame_bytes(*s.ppu), 0);
  session_fill_frame(s, out.data(), false);
}

// The bus and picture unit are used without a null check, so the console must have been built
// before this is called.
int session_shutdown(SessionState& s, const RunOptions& options) {
  // Empty hooks go in before the window closes, so the runtime no longer calls into the host.
  runtime_set_present_hook({});
  runtime_set_host_pump_hook({});
  frame_phase_dump(s.phase);
  write_mmio_dump();

  if (s.window_open) {
    // The observe server reads the console: it goes before anything it points into.
    session_observe_stop(s);
    // Calling an empty std::function throws, so a host that lent no close is passed over.
    if (s.seams.host.close) s.seams.host.close();
    s.window_open = false;
  }

  // The result is held until the return: a failed picture dump after a good flush still gives 0.
  const bool flushed = session_flush_save(s.flush);
  // A terminating host whose suspend state was written keeps its marker for the next start.
  session_states_shutdown(s);
  session_diagnostics_write(session_diagnostics_source(options), "exit", s.ppu->frame_count);

  // A dump that cannot be written is said on one line and the run still ends normally: the
  // exit code tells only whether the battery save was kept, in every way a run ends.
  const GameConfig& cfg = s.cfg;
  if (!cfg.dump_bmp_path.empty() || !cfg.dump_png_path.empty()) {
    std::vector<uint8_t> frame;
    // A sidecar that drives the widened view draws the margins it still lacks first, and the
    // frame is composed anew with them.
    const bool sidecar_frame = ws_sidecar_armed() && ws_sidecar_active() && gba::ppu_frame_width(*s.ppu) > 240;
    if (sidecar_frame) ws_sidecar_refresh();
    // Sized only after the sidecar refresh, and filled once, so both files show the same picture.
    frame.assign(gba::ppu_frame_bytes(*s.ppu), 0);
    session_fill_frame(s, frame.data(), sidecar_frame);
    const int width = int(gba::ppu_frame_width(*s.ppu));
    const int height = int(gba::ppu_frame_height(*s.ppu));
    const struct {
      const std::string& path;
      bool png;
    } dumps[] = {{cfg.dump_bmp_path, false}, {cfg.dump_png_path, true}};
    for (const auto& d : dumps) {
      if (d.path.empty()) continue;
      if (!write_frame_dump(d.path, d.png, frame, width, height)) {
        std::fprintf(stderr, "[velmora:runtime] failed to write %s\n", d.path.c_str());
      }
    }
  }

  gba::GbaBus& bus = *s.bus;
  std::printf("\nfinal_pc=0x%08x unmapped=%zu io_unhandled=%zu steps=%llu cycles=%llu ppu_vcount=%u "
              "ppu_frames=%llu frames_presented=%d\n",
              g_cpu.R[15], size_t(bus.unmapped_count.load()), size_t(bus.io.io_unhandled.load()),
              static_cast<unsigned long long>(s.counters.steps), static_cast<unsigned long long>(s.counters.cycles),
              unsigned(s.ppu->vcount), static_cast<unsigned long long>(s.ppu->frame_count), s.frames_presented);
  std::printf("pal_nonzero=%zu/1024 vram_nonzero=%zu/98304 oam_nonzero=%zu/1024\n",
              count_nonzero(bus.palette, 1024), count_nonzero(bus.vram, 98304), count_nonzero(bus.oam, 1024));
  if (bus.mapper.enabled)
    std::printf("matrix_maps=%u matrix_highest_physical_end=0x%08x\n", bus.mapper.apply_count,
                bus.mapper.high_water);
  // Redirected output may sit in a buffer; this puts the summary out before the reports begin.
  std::fflush(stdout);
  write_widescreen_reports(s);

  session_finish_reports(s);
  return flushed ? 0 : 1;
}

// The reports read the bus memory, so they are written before the CPU is detached. A failed report
// is told to the caller, but the detaching happens either way.
bool session_finish_reports(SessionState& s) {
  session_self_heal_shutdown();
  s.self_heal_started = false;
  const gba::GbaBus& bus = *s.bus;
  ExitReportContext reports;
  reports.game_code = s.header.game_code;
  reports.iwram = bus.iwram;
  reports.vram = bus.vram;
  reports.palette = bus.palette;
  reports.ewram = bus.ewram;
  reports.writers = session_exit_report_writers();
  const bool reports_ok = diag_write_exit_reports(reports);
  runtime_cpu_detach();
  s.runtime_attached = false;
  return reports_ok;
}

}  // namespace velmora
