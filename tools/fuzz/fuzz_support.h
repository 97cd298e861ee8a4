// Shared by the fuzz targets of this folder: the check that stops a run on a broken property
// (an abort, which libFuzzer and the replay driver both report with the input that caused
// it), and a scratch file for the readers that take a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

// A folder of this process's own under the temporary folder, made on first use and removed
// when the process ends normally.
inline const std::string& scratch_folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora_fuzz_XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Gone at a normal end (an input that faults keeps it for a look). The handler keeps its
    // own copy of the name: it runs after this function's static is destroyed.
    static const std::string* const made = new std::string(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*made, ec);
    });
    return pattern;
  }();
  return folder;
}

inline std::string scratch_file(const char* name) { return scratch_folder() + "/" + name; }

// Replaces the file with the given bytes (the readers under test take paths).
inline void write_scratch(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);
}

// Whether this input gets a target's costly checks (a save-and-restore round trip). The
// replay driver checks every input; under libFuzzer one input in 16, chosen by the input's
// own bytes, so a fault found on a checked input replays the same way.
inline bool checked_in_full(const uint8_t* data, size_t size) {
#ifdef VELMORA_FUZZING
  // The size and the bytes at both ends: hashing a whole state would cost more than the
  // restore it decides about.
  uint32_t h = 2166136261u ^ uint32_t(size);
  const size_t head = size < 64 ? size : 64;
  for (size_t i = 0; i < head; ++i) h = (h ^ data[i]) * 16777619u;
  for (size_t i = size > 128 ? size - 64 : head; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return (h & 15) == 0;
#else
  (void)data;
  (void)size;
  return true;
#endif
}

// Takes the input apart from the front: a few bytes that choose what to do, then the rest.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return v;
  }
  std::string_view rest() const { return {reinterpret_cast<const char*>(data), size}; }
};

}  // namespace fuzz
