// The bulk loops behind common/digest.h: portable ones and, where the processor has the
// instructions for them, hardware ones (digest_x86.cpp). Chosen once at run time; tests can
// turn the hardware paths off to check the portable ones against the same vectors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

// Adds `blocks` 64-byte blocks into the SHA-1 state.
using Sha1BlocksFn = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);
// Continues the CRC-32 register (inverted form) over len bytes, len a multiple of 16, >= 64.
using Crc32FoldFn = uint32_t (*)(uint32_t crc, const uint8_t* data, size_t len);

// Null when the processor lacks the instructions (or the build targets another processor).
Sha1BlocksFn sha1_blocks_hardware();
Crc32FoldFn crc32_fold_hardware();

// Whether the digests use the hardware paths the processor offers (default: yes).
void digest_use_hardware(bool on);
// Whether SHA-1 and CRC-32 run on hardware paths now.
bool digest_sha1_on_hardware();
bool digest_crc32_on_hardware();

}  // namespace common
