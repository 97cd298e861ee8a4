// The finder's view of its code image: address translation through the code-copy mappings,
// bounds tests, reads, and the plausibility tests that decide whether an address looks like
// the start of code. The readers check nothing themselves: every caller tests the bytes with
// finder_image_contains first, and a read past the image is a fault that stops the program.
#pragma once

#include <cstdint>

#include "armv4t/decoder.h"
#include "recompiler/finder.h"

namespace armv4t {

// Image address of a guest address: through the first mapping whose run range holds it,
// else the address itself.
uint32_t finder_translate(const EmitContext& ctx, uint32_t address);

// The n bytes from the (translated) address all lie in the image.
bool finder_image_contains(const EmitContext& ctx, uint32_t address, uint32_t n);
// The first byte of the translated address lies in the image.
bool finder_image_address(const EmitContext& ctx, uint32_t address, uint32_t* image_address);
// The untranslated address lies in the image.
bool finder_in_image(const EmitContext& ctx, uint32_t address);
// The n bytes at an image address (no translation) lie in the image.
bool finder_image_holds(const EmitContext& ctx, uint64_t image_address, uint32_t n);

uint16_t finder_image_read16(const EmitContext& ctx, uint32_t address);
uint32_t finder_image_read32(const EmitContext& ctx, uint32_t address);
// Reads at an image address, without translation.
uint16_t finder_image_read16_at(const EmitContext& ctx, uint64_t image_address);
uint32_t finder_image_read32_at(const EmitContext& ctx, uint64_t image_address);

bool finder_is_excluded(const EmitContext& ctx, uint32_t address);

// Aligned, in the image, not excluded, and `deep` ? 6 : 1 defined instructions from there
// (fewer when the image ends after at least one).
bool finder_plausible_code(const EmitContext& ctx, uint32_t address, uint8_t thumb, bool deep);
// The same, for an address that must also lie in the image untranslated.
bool finder_plausible_target(const EmitContext& ctx, uint32_t address, uint8_t thumb, bool deep);
// STMDB SP!, {..., LR} at address or address + 4.
bool finder_has_arm_push_lr(const EmitContext& ctx, uint32_t address);

// Decodes the instruction at a guest address whose bytes the caller has checked.
DecodedInsn finder_decode(const EmitContext& ctx, uint32_t address, uint8_t thumb);

}  // namespace armv4t
