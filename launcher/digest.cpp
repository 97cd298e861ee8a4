/*
 * Forwards the launcher's digest calls to the shared implementation in common, adding only a copy
 * of the hex text into the caller's buffer.
 */
#include "launcher/digest.h"

#include <cstring>

#include "common/digest.h"

uint32_t digest_crc32(const uint8_t* data, uint64_t len) { return common::crc32(data, len); }

void digest_sha1(const uint8_t* data, uint64_t len, uint8_t out[20]) {
  common::sha1(data, len, out);
}

void digest_sha1_hex(const uint8_t digest[20], char out[41]) {
  const std::string hex = common::to_hex(digest, 20);
  // Twenty bytes give 40 hex digits, and the 41st byte copied is the terminating zero from
  // c_str().
  std::memcpy(out, hex.c_str(), 41);
}

void digest_sha256(const uint8_t* data, uint64_t len, uint8_t out[32]) {
  common::sha256(data, len, out);
}

void sha1_transform(uint32_t state[5], const uint8_t block[64]) {
  common::sha1_transform(state, block);
}

void digest_sha256_block(uint32_t state[8], const uint8_t block[64]) {
  common::sha256_transform(state, block);
}
