// The launcher's digest names: whole-buffer CRC-32, SHA-1 and SHA-256, the SHA-1 hex form
// and the block functions, all over the program's one digest implementation.
#pragma once

#include <cstdint>

uint32_t digest_crc32(const uint8_t* data, uint64_t len);
void digest_sha1(const uint8_t* data, uint64_t len, uint8_t out[20]);
void digest_sha1_hex(const uint8_t digest[20], char out[41]);
void digest_sha256(const uint8_t* data, uint64_t len, uint8_t out[32]);
void sha1_transform(uint32_t state[5], const uint8_t block[64]);
void digest_sha256_block(uint32_t state[8], const uint8_t block[64]);
