#include "common/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/digest_paths.h"
#include "launcher/digest.h"

namespace {

std::string sha1_hex(const std::string& s) {
  uint8_t out[20];
  common::sha1(s.data(), s.size(), out);
  return common::to_hex(out, 20);
}

std::string sha256_hex(const std::string& s) {
  uint8_t out[32];
  common::sha256(s.data(), s.size(), out);
  return common::to_hex(out, 32);
}

struct Vector {
  std::string input;
  const char* sha1;
  const char* sha256;
};

// FIPS 180 examples plus inputs that end on each side of the one/two-block padding edge.
const Vector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
     "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
};

TEST(Digest, PublishedVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(sha1_hex(v.input), v.sha1) << '"' << v.input << '"';
    EXPECT_EQ(sha256_hex(v.input), v.sha256) << '"' << v.input << '"';
  }
}

TEST(Digest, MillionA) {
  const std::string a(1000000, 'a');
  EXPECT_EQ(sha1_hex(a), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(sha256_hex(a), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digest, Crc32CheckValues) {
  EXPECT_EQ(common::crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(common::crc32("", 0), 0u);
  EXPECT_EQ(common::kCrc32Table[1], 0x77073096u);
}

// Streaming in arbitrary pieces gives the one-call digest, across every tail length that
// takes the one-block and the two-block padding paths.
TEST(Digest, StreamingMatchesOneCall) {
  for (size_t len : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::vector<uint8_t> data(len);
    for (size_t i = 0; i < len; ++i) data[i] = uint8_t(i * 31 + 7);
    uint8_t one1[20], one256[32];
    common::sha1(data.data(), len, one1);
    common::sha256(data.data(), len, one256);
    const uint32_t one_crc = common::crc32(data.data(), len);
    for (size_t piece : {1u, 3u, 17u, 64u}) {
      common::Sha1Context c1;
      common::Sha256Context c256;
      common::sha1_init(c1);
      common::sha256_init(c256);
      uint32_t crc = 0;
      for (size_t at = 0; at < len; at += piece) {
        const size_t n = std::min(piece, len - at);
        common::sha1_update(c1, data.data() + at, n);
        common::sha256_update(c256, data.data() + at, n);
        crc = common::crc32_update(crc, data.data() + at, n);
      }
      uint8_t s1[20], s256[32];
      common::sha1_final(c1, s1);
      common::sha256_final(c256, s256);
      EXPECT_EQ(common::to_hex(s1, 20), common::to_hex(one1, 20)) << len << "/" << piece;
      EXPECT_EQ(common::to_hex(s256, 32), common::to_hex(one256, 32)) << len << "/" << piece;
      EXPECT_EQ(crc, one_crc) << len << "/" << piece;
    }
  }
}

// The hardware paths (where this processor has them) and the portable ones give the same
// published values and agree on every length and alignment around their block sizes.
TEST(Digest, HardwareAndPortablePathsAgree) {
  struct Restore {
    ~Restore() { common::digest_use_hardware(true); }
  } restore;
  std::vector<uint8_t> data(4096 + 64);
  uint32_t x = 12345;
  for (uint8_t& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  const std::string million(1000000, 'a');
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "hardware" : "portable");
    common::digest_use_hardware(hardware);
    if (!hardware) {
      EXPECT_FALSE(common::digest_sha1_on_hardware());
      EXPECT_FALSE(common::digest_crc32_on_hardware());
    }
    for (const Vector& v : kVectors) EXPECT_EQ(sha1_hex(v.input), v.sha1) << '"' << v.input << '"';
    EXPECT_EQ(sha1_hex(million), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(common::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(common::crc32(million.data(), million.size()), 0xDC25BFBCu);  // a million 'a'
  }
  // Both paths over every length from 0 to 300 and a few large ones, at odd offsets.
  for (size_t offset : {0u, 1u, 7u}) {
    for (size_t len = 0; len + offset <= data.size(); len += (len < 300 ? 1 : 509)) {
      uint8_t hw[20], sw[20];
      common::digest_use_hardware(true);
      common::sha1(data.data() + offset, len, hw);
      const uint32_t hw_crc = common::crc32(data.data() + offset, len);
      common::digest_use_hardware(false);
      common::sha1(data.data() + offset, len, sw);
      const uint32_t sw_crc = common::crc32(data.data() + offset, len);
      EXPECT_EQ(common::to_hex(hw, 20), common::to_hex(sw, 20)) << len << "@" << offset;
      EXPECT_EQ(hw_crc, sw_crc) << len << "@" << offset;
    }
  }
}

// The rolling window search finds what checking every window in turn finds: the first
// window at a multiple of the step with the wanted CRC, or none; across buffer sizes that
// exercise its side-by-side stretches and its tail.
TEST(Digest, WindowSearchMatchesWindowByWindow) {
  auto first_by_brute_force = [](const std::vector<uint8_t>& d, size_t width, size_t step, uint32_t crc) {
    for (size_t at = 0; at + width <= d.size(); at += step)
      if (common::crc32(d.data() + at, width) == crc) return at;
    return SIZE_MAX;
  };
  uint32_t x = 99;
  for (size_t size : {47u, 48u, 49u, 200u, 1000u, 4097u, 20000u}) {
    std::vector<uint8_t> d(size);
    for (uint8_t& b : d) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    for (size_t step : {1u, 2u, 4u}) {
      for (size_t planted : {size_t(0), size / 3, size / 2, size > 48 ? size - 48 : 0}) {
        if (planted + 48 > size) continue;
        const uint32_t crc = common::crc32(d.data() + planted, 48);
        EXPECT_EQ(common::crc32_find_window(d.data(), size, 48, step, crc),
                  first_by_brute_force(d, 48, step, crc))
            << size << " step " << step << " planted " << planted;
      }
      EXPECT_EQ(common::crc32_find_window(d.data(), size, 48, step, 0x12345678u),
                first_by_brute_force(d, 48, step, 0x12345678u));
    }
  }
}

// A cartridge-sized buffer is searched in parts at once: the match found is still the first,
// whichever part holds it, and a window straddling two parts is found too.
TEST(Digest, WindowSearchOverALargeBufferFindsTheFirstMatch) {
  std::vector<uint8_t> d(9u << 20);
  uint32_t x = 7;
  for (uint8_t& b : d) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  const size_t quarter = (d.size() - 48) / 4;
  for (const size_t planted : {3 * quarter + 1000, quarter - 20, 2 * quarter - 4}) {
    const size_t at = planted & ~size_t(3);
    const uint32_t crc = common::crc32(d.data() + at, 48);
    size_t expected = SIZE_MAX;
    for (size_t i = 0; i + 48 <= d.size() && expected == SIZE_MAX; i += 4)
      if (common::crc32(d.data() + i, 48) == crc) expected = i;
    EXPECT_EQ(common::crc32_find_window(d.data(), d.size(), 48, 4, crc), expected) << at;
  }
}

TEST(Digest, HexRoundTripAndRejects) {
  uint8_t bytes[3];
  EXPECT_TRUE(common::from_hex("0aFf10", bytes, 3));
  EXPECT_EQ(common::to_hex(bytes, 3), "0aff10");
  EXPECT_FALSE(common::from_hex("0aFf1", bytes, 3));
  EXPECT_FALSE(common::from_hex("0aFg10", bytes, 3));
}

TEST(LauncherDigest, NamesWrapTheCommonDigests) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  uint8_t d1[20];
  char hex[41];
  digest_sha1(abc, 3, d1);
  digest_sha1_hex(d1, hex);
  EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
  uint8_t d256[32];
  digest_sha256(abc, 3, d256);
  EXPECT_EQ(common::to_hex(d256, 32),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest_crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(digest_crc32(nullptr, 0), 0u);
}

}  // namespace
