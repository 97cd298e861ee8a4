// A direct-mapped cache of decoded instructions keyed by (address, instruction word, state).
// The word is always fetched afresh and compared, so code written at run time is decoded
// again; only the decode work is saved.
#pragma once

#include <cstdint>
#include <memory>

#include "armv4t/decoder.h"

namespace armv4t {

inline constexpr uint32_t kDecodeCacheEntries = 8192;

struct DecodeCacheEntry {
  bool filled;
  DecodedInsn insn;
};

struct DecodeCache {
  DecodeCacheEntry entries[kDecodeCacheEntries];
  uint64_t misses;  // decodes done
};

// Value-initialised on the heap (the table is several hundred KiB).
std::unique_ptr<DecodeCache> decode_cache_create();
void decode_cache_clear(DecodeCache& cache);

// The decoded record of `word` fetched from `pc` in the given state.
inline const DecodedInsn& decode_cache_lookup(DecodeCache& cache, uint32_t word, uint32_t pc, bool thumb) {
  DecodeCacheEntry& e = cache.entries[(pc >> 1) & (kDecodeCacheEntries - 1)];
  if (e.filled && e.insn.pc == pc && e.insn.raw == word && e.insn.thumb == thumb) {
    return e.insn;
  }
  ++cache.misses;
  e.insn = thumb ? armv4t_decode_thumb(static_cast<uint16_t>(word), pc) : armv4t_decode_arm(word, pc);
  e.filled = true;
  return e.insn;
}

}  // namespace armv4t
