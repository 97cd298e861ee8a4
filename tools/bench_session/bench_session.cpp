// bench_session [frames] [runs]: whole headless sessions through run_game, on the scenes a
// player's session spends its time in, each with self-heal off (the interpreter bridge), in
// forced interpretation (VELMORA_FORCE_INTERP=1) and with self-heal as users leave it (switch
// unset), tcc and g++, from an empty cache ("cold": the builds are part of the time) and from
// the cache a first run filled ("warm"). Prints emulated frames per second and the ratio to
// the console's 59.7275 Hz (min/median/max over the runs; defaults 3000 frames, 1 run). Every
// scene has the display on (mode 3, BG2):
//   idle      the guest idles in an ARM `b .` loop
//   vblank    a little work per frame, then VBlankIntrWait in a loop (needs the free BIOS from
//             the test programs folder for the interrupt and the wait; skipped without it)
//   cpu       a CPU-bound loop that never waits (stores, loads, ALU with flags, a VCOUNT read
//             every pass, a multiply every 64 passes)
// Then the start-up of a 32 MiB cartridge (from the session's start to its main loop, median
// of the runs), with a sound driver's record in it and without (where the driver search reads
// the whole cartridge a second time).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/digest.h"
#include "recompiler/self_heal.h"
#include "runtime/runtime_reset.h"
#include "session/run_game.h"

