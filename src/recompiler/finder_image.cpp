// Image access and plausibility tests of the function finder.
#include "recompiler/finder_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace armv4t {

namespace {

// Instructions a deep plausibility test decodes.
constexpr int kPlausibleDepth = 6;

// A failed bounds test in a caller ends here and never returns, so the readers need no error
// value. The message is flushed before the abort, which need not flush streams.
[[noreturn]] void read_past_image(uint64_t image_address, uint32_t n) {
  std::fprintf(stderr, "[finder] internal fault: %u-byte read at image address 0x%llX outside the image\n",
               n, static_cast<unsigned long long>(image_address));
  std::fflush(stderr);
  std::abort();
}

// Offset of an image address from the image's first byte, when at least one byte is there.
bool image_offset(const EmitContext& ctx, uint64_t image_address, uint64_t* offset) {
  // Testing the lower edge first keeps the unsigned subtraction from wrapping. An image of size
  // zero fails the second test for any address.
  if (image_address < ctx.image_base) return false;
  const uint64_t off = image_address - ctx.image_base;
  if (off >= ctx.image_size) return false;
  *offset = off;
  return true;
}

// The address the readers use: the translation when it lies in the image, else the address.
uint32_t read_address(const EmitContext& ctx, uint32_t address) {
  // Once finder_image_contains has passed, the translation lies in the image, so the read uses the
  // very address that was tested.
  const uint32_t t = finder_translate(ctx, address);
  uint64_t off;
  return image_offset(ctx, t, &off) ? t : address;
}

bool plausible_run(const EmitContext& ctx, uint32_t address, uint8_t thumb, bool deep) {
  const uint32_t size = thumb ? 2 : 4;
  if (address & (size - 1)) return false;
  if (!finder_image_contains(ctx, address, size) || finder_is_excluded(ctx, address)) return false;
  const int depth = deep ? kPlausibleDepth : 1;
  int decoded = 0;
  for (int i = 0; i < depth; ++i) {
    // The 64-bit sum shows when the run leaves the address space: from 0xFFFFFFFC in ARM, the
    // second step gives 0x100000000 instead of wrapping to 0. Running out of image after at least
    // one good decode still counts as plausible, while a single undefined instruction rejects the
    // address.
    const uint64_t a = static_cast<uint64_t>(address) + static_cast<uint64_t>(i) * size;
    if (a > 0xFFFFFFFFull || !finder_image_contains(ctx, static_cast<uint32_t>(a), size)) return decoded > 0;
    if (finder_decode(ctx, static_cast<uint32_t>(a), thumb).undefined) return false;
    ++decoded;
  }
  return true;
}

}  // namespace

uint32_t finder_translate(const EmitContext& ctx, uint32_t address) {
  // One unsigned comparison tests both ends of the run range, since an address below run_address
  // wraps to a huge difference. With run 0x03000000, load 0x08010000 and size 0x100, 0x03000010
  // gives 0x10 and becomes 0x08010010, while 0x02FFFFFF gives 0xFFFFFFFF and does not match. Where
  // mappings overlap, the earlier one wins.
  for (const CodeCopyMapping& m : ctx.copies) {
    if (address - m.run_address < m.size) return address - m.run_address + m.load_address;
  }
  return address;
}

bool finder_image_holds(const EmitContext& ctx, uint64_t image_address, uint32_t n) {
  uint64_t off;
  // The whole read must fit, not just its first byte: in an image of 0x100 bytes, offset 0xFE
  // allows n = 2 but not n = 4.
  return image_offset(ctx, image_address, &off) && off + n <= ctx.image_size;
}

bool finder_image_contains(const EmitContext& ctx, uint32_t address, uint32_t n) {
  return finder_image_holds(ctx, finder_translate(ctx, address), n);
}

bool finder_image_address(const EmitContext& ctx, uint32_t address, uint32_t* image_address) {
  const uint32_t t = finder_translate(ctx, address);
  uint64_t off;
  if (!image_offset(ctx, t, &off)) return false;
  // A null image_address is accepted, for callers that only want the answer.
  if (image_address) *image_address = t;
  return true;
}

bool finder_in_image(const EmitContext& ctx, uint32_t address) {
  uint64_t off;
  return image_offset(ctx, address, &off);
}

uint16_t finder_image_read16_at(const EmitContext& ctx, uint64_t image_address) {
  if (!finder_image_holds(ctx, image_address, 2)) read_past_image(image_address, 2);
  uint16_t v;
  // Copying the bytes keeps the read valid at any alignment of the host pointer.
  std::memcpy(&v, ctx.image + (image_address - ctx.image_base), 2);
  return v;
}

uint32_t finder_image_read32_at(const EmitContext& ctx, uint64_t image_address) {
  if (!finder_image_holds(ctx, image_address, 4)) read_past_image(image_address, 4);
  uint32_t v;
  std::memcpy(&v, ctx.image + (image_address - ctx.image_base), 4);
  return v;
}

uint16_t finder_image_read16(const EmitContext& ctx, uint32_t address) {
  return finder_image_read16_at(ctx, read_address(ctx, address));
}

uint32_t finder_image_read32(const EmitContext& ctx, uint32_t address) {
  return finder_image_read32_at(ctx, read_address(ctx, address));
}

bool finder_is_excluded(const EmitContext& ctx, uint32_t address) {
  for (const ExcludedRange& r : ctx.excluded) {
    // The guest address is compared as given, without translation, and a range whose start equals
    // its end excludes nothing.
    if (r.start <= address && address < r.end) return true;
  }
  return false;
}

DecodedInsn finder_decode(const EmitContext& ctx, uint32_t address, uint8_t thumb) {
  // The decoder gets the guest address even when the bytes come from a copy's load address, so
  // PC-relative results refer to where the code runs.
  return thumb ? armv4t_decode_thumb(finder_image_read16(ctx, address), address)
               : armv4t_decode_arm(finder_image_read32(ctx, address), address);
}

bool finder_plausible_code(const EmitContext& ctx, uint32_t address, uint8_t thumb, bool deep) {
  return plausible_run(ctx, address, thumb, deep);
}

bool finder_plausible_target(const EmitContext& ctx, uint32_t address, uint8_t thumb, bool deep) {
  return finder_in_image(ctx, address) && plausible_run(ctx, address, thumb, deep);
}

bool finder_has_arm_push_lr(const EmitContext& ctx, uint32_t address) {
  for (uint32_t step = 0; step <= 4; step += 4) {
    const uint32_t a = address + step;
    if (a < address || !finder_image_contains(ctx, a, 4)) continue;
    const DecodedInsn d = armv4t_decode_arm(finder_image_read32(ctx, a), a);
    // 0x4000 is bit 14 of the register list, LR. A list of 0x4010, for R4 and LR, passes; 0x0010
    // does not.
    if (d.type == kInsnStm && !d.block.load && d.block.writeback && d.block.rn == 13 && d.block.pre_index &&
        !d.block.up && (d.block.list & 0x4000))
      return true;
  }
  return false;
}

}  // namespace armv4t
