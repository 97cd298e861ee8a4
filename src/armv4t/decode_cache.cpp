/*
 * Allocates the decode cache and empties it by key alone, since a lookup compares only the key.
 */
#include "armv4t/decode_cache.h"

namespace armv4t {

std::unique_ptr<DecodeCache> decode_cache_create() {
  auto cache = std::make_unique<DecodeCache>();
  cache->misses = 0;
  return cache;
}

void decode_cache_clear(DecodeCache& cache) {
  for (DecodeCacheEntry& e : cache.entries) e.key = kDecodeCacheEmpty;
  cache.misses = 0;
}

}  // namespace armv4t