namespace {

constexpr double kConsoleHz = 59.7275;

// Each scene's code from 0x080000C0 (assembled with arm-none-eabi-as; the source is in the
// comments). All start with: mov r0,#0x04000000; mov r1,#0x400; orr r1,r1,#3; strh r1,[r0].
constexpr uint32_t kIdle[] = {0xe3a00301, 0xe3a01b01, 0xe3811003, 0xe1c010b0,
                              0xeafffffe};  // idle: b idle

// DISPSTAT VBlank interrupt, IE VBlank, IME on, handler at 0x03007FFC; then per frame
// 4096 passes of (add r5,r5,r4; subs r4,r4,#1; bne) and swi 0x050000 (VBlankIntrWait). The
// handler acknowledges IF and sets bit 0 of the BIOS's flags at 0x03007FF8.
constexpr uint32_t kVblank[] = {
    0xe3a00301, 0xe3a01b01, 0xe3811003, 0xe1c010b0, 0xe3a01008, 0xe1c010b4, 0xe2802c02, 0xe3a01001,
    0xe1c210b0, 0xe1c210b8, 0xe59f3040, 0xe28f1018, 0xe5831000, 0xe3a04a01, 0xe0855004, 0xe2544001,
    0x1afffffc, 0xef050000, 0xeafffff9, 0xe3a00301, 0xe2800c02, 0xe3a01001, 0xe1c010b2, 0xe59f0010,
    0xe1d020b0, 0xe3822001, 0xe1c020b0, 0xe12fff1e, 0x03007ffc, 0x03007ff8};

//   mov r0,#0x02000000; mov r1,#0; mov r6,#0x04000000
//   loop: add r1,r1,#1; eor r2,r1,r1,lsl #3; and r3,r1,#0xFF; str r2,[r0,r3,lsl #2]
//         ldr r4,[r0,r3,lsl #2]; adds r5,r4,r2; rorcs r7,r5,#7; ldrh r8,[r6,#6]
//         tst r1,#0x3F; bne loop; mul r9,r1,r2; b loop
constexpr uint32_t kCpu[] = {0xe3a00301, 0xe3a01b01, 0xe3811003, 0xe1c010b0, 0xe3a00402,
                             0xe3a01000, 0xe3a06301, 0xe2811001, 0xe0212181, 0xe20130ff,
                             0xe7802103, 0xe7904103, 0xe0945002, 0x21a073e5, 0xe1d680b6,
                             0xe311003f, 0x1afffff5, 0xe0090291, 0xeafffff3};

struct Scene {
  const char* name;
  const uint32_t* code;
  size_t words;
  bool needs_bios;
};

const Scene kScenes[] = {
    {"idle (b .)", kIdle, std::size(kIdle), false},
    {"vblank wait", kVblank, std::size(kVblank), true},
    {"cpu-bound", kCpu, std::size(kCpu), false},
};

void put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> make_rom(const Scene& scene) {
  std::vector<uint8_t> rom(0x200, 0);
  put32(rom, 0, 0xEA00002E);  // b 0x080000C0
  for (size_t i = 4; i < 0xA0; i += 4) put32(rom, i, 0x5A3C96E1);
  const char title[] = "SESSION BENCHBNCH01";
  for (size_t i = 0; i < sizeof title - 1; ++i) rom[0xA0 + i] = uint8_t(title[i]);
  rom[0xB2] = 0x96;
  uint8_t sum = 0;
  for (size_t i = 0xA0; i <= 0xBC; ++i) sum = uint8_t(sum + rom[i]);
  rom[0xBD] = uint8_t(0 - sum - 0x19);
  for (size_t i = 0; i < scene.words; ++i) put32(rom, 0xC0 + 4 * i, scene.code[i]);
  return rom;
}

std::string sha1_hex(const std::vector<uint8_t>& bytes) {
  uint8_t d[20];
  common::sha1(bytes.data(), bytes.size(), d);
  return common::to_hex(d, 20);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

velmora::RunStats run_session(const std::string& sha1, const std::string& bios, int frames) {
  std::string frames_text = std::to_string(frames);
  std::vector<std::string> args = {"bench_session", "--rom", "bench.gba", "--rom-sha1", sha1, "--bios",
                                   bios, "--bios-skip-intro", "--no-window", "--quiet", "--frames", frames_text};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The session's own lines would swamp the figures.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ::dup2(null_fd, 1);
  velmora::runtime_reset_for_tests();
  velmora::RunOptions options;
  velmora::RunStats stats;
  options.stats = &stats;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = velmora::run_game(int(args.size()), argv.data(), options);
  const auto t1 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(null_fd);
  ::close(saved);
  if (rc != 0) std::fprintf(stderr, "bench_session: the session ended with %d\n", rc);
  stats.loop_seconds = std::chrono::duration<double>(t1 - t0).count();  // the whole session
  return stats;
}

// A 32 MiB cartridge: the scene's header and code, then bytes of a fixed pseudo-random
// sequence (no save signature, no driver), with the driver's record at 16 MiB when asked.
std::vector<uint8_t> make_large_rom(const Scene& scene, bool with_driver) {
  std::vector<uint8_t> rom = make_rom(scene);
  rom.resize(size_t(32) << 20);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0x200; i < rom.size(); i += 8) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    for (size_t k = 0; k < 8; ++k) rom[i + k] = uint8_t(x >> (8 * k));
  }
  if (with_driver) {
    // The sound driver's record: its SoundInfo pointer, the "Smsh" tag, its work area in
    // IWRAM, VCOUNT's address and the driver's constant.
    const uint32_t record[] = {0x03007FF0, 0x68736D53, 0x03000400, 0x04000006, 0x00000350};
    for (size_t k = 0; k < 5; ++k) put32(rom, (size_t(16) << 20) + 4 * k, record[k]);
  }
  return rom;
}

// How a scene is run: self-heal off, forced interpretation, or self-heal as users leave it.
struct Mode {
  const char* name;
  bool heal;            // the switch left unset
  bool forced;          // VELMORA_FORCE_INTERP=1
  const char* backend;  // VELMORA_HEAL_BACKEND
  bool warm;            // from a cache an untimed first run filled
};

const Mode kModes[] = {
    {"self-heal off", false, false, "", false},  {"forced", false, true, "", false},
    {"self-heal tcc cold", true, false, "tcc", false}, {"self-heal tcc warm", true, false, "tcc", true},
    {"self-heal g++ cold", true, false, "gcc", false}, {"self-heal g++ warm", true, false, "gcc", true},
};

