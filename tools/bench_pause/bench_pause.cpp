// bench_pause ROM BIOS [seconds]: a windowed session through the real SDL host (run it on a
// display, e.g. under xvfb-run with SDL_RENDER_DRIVER=software), paused with its own hotkey
// (Shift+P) after one second of running. Prints the host CPU the process used per wall second
// while running and while paused (100 = one core), and the frames presented in each stretch.
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/digest.h"
#include "common/file_io.h"
#include "host/host_window.h"
#include "host/session_host_glue.h"
#include "session/run_game.h"
#include "session/session_seams.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wraps two of the session's host callbacks, then lets run_game drive the measurement from inside
// its own loop. The present wrapper counts frames, while the host_actions wrapper steps a phase
// machine that takes a snapshot as each stretch starts, works out its figures at the end and
// pushes the pause key or the quit event. Both wrappers share main's statics with the report,
// which is printed only if the last phase was reached.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Sums user and system time over all threads of the process, so the percentage can exceed 100.
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void push_key(SDL_Keycode key, uint16_t mods) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.sym = key;
  ev.key.keysym.mod = mods;
  SDL_PushEvent(&ev);
}

struct Stretch {
  Clock::time_point wall;
  double cpu = 0;
  uint64_t presents = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pause ROM BIOS [seconds]\n");
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
  std::vector<uint8_t> rom;
  std::string error;
  if (!common::read_file(argv[1], rom, 64u << 20, &error)) {
    std::fprintf(stderr, "bench_pause: %s\n", error.c_str());
    return 1;
  }
  uint8_t digest[20];
  common::sha1(rom.data(), rom.size(), digest);
  const std::string sha1 = common::to_hex(digest, 20);

  velmora::RunOptions options;
  options.title = "bench_pause";
  velmora::session_host_glue_install(options.seams);
  velmora::SessionHostSeams& seams = options.seams.host;
  static uint64_t presents = 0;
  static Stretch run_start, pause_start;
  static int phase = 0;  // 0 warming up, 1 running, 2 paused, 3 quitting
  static double figures[4] = {};
  static uint64_t frames_seen[2] = {};
  static double wanted = 0;
  wanted = seconds;
  // Kept before the seam is replaced, so that the wrapper can still forward to the callback the
  // glue installed.
  const auto present = seams.present;
  seams.present = [present](const uint8_t* frame, int w, int h) {
    ++presents;
    present(frame, w, h);
  };
  const auto host_actions = seams.host_actions;
  seams.host_actions = [host_actions] {
    const auto now = Clock::now();
    // Until its snapshot is taken, a start time is still the clock's epoch and the difference
    // means nothing; each is tested only in the phase that follows its snapshot.
    const double since_run = std::chrono::duration<double>(now - run_start.wall).count();
    const double since_pause = std::chrono::duration<double>(now - pause_start.wall).count();
    if (phase == 0 && presents >= 60) {
      run_start = {now, cpu_seconds(), presents};
      phase = 1;
    } else if (phase == 1 && since_run >= wanted) {
      // With 1.25 s of CPU over 5 s of wall time this gives 25.
      figures[0] = 100.0 * (cpu_seconds() - run_start.cpu) / since_run;
      frames_seen[0] = presents - run_start.presents;
      // Taken before the key is pushed, so frames presented until the session acts on it count as
      // paused. Phase 2 can end only if host_actions is still called during the pause.
      pause_start = {now, cpu_seconds(), presents};
      push_key(SDLK_p, KMOD_LSHIFT);
      phase = 2;
    } else if (phase == 2 && since_pause >= wanted) {
      figures[1] = 100.0 * (cpu_seconds() - pause_start.cpu) / since_pause;
      frames_seen[1] = presents - pause_start.presents;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      phase = 3;
    }
    return host_actions();
  };

  std::vector<std::string> args = {"bench_pause", "--rom", argv[1], "--rom-sha1", sha1, "--bios", argv[2], "--window",
                                   "--scale", "3"};
  // These point into the strings of args, which must stay unchanged until run_game returns.
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const int rc = velmora::run_game(int(args.size()), pointers.data(), options);
  if (phase != 3) {
    std::fprintf(stderr, "bench_pause: the session ended before the measurement (exit %d)\n", rc);
    return 1;
  }
  std::printf("running: cpu=%.1f%% of one core, %.1f presents/s\n", figures[0], double(frames_seen[0]) / wanted);
  std::printf("paused:  cpu=%.1f%% of one core, %.1f presents/s\n", figures[1], double(frames_seen[1]) / wanted);
  return 0;
}
