// bench_native [frames [native|bridge|forced]]: runs the CPU-bound guest program tests/guest/cpu_bench.s through
// run_game headless for a number of frames (default 600), three ways side by side in this
// process: natively (its generated set and the test BIOS's installed), on the interpreter
// bridge (no generated code: every dispatch misses) and in forced interpretation. Prints the
// guest instructions per second and the multiple of the console's 59.7275 Hz of each, and the
// passes the guest counted, which must agree. Then self-heal with empty tables: tcc and g++,
// each from an empty overlay cache (its first run compiles) and again from the warm cache,
// with the time from the first miss to the first native call. With a mode named, runs that
// one alone (for a profiler). BENCH_NATIVE_DIR names the working folder (kept afterwards, so a
// second self-heal run there starts from the cache the first one filled); by default a fresh
// temporary folder, removed at the end.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/digest.h"
#include "common/file_io.h"
#include "recompiler/dispatch_miss.h"
#include "recompiler/self_heal.h"
#include "runtime/dispatch.h"
#include "runtime/runtime_reset.h"
#include "session/run_game.h"

namespace velmora {
extern const GeneratedSet kGeneratedSet_cpu_bench;
extern const GeneratedSet kGeneratedSet_test_bios;
}  // namespace velmora

namespace {

constexpr double kConsoleHz = 59.7275;

enum class Mode { kNative, kBridge, kForced, kHealTcc, kHealGcc };

struct Figures {
  double seconds = 0;
  uint64_t bridged = 0;  // instructions the interpreter ran
  uint32_t passes = 0;   // the guest's own count (EWRAM 0x02000010)
  double first_native = -1;  // self-heal: seconds from the first miss to the first native call
};

std::string sha1_hex(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  common::read_file(path, bytes, 64u << 20, &error);
  uint8_t d[20];
  common::sha1(bytes.data(), bytes.size(), d);
  return common::to_hex(d, 20);
}

Figures run(Mode mode, const std::string& rom, const std::string& bios, int frames) {
  std::string frames_text = std::to_string(frames);
  std::vector<std::string> args = {"bench_native", "--rom", rom, "--rom-sha1", sha1_hex(rom), "--bios", bios,
                                   "--no-window", "--quiet", "--frames", frames_text};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (mode == Mode::kForced)
    ::setenv("VELMORA_FORCE_INTERP", "1", 1);
  else
    ::unsetenv("VELMORA_FORCE_INTERP");
  const bool heal = mode == Mode::kHealTcc || mode == Mode::kHealGcc;
  ::setenv("VELMORA_SELFHEAL_RECOMPILE", heal ? "1" : "0", 1);
  ::setenv("VELMORA_HEAL_BACKEND", mode == Mode::kHealGcc ? "gcc" : "tcc", 1);
  ::setenv("VELMORA_HEAL_CACHE", mode == Mode::kHealGcc ? "cache-gcc" : "cache-tcc", 1);
  armv4t::self_heal_reset_for_tests();
  ::setenv("VELMORA_EWRAM_DUMP", "ewram.bin", 1);

  // The session's own lines would swamp the figures.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ::dup2(null_fd, 1);
  velmora::runtime_reset_for_tests();
  armv4t::dispatch_miss_clear();
  if (mode == Mode::kNative) {
    const velmora::GeneratedSet& game = velmora::kGeneratedSet_cpu_bench;
    const velmora::GeneratedSet& bios_set = velmora::kGeneratedSet_test_bios;
    velmora::runtime_install_dispatch_tables({game.rows, game.row_count, bios_set.rows, bios_set.row_count});
  } else {
    velmora::runtime_install_dispatch_tables({});
  }
  Figures f;
  const uint64_t bridged_before = armv4t::dispatch_miss_bridged_total();
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = velmora::run_game(int(args.size()), argv.data(), velmora::RunOptions{});
  const auto t1 = std::chrono::steady_clock::now();
  f.seconds = std::chrono::duration<double>(t1 - t0).count();
  f.bridged = armv4t::dispatch_miss_bridged_total() - bridged_before;
  f.first_native = armv4t::self_heal_first_native_seconds();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(null_fd);
  ::close(saved);
  if (rc != 0) std::fprintf(stderr, "bench_native: the session ended with %d\n", rc);
  std::vector<uint8_t> ewram;
  std::string error;
  if (common::read_file("ewram.bin", ewram, 1u << 20, &error) && ewram.size() >= 0x14)
    std::memcpy(&f.passes, ewram.data() + 0x10, 4);
  return f;
}

void remove_dir(const std::filesystem::path& dir) {
  std::filesystem::current_path(dir.parent_path());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  if (frames < 1) {
    std::fprintf(stderr, "usage: bench_native [frames >= 1]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string guest = std::string(VELMORA_BUILD_DIR) + "/tests/guest/";
  const std::string rom = guest + "cpu_bench.gba", bios = guest + "test_bios.bin";
  if (!fs::exists(rom) || !fs::exists(bios)) {
    std::fprintf(stderr, "bench_native: build the guest programs first (%s)\n", rom.c_str());
    return 1;
  }
  const char* chosen_dir = std::getenv("BENCH_NATIVE_DIR");
  const bool keep_dir = chosen_dir && *chosen_dir;
  const fs::path dir = keep_dir ? fs::absolute(chosen_dir)
                                : fs::temp_directory_path() / ("velmora_bench_native_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  ::setenv("VELMORA_MISS_FRAG", "NUL", 1);
  ::setenv("VELMORA_COVERAGE_JSON", "NUL", 1);

  if (argc > 2) {
    const std::string which = argv[2];
    const Mode mode = which == "native"     ? Mode::kNative
                      : which == "forced"   ? Mode::kForced
                      : which == "heal-tcc" ? Mode::kHealTcc
                      : which == "heal-gcc" ? Mode::kHealGcc
                                            : Mode::kBridge;
    const Figures f = run(mode, rom, bios, frames);
    std::printf("bench_native: %s %.3f s, %.2fx real time\n", which.c_str(), f.seconds, frames / f.seconds / kConsoleHz);
    // The bridge interprets every instruction: its count is the program's for these frames
    // (what tools/callgrind_native.sh divides the native run's host instructions by).
    if (mode == Mode::kBridge) std::printf("bench_native: guest instructions %llu\n", (unsigned long long)f.bridged);
    if (!keep_dir) remove_dir(dir);
    return 0;
  }
  std::printf("bench_native: %d frames of cpu_bench (Thumb loop with a call per word), headless\n", frames);
  const Figures bridge = run(Mode::kBridge, rom, bios, frames);
  const Figures forced = run(Mode::kForced, rom, bios, frames);
  const Figures native = run(Mode::kNative, rom, bios, frames);
  // The bridged run interprets every instruction: its count is the program's for these frames.
  const double instructions = double(bridge.bridged);
  const struct {
    const char* name;
    const Figures& f;
  } rows[] = {{"native", native}, {"bridge", bridge}, {"forced interpreter", forced}};
  for (const auto& r : rows) {
    std::printf("  %-20s %8.3f s  %8.1f M guest instructions/s  %7.2fx real time  passes=%u\n", r.name, r.f.seconds,
                instructions / r.f.seconds / 1e6, frames / r.f.seconds / kConsoleHz, r.f.passes);
  }
  std::printf("  native / bridge: %.2fx   native / forced: %.2fx   (%.0f instructions)\n",
              bridge.seconds / native.seconds, forced.seconds / native.seconds, instructions);

  // Self-heal, empty tables: a cold cache compiles every function the run meets, a warm one
  // loads them at start.
  for (const Mode mode : {Mode::kHealTcc, Mode::kHealGcc}) {
    const char* name = mode == Mode::kHealTcc ? "self-heal tcc" : "self-heal g++";
    const Figures cold = run(mode, rom, bios, frames);
    const Figures warm = run(mode, rom, bios, frames);
    std::printf("  %-14s cold %8.3f s %7.2fx real time (first miss to first native call %.1f ms)  passes=%u"
                "   cold / bridge: %.2fx\n",
                name, cold.seconds, frames / cold.seconds / kConsoleHz, cold.first_native * 1e3, cold.passes,
                bridge.seconds / cold.seconds);
    std::printf("  %-14s warm %8.3f s %7.2fx real time  passes=%u   warm / bridge: %.2fx   warm / native: %.2fx\n",
                name, warm.seconds, frames / warm.seconds / kConsoleHz, warm.passes, bridge.seconds / warm.seconds,
                native.seconds / warm.seconds);
  }
  if (!keep_dir) remove_dir(dir);
  return 0;
}