void apply_mode(const Mode& mode) {
  if (mode.forced)
    ::setenv("VELMORA_FORCE_INTERP", "1", 1);
  else
    ::unsetenv("VELMORA_FORCE_INTERP");
  if (mode.heal) {
    ::unsetenv("VELMORA_SELFHEAL_RECOMPILE");
    ::setenv("VELMORA_HEAL_BACKEND", mode.backend, 1);
  } else {
    ::setenv("VELMORA_SELFHEAL_RECOMPILE", "0", 1);
    ::unsetenv("VELMORA_HEAL_BACKEND");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  if (frames < 1 || runs < 1 || runs > 100) {
    std::fprintf(stderr, "usage: bench_session [frames >= 1] [runs 1-100]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path free_bios = fs::path(VELMORA_TESTROMS_DIR) / "free-bios" / "bios.bin";
  const bool have_free_bios = fs::exists(free_bios);
  const fs::path dir = fs::temp_directory_path() / ("velmora_bench_session_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  std::vector<uint8_t> bios(16384, 0);
  put32(bios, 0, 0xEAFFFFFE);  // never run: the session starts at the cartridge entry
  write_file("bios.bin", bios);
  ::setenv("VELMORA_MISS_FRAG", "NUL", 1);
  ::setenv("VELMORA_COVERAGE_JSON", "NUL", 1);

  int cache_count = 0;
  std::printf("bench_session: %d frames per run, %d run(s), headless; x real time at 59.7275 Hz (min/median/max)\n",
              frames, runs);
  for (const Scene& scene : kScenes) {
    if (scene.needs_bios && !have_free_bios) {
      std::printf("  %-12s skipped: no free BIOS at %s\n", scene.name, free_bios.c_str());
      continue;
    }
    const std::vector<uint8_t> rom = make_rom(scene);
    write_file("bench.gba", rom);
    const std::string bios_path = scene.needs_bios ? free_bios.string() : std::string("bios.bin");
    for (const Mode& mode : kModes) {
      apply_mode(mode);
      std::vector<double> fps;
      for (int i = 0; i < runs; ++i) {
        const std::string cache = (dir / ("cache_" + std::to_string(++cache_count))).string();
        ::setenv("VELMORA_HEAL_CACHE", cache.c_str(), 1);
        armv4t::self_heal_reset_for_tests();
        if (mode.warm) run_session(sha1_hex(rom), bios_path, frames);  // fills the cache, not timed
        armv4t::self_heal_reset_for_tests();
        fps.push_back(frames / run_session(sha1_hex(rom), bios_path, frames).loop_seconds);
      }
      armv4t::self_heal_reset_for_tests();
      std::sort(fps.begin(), fps.end());
      const double median = fps[fps.size() / 2];
      std::printf("  %-12s %-18s %9.1f frames/s  %7.2fx real time  (min %.2fx, max %.2fx)\n", scene.name, mode.name,
                  median, median / kConsoleHz, fps.front() / kConsoleHz, fps.back() / kConsoleHz);
      std::fflush(stdout);
    }
  }
  apply_mode(kModes[0]);

  std::printf("start-up of a 32 MiB cartridge, %d run(s): session start to main loop (min/median/max)\n", runs);
  for (const bool with_driver : {true, false}) {
    const std::vector<uint8_t> rom = make_large_rom(kScenes[0], with_driver);
    write_file("bench.gba", rom);
    const std::string sha1 = sha1_hex(rom);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) ms.push_back(1000.0 * run_session(sha1, "bios.bin", 1).startup_seconds);
    std::sort(ms.begin(), ms.end());
    std::printf("  %-20s %7.1f ms  (min %.1f, max %.1f)\n", with_driver ? "with sound driver" : "without sound driver",
                ms[ms.size() / 2], ms.front(), ms.back());
    std::fflush(stdout);
  }
  fs::current_path(dir.parent_path());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
