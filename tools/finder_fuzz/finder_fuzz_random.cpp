// finder_fuzz_random [seconds [seed]] | finder_fuzz_random --replay FILE...
// The function finder on random inputs (a header choosing seeds and options, then an image
// of random words mixed with instruction shapes the finder follows: calls, pushes and pops,
// PC-relative loads, table loads, code pointers), for the given time (default 60 s). Build it
// with the sanitizers (VELMORA_SANITIZE) so a bad read or undefined behaviour stops it; each
// input is written to finder_fuzz_last.bin before it runs, so a crash leaves its input behind.
// --replay runs saved inputs (regression cases). Where clang's libFuzzer exists,
// run_libfuzzer.sh drives the same entry with coverage guidance.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/finder_fuzz_input.h"

namespace {

// Words that steer the scan into the paths worth exercising.
uint32_t shaped_word(std::mt19937& rng, uint32_t image_words) {
  const uint32_t r = rng();
  const uint32_t addr = 0x08000000u + 4u * (rng() % (image_words ? image_words : 1));
  switch (r % 16) {
    case 0: return 0xE92D4000u | (rng() & 0x1FF0u);                  // stmdb sp!, {.., lr}
    case 1: return 0xE8BD8000u | (rng() & 0x1FF0u);                  // ldmia sp!, {.., pc}
    case 2: return 0xE59F0000u | ((rng() % 16) << 12) | (rng() & 0x3FCu);  // ldr rX, [pc, #]
    case 3: return 0xE7900100u | ((rng() % 16) << 16) | ((rng() % 16) << 12) | (rng() % 16);  // ldr [rb, ri, lsl #2]
    case 4: return 0xE12FFF10u | (rng() % 16);                       // bx rX
    case 5: return addr | (rng() & 1u);                              // a code pointer
    case 6: return 0xEB000000u | (rng() & 0x00FFFFFFu);              // bl
    case 7: return 0x0A000000u | (rng() & 0x00FFFFFFu);              // beq
    case 8: return 0xF000F800u | (rng() & 0x07FF07FFu);              // thumb bl pair
    case 9: return 0x2800D800u | (rng() & 0x07FF00FFu);              // cmp r0, #n; bhi
    case 10: return 0x46874800u | (rng() & 0x07FFu);                 // ldr r0, [pc]; mov pc, r0
    case 11: return 0xE3500000u | ((rng() % 16) << 16) | (rng() & 0xFFu);  // cmp rX, #n
    case 12: return 0xB500BD00u;                                     // push {lr} / pop {pc}
    case 13: return 0;
    default: return rng();
  }
}

std::vector<uint8_t> random_input(std::mt19937& rng) {
  const uint32_t words = rng() % 4 == 0 ? rng() % 16 : rng() % 4096;
  std::vector<uint8_t> input(finder_fuzz::kHeaderBytes + 4 * size_t(words) + rng() % 4);
  for (size_t i = 0; i < finder_fuzz::kHeaderBytes; ++i) input[i] = static_cast<uint8_t>(rng());
  const bool shaped = rng() % 4 != 0;
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t w = shaped ? shaped_word(rng, words) : rng();
    std::memcpy(&input[finder_fuzz::kHeaderBytes + 4 * size_t(i)], &w, 4);
  }
  for (size_t i = finder_fuzz::kHeaderBytes + 4 * size_t(words); i < input.size(); ++i)
    input[i] = static_cast<uint8_t>(rng());
  return input;
}

bool read_input(const char* path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

void keep_input(const std::vector<uint8_t>& input) {
  if (std::FILE* f = std::fopen("finder_fuzz_last.bin", "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--replay") == 0) {
    std::vector<uint8_t> input;
    for (int i = 2; i < argc; ++i) {
      if (!read_input(argv[i], input)) {
        std::fprintf(stderr, "finder_fuzz_random: cannot read %s\n", argv[i]);
        return 1;
      }
      std::printf("%s: %zu functions\n", argv[i], finder_fuzz::run_one(input.data(), input.size()));
    }
    return 0;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : std::random_device{}();
  std::mt19937 rng(seed);
  const auto start = std::chrono::steady_clock::now();
  uint64_t runs = 0, functions = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    const std::vector<uint8_t> input = random_input(rng);
    keep_input(input);
    functions += finder_fuzz::run_one(input.data(), input.size());
    ++runs;
  }
  std::printf("finder_fuzz_random: seed %u, %llu inputs, %llu functions found, no fault\n", seed,
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(functions));
  return 0;
}
