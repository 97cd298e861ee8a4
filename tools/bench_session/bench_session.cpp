// bench_session [frames]: runs a CPU-bound guest program through run_game headless for a
// number of frames (default 3000), once in the default mode and once with
// VELMORA_FORCE_INTERP=1, and prints emulated frames per second and the ratio to the
// console's 59.7275 Hz.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/digest.h"
#include "runtime/runtime_reset.h"
#include "session/run_game.h"

namespace {

constexpr double kConsoleHz = 59.7275;

// The guest loop (ARM, from 0x080000C0): a store, a load, ALU work with flags, a conditional
// rotate, a VCOUNT read every pass and a multiply every 64 passes; it never waits.
//   mov r0,#0x02000000; mov r1,#0; mov r6,#0x04000000
//   loop: add r1,r1,#1; eor r2,r1,r1,lsl #3; and r3,r1,#0xFF; str r2,[r0,r3,lsl #2]
//         ldr r4,[r0,r3,lsl #2]; adds r5,r4,r2; rorcs r7,r5,#7; ldrh r8,[r6,#6]
//         tst r1,#0x3F; bne loop; mul r9,r1,r2; b loop
constexpr uint32_t kLoop[] = {0xE3A00402, 0xE3A01000, 0xE3A06301, 0xE2811001, 0xE0212181,
                              0xE20130FF, 0xE7802103, 0xE7904103, 0xE0945002, 0x21A073E5,
                              0xE1D680B6, 0xE311003F, 0x1AFFFFF5, 0xE0090291, 0xEAFFFFF3};

void put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> make_rom() {
  std::vector<uint8_t> rom(0x200, 0);
  put32(rom, 0, 0xEA00002E);  // b 0x080000C0
  for (size_t i = 4; i < 0xA0; i += 4) put32(rom, i, 0x5A3C96E1);
  const char title[] = "SESSION BENCHBNCH01";
  for (size_t i = 0; i < sizeof title - 1; ++i) rom[0xA0 + i] = uint8_t(title[i]);
  rom[0xB2] = 0x96;
  uint8_t sum = 0;
  for (size_t i = 0xA0; i <= 0xBC; ++i) sum = uint8_t(sum + rom[i]);
  rom[0xBD] = uint8_t(0 - sum - 0x19);
  for (size_t i = 0; i < std::size(kLoop); ++i) put32(rom, 0xC0 + 4 * i, kLoop[i]);
  return rom;
}

std::string sha1_hex(const std::vector<uint8_t>& bytes) {
  uint8_t d[20];
  common::sha1(bytes.data(), bytes.size(), d);
  char text[41];
  for (int i = 0; i < 20; ++i) std::snprintf(text + 2 * i, 3, "%02x", d[i]);
  return text;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

double run_seconds(const std::string& sha1, int frames) {
  std::string frames_text = std::to_string(frames);
  std::vector<std::string> args = {"bench_session", "--rom", "bench.gba", "--rom-sha1", sha1, "--bios",
                                   "bios.bin", "--bios-skip-intro", "--no-window", "--quiet", "--frames", frames_text};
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
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = velmora::run_game(int(args.size()), argv.data(), options);
  const auto t1 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(null_fd);
  ::close(saved);
  if (rc != 0) std::fprintf(stderr, "bench_session: the session ended with %d\n", rc);
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  if (frames < 1) {
    std::fprintf(stderr, "usage: bench_session [frames >= 1]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("velmora_bench_session_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  const std::vector<uint8_t> rom = make_rom();
  std::vector<uint8_t> bios(16384, 0);
  put32(bios, 0, 0xEAFFFFFE);  // never run: the session starts at the cartridge entry
  write_file("bench.gba", rom);
  write_file("bios.bin", bios);
  ::setenv("VELMORA_MISS_FRAG", "NUL", 1);
  ::setenv("VELMORA_COVERAGE_JSON", "NUL", 1);

  std::printf("bench_session: %d frames of a CPU-bound guest loop, headless\n", frames);
  for (int forced = 0; forced < 2; ++forced) {
    if (forced)
      ::setenv("VELMORA_FORCE_INTERP", "1", 1);
    else
      ::unsetenv("VELMORA_FORCE_INTERP");
    const double seconds = run_seconds(sha1_hex(rom), frames);
    const double fps = frames / seconds;
    std::printf("  %-20s %8.3f s  %9.1f frames/s  %6.2fx real time (59.7275 Hz)\n",
                forced ? "forced interpreter" : "default", seconds, fps, fps / kConsoleHz);
  }
  fs::current_path(dir.parent_path());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
