// ROM patch formats: IPS, its 32-bit-offset variant IPS32, and BPS, applied in memory. Each
// reader takes the source image and the whole patch as bytes and returns a newly allocated
// patched image (C allocator: release with free); none touches a file. Patches come from
// the player and are untrusted: every read is bounded by the patch, every write by the
// image, and no image larger than kPatchOutputLimit is ever allocated.
#pragma once

#include <cstdint>

// The largest image a patch may produce: no cartridge is larger.
inline constexpr uint64_t kPatchOutputLimit = 128ull * 1024 * 1024;

// Picks the reader by the patch's magic ("PATCH", "IPS32", "BPS1"; anything else goes to
// the IPS reader, which refuses it). The out pointers are written only on success; a null
// source is allowed only with source_len 0.
bool patch_apply(const uint8_t* source, uint64_t source_len, const uint8_t* patch,
                 uint64_t patch_len, uint8_t** out_data, uint64_t* out_len);
bool patch_apply_ips(const uint8_t* source, uint64_t source_len, const uint8_t* patch,
                     uint64_t patch_len, uint8_t** out_data, uint64_t* out_len);
// BPS: the patch's own CRC-32 and the source's are checked before anything else is read;
// the target's after the last action.
bool patch_apply_bps(const uint8_t* source, uint64_t source_len, const uint8_t* patch,
                     uint64_t patch_len, uint8_t** out_data, uint64_t* out_len);
