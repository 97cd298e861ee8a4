// The small deterministic generator (SplitMix64) behind the emitter's differential test: the
// corpus tool draws encodings with it and the test draws CPU states, so a seed names the
// same run everywhere.
#pragma once

#include <cstdint>

namespace guest_generator {

struct SplitMix {
  uint64_t s;
  uint32_t next() {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
  }
  uint32_t below(uint32_t n) { return next() % n; }
  bool chance(uint32_t percent) { return below(100) < percent; }
};

}  // namespace guest_generator
