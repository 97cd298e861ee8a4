// velmora_run: the session with test launch options. Every argument goes to run_game as the
// game would pass it, except the driver's own options:
//   --break ADDR   end the run once the guest PC sits on ADDR (the runtime's break address)
//   --exit-state PATH  write the session's save state to PATH when the main loop ends (with
//                      --frames N, the state of frame N; load it again with --load-state)
//   --touch-holds-a    stand in for a game's own touch mapping: A is held while any finger
//                      (or a scripted touch over the debug server) is down
//   --help, -h         print these options and the session's, then exit
// After a session that started it prints the final guest registers on one line:
//   final_regs r0=0x........ ... r15=0x........ cpsr=0x........
// and then the speed of the run's main loop on a line of its own:
//   run_speed frames=N seconds=S frames_per_second=F real_time=Xx
// The ROM digest comes from --rom-sha1 (any 16 KiB BIOS is accepted with a warning), and the
// remembered-path files are kept in the working folder, not beside this program.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/env.h"
#include "debug_server/session_debug.h"
#include "host/session_host_glue.h"
#include "native_code.h"
#include "platform/platform.h"
#include "runtime/cpu_state.h"
#include "session/config/cli.h"
#include "session/run_game.h"
#include "session/view_geometry.h"

namespace {

void print_final_registers() {
  const velmora::GuestCpuState& cpu = velmora::g_cpu;
  std::printf("final_regs");
  for (int i = 0; i < 16; ++i) std::printf(" r%d=0x%08x", i, cpu.R[i]);
  std::printf(" cpsr=0x%08x\n", cpu.cpsr);
  std::fflush(stdout);
}

// The console shows 59.7275 frames a second.
void print_run_speed(const velmora::RunStats& stats) {
  const double fps = stats.loop_seconds > 0 ? double(stats.frames) / stats.loop_seconds : 0.0;
  std::printf("run_speed frames=%llu seconds=%.3f frames_per_second=%.1f real_time=%.2fx\n",
              static_cast<unsigned long long>(stats.frames), stats.loop_seconds, fps, fps / 59.7275);
  std::fflush(stdout);
}

void print_usage() {
  std::printf(
      "usage: velmora_run --rom FILE --rom-sha1 SHA1 --bios FILE [options]\n"
      "driver options:\n"
      "  --break ADDR              end the run once the guest reaches ADDR (its registers are printed)\n"
      "  --exit-state PATH         write the save state the main loop ended with\n"
      "  --touch-holds-a           hold A while a finger (or a scripted touch) is down\n"
      "session options:\n%s",
      velmora::cli_usage_text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  platform::use_utf8_character_type();  // the window title carries UTF-8
  velmora::RunOptions options;
  options.title = "velmora_run";

  // The program path decides where bios.cfg and rom.cfg go: keep them in the working folder.
  std::vector<char*> args;
  static char program[] = "velmora_run";
  args.push_back(program);
  std::string rom_path, bios_path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_usage();
      return 0;
    }
    if (i + 1 < argc && std::strcmp(argv[i], "--rom") == 0) rom_path = argv[i + 1];
    if (i + 1 < argc && std::strcmp(argv[i], "--bios") == 0) bios_path = argv[i + 1];
    if (std::strcmp(argv[i], "--break") == 0) {
      const auto value = i + 1 < argc ? common::parse_u64_base0(argv[i + 1]) : std::nullopt;
      if (!value || *value == 0 || *value > 0xFFFFFFFFull) {
        std::fprintf(stderr, "velmora_run: --break needs a guest address (for example 0x08000100)\n");
        return 2;
      }
      options.stop_at_pc = uint32_t(*value);
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--exit-state") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "velmora_run: --exit-state needs a file path\n");
        return 2;
      }
      options.exit_state_path = argv[i + 1];
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--touch-holds-a") == 0) {
      options.touch_mapper_hook = [](const velmora::TouchSnapshot* t) -> uint16_t {
        return t->pointer_count > 0 ? 0x3FE : 0x3FF;
      };
      continue;
    }
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  if (!velmora_run_choose_native_code(rom_path, bios_path)) return 2;

  // A windowed run (--window) gets the SDL host layer; --tcp and --tcp-observe the debug server.
  velmora::session_host_glue_install(options.seams);
  options.seams.debug = velmora::session_debug_server_seams();
  velmora::RunStats stats;
  options.stats = &stats;
  const int rc = velmora::run_game(int(args.size() - 1), args.data(), options);
  // A session that never started has no registers to show: zeros would read as a verdict.
  if (!stats.started) return rc != 0 ? rc : 1;
  print_final_registers();
  print_run_speed(stats);
  return rc;
}
