// The digests' bulk loops on the x86 instructions made for them: SHA-1 on the SHA
// extensions, CRC-32 by carry-less multiplication (folding 64 bytes at a time, then a Barrett
// reduction), each compiled for its instruction set alone and chosen at run time only when
// the processor reports it. digest.cpp keeps the portable loops and picks one.
#include "common/digest_paths.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#include <utility>

namespace common {

namespace {

// One group of four SHA-1 rounds (G = 0..19) with the message schedule's share of it: W
// holds W[4g .. 4g+3] in rotation, E the two alternating E values.
template <int G>
[[gnu::target("sha,sse4.1,ssse3")]] inline void sha1_group(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i* w) {
  __m128i& cur = (G % 2 == 0) ? e0 : e1;
  __m128i& other = (G % 2 == 0) ? e1 : e0;
  if constexpr (G == 0) {
    cur = _mm_add_epi32(cur, w[0]);
  } else {
    cur = _mm_sha1nexte_epu32(cur, w[G % 4]);
  }
  other = abcd;
  if constexpr (G >= 3 && G <= 18) w[(G + 1) % 4] = _mm_sha1msg2_epu32(w[(G + 1) % 4], w[G % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, cur, G / 5);
  if constexpr (G >= 1 && G <= 16) w[(G + 3) % 4] = _mm_sha1msg1_epu32(w[(G + 3) % 4], w[G % 4]);
  if constexpr (G >= 2 && G <= 17) w[(G + 2) % 4] = _mm_xor_si128(w[(G + 2) % 4], w[G % 4]);
}

template <int... G>
[[gnu::target("sha,sse4.1,ssse3")]] inline void sha1_groups(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i* w,
                                                            std::integer_sequence<int, G...>) {
  (sha1_group<G>(abcd, e0, e1, w), ...);
}

[[gnu::target("sha,sse4.1,ssse3")]] void sha1_blocks_sha_ext(uint32_t state[5], const uint8_t* data, size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abcd_before = abcd;
    const __m128i e_before = e0;
    __m128i e1;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
    sha1_groups(abcd, e0, e1, w, std::make_integer_sequence<int, 20>{});
    e0 = _mm_sha1nexte_epu32(e0, e_before);
    abcd = _mm_add_epi32(abcd, abcd_before);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i load16(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the fold constants (the two halves apart), plus the next 16 bytes.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

// CRC-32 (reflected 0xEDB88320) of len bytes, len a multiple of 16 and at least 64, from the
// register value `crc` (already inverted by the caller). The constants are x^k mod P for the
// fold distances (4x128+32 and 4x128-32 bits, 128+32 and 128-32 bits, 64 bits) and the
// Barrett pair (P and floor(x^64 / P)), all bit-reflected.
[[gnu::target("pclmul,sse4.1")]] uint32_t crc32_fold_clmul(uint32_t crc, const uint8_t* p, size_t len) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x2 = load16(p + 16), x3 = load16(p + 32), x4 = load16(p + 48);
  p += 64;
  len -= 64;
  while (len >= 64) {
    x1 = fold(x1, k1k2, load16(p));
    x2 = fold(x2, k1k2, load16(p + 16));
    x3 = fold(x3, k1k2, load16(p + 32));
    x4 = fold(x4, k1k2, load16(p + 48));
    p += 64;
    len -= 64;
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  while (len >= 16) {
    x1 = fold(x1, k3k4, load16(p));
    p += 16;
    len -= 16;
  }
  // 128 bits to 64, then to 32 with the Barrett reduction.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

struct Features {
  bool sha = false;
  bool clmul = false;
};

Features detect() {
  Features f;
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    f.clmul = (c & bit_PCLMUL) != 0 && sse41;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) f.sha = (b & bit_SHA) != 0 && ssse3 && sse41;
  }
  return f;
}

const Features& features() {
  static const Features f = detect();
  return f;
}

}  // namespace

Sha1BlocksFn sha1_blocks_hardware() { return features().sha ? &sha1_blocks_sha_ext : nullptr; }
Crc32FoldFn crc32_fold_hardware() { return features().clmul ? &crc32_fold_clmul : nullptr; }

}  // namespace common

#else

namespace common {
Sha1BlocksFn sha1_blocks_hardware() { return nullptr; }
Crc32FoldFn crc32_fold_hardware() { return nullptr; }
}  // namespace common

#endif
