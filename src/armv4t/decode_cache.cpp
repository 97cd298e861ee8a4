#include "armv4t/decode_cache.h"

namespace armv4t {

std::unique_ptr<DecodeCache> decode_cache_create() { return std::make_unique<DecodeCache>(); }

void decode_cache_clear(DecodeCache& cache) {
  for (DecodeCacheEntry& e : cache.entries) e.filled = false;
  cache.misses = 0;
}

}  // namespace armv4t
