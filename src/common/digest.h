// CRC-32 (IEEE 802.3 / zlib), SHA-1 and SHA-256 (FIPS 180-4): the one implementation of
// each digest in the program. Whole-buffer calls and incremental contexts give the same
// results; the runtime's and the launcher's digest names wrap these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

// ---- CRC-32 -------------------------------------------------------------------------
// Reflected polynomial 0xEDB88320, table built at compile time.
extern const std::array<uint32_t, 256> kCrc32Table;

// Continue a CRC over more bytes: start with crc = 0 and feed the previous result back in.
uint32_t crc32_update(uint32_t crc, const void* data, size_t len);
inline uint32_t crc32(const void* data, size_t len) { return crc32_update(0, data, len); }

// The first offset, a multiple of `step`, whose `width` bytes (all inside [data, data + size))
// have the CRC-32 `crc`; SIZE_MAX when none has. A rolling CRC: one table step per byte
// whatever the width.
size_t crc32_find_window(const void* data, size_t size, size_t width, size_t step, uint32_t crc);

// ---- SHA-1 --------------------------------------------------------------------------
struct Sha1Context {
  uint32_t state[5];
  uint64_t total_bytes;
  uint8_t block[64];
  uint32_t block_len;
};

// The compression function: adds one 64-byte block into state (no padding, no length).
void sha1_transform(uint32_t state[5], const uint8_t block[64]);
void sha1_init(Sha1Context& ctx);
void sha1_update(Sha1Context& ctx, const void* data, size_t len);
void sha1_final(Sha1Context& ctx, uint8_t out[20]);
void sha1(const void* data, size_t len, uint8_t out[20]);

// ---- SHA-256 ------------------------------------------------------------------------
struct Sha256Context {
  uint32_t state[8];
  uint64_t total_bytes;
  uint8_t block[64];
  uint32_t block_len;
};

void sha256_transform(uint32_t state[8], const uint8_t block[64]);
void sha256_init(Sha256Context& ctx);
void sha256_update(Sha256Context& ctx, const void* data, size_t len);
void sha256_final(Sha256Context& ctx, uint8_t out[32]);
void sha256(const void* data, size_t len, uint8_t out[32]);

// ---- Hex ----------------------------------------------------------------------------
// Lower-case hex, two digits per byte in byte order.
std::string to_hex(const uint8_t* bytes, size_t len);
// Parses exactly 2*len hex digits (either case) into bytes; false on any other input.
bool from_hex(const std::string& text, uint8_t* out, size_t len);

}  // namespace common
