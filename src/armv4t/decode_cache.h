// A direct-mapped cache of decoded instructions keyed by (address, instruction word, state).
// The word is always fetched afresh and compared, so code written at run time is decoded
// again; only the decode work is saved.
#pragma once

#include <cstdint>
#include <memory>

#include "armv4t/decoder.h"

namespace armv4t {

inline constexpr uint32_t kDecodeCacheEntries = 8192;

// The whole key in one word: the instruction word above the address, whose bit 0 (always
// clear in an aligned fetch address) holds the state. A Thumb word has no upper half, so the
// all-ones key of an empty entry never matches a fetch.
inline constexpr uint64_t kDecodeCacheEmpty = ~uint64_t(0);

inline uint64_t decode_cache_key(uint32_t word, uint32_t pc, bool thumb) {
  return uint64_t(word) << 32 | (pc & ~1u) | (thumb ? 1u : 0u);
}

struct DecodeCacheEntry {
  uint64_t key = kDecodeCacheEmpty;
  DecodedInsn insn;
};

struct DecodeCache {
  DecodeCacheEntry entries[kDecodeCacheEntries];
  uint64_t misses;  // decodes done
};

// Every entry empty, on the heap (the table is several hundred KiB).
std::unique_ptr<DecodeCache> decode_cache_create();
void decode_cache_clear(DecodeCache& cache);

// The decoded record of `word` fetched from `pc` (aligned for the state) in the given state.
inline const DecodedInsn& decode_cache_lookup(DecodeCache& cache, uint32_t word, uint32_t pc, bool thumb) {
  DecodeCacheEntry& e = cache.entries[(pc >> 1) & (kDecodeCacheEntries - 1)];
  const uint64_t key = decode_cache_key(word, pc, thumb);
  if (e.key == key) return e.insn;
  ++cache.misses;
  e.insn = thumb ? armv4t_decode_thumb(static_cast<uint16_t>(word), pc) : armv4t_decode_arm(word, pc);
  e.key = key;
  return e.insn;
}

}  // namespace armv4t
