// The decode cache answers with the record the decoder gives for exactly this address, word
// and state: a fresh entry never passes for a fetch, and entries that share a slot or a key
// part are told apart.
#include <gtest/gtest.h>

#include "armv4t/decode_cache.h"

namespace {

using armv4t::DecodedInsn;

void expect_decoded(armv4t::DecodeCache& cache, uint32_t word, uint32_t pc, bool thumb) {
  const DecodedInsn& got = armv4t::decode_cache_lookup(cache, word, pc, thumb);
  const DecodedInsn want = thumb ? armv4t::armv4t_decode_thumb(uint16_t(word), pc) : armv4t::armv4t_decode_arm(word, pc);
  EXPECT_EQ(got.pc, want.pc);
  EXPECT_EQ(got.raw, want.raw);
  EXPECT_EQ(got.thumb, want.thumb);
  EXPECT_EQ(got.type, want.type) << std::hex << "word=" << word << " pc=" << pc << " thumb=" << thumb;
  EXPECT_EQ(got.target, want.target);
}

TEST(FastpathDecodeCache, EveryLookupGetsTheRecordOfItsOwnKey) {
  auto cache = armv4t::decode_cache_create();
  struct Fetch {
    uint32_t word, pc;
    bool thumb;
  };
  const Fetch fetches[] = {
      {0x00000000u, 0x00000000u, false},  // the all-zero key of a fresh table would look like this
      {0x0000u, 0x00000000u, true},
      {0xEAFFFFFEu, 0x08000000u, false},  // b . in ARM
      {0xE7FEu, 0x08000000u, true},       // b . in Thumb at the same address
      {0xEAFFFFFEu, 0x08004000u, false},  // same slot (8192 halfwords apart), other address
      {0xEA000010u, 0x08000000u, false},  // same address, code rewritten
      {0x0000E7FEu, 0x08000000u, false},  // an ARM word equal to the Thumb one
  };
  for (int round = 0; round < 2; ++round) {  // decoded, then from the cache
    for (const Fetch& f : fetches) expect_decoded(*cache, f.word, f.pc, f.thumb);
  }
  const uint64_t misses = cache->misses;
  expect_decoded(*cache, 0x0000E7FEu, 0x08000000u, false);
  EXPECT_EQ(cache->misses, misses) << "a repeated fetch is answered from the cache";
  armv4t::decode_cache_clear(*cache);
  EXPECT_EQ(cache->misses, 0u);
  expect_decoded(*cache, 0x00000000u, 0x00000000u, false);
  EXPECT_EQ(cache->misses, 1u) << "a cleared entry is decoded again";
}

}  // namespace
