/*
 * Computes BIOS services natively. The dispatcher at the end picks a routine by interrupt number;
 * the routine takes its arguments from the guest registers, reaches guest memory only through the
 * given bus, writes results back to the registers and returns a cycle count. Arithmetic on guest
 * values goes through wrapping helpers where it could overflow. The LZ77, run-length and 8-bit
 * difference decoders share one output sink that enforces the size in the data's header.
 */
#include "runtime/bios_hle_routines.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

// The console computes with 32-bit registers: products, sums and negations wrap, and
// right shifts of signed values are arithmetic. These helpers say so without overflow.
inline int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t wrap_neg(int32_t a) { return int32_t(0u - uint32_t(a)); }
inline int32_t wrap_shl(int32_t a, int n) { return int32_t(uint32_t(a) << n); }

// Signed division that truncates toward zero; the one overflowing case gives the wrapped
// quotient as the console's routine does.
inline int32_t wrap_div(int32_t num, int32_t den) {
  if (num == INT32_MIN && den == -1) return INT32_MIN;
  return num / den;
}

inline uint32_t leading_zeros(uint32_t v) { return uint32_t(std::countl_zero(v)); }

// Multiply cost: how many 8-bit steps the multiplier needs for this operand.
inline uint32_t mul_steps(int32_t v) {
  const uint32_t u = uint32_t(v);
  // True when all bits from from_bit up are equal, so small negative values are as cheap as small
  // positive ones: 0x1234 takes 2 steps, -5 takes 1.
  auto all_same = [u](int from_bit) {
    const uint32_t top = u >> from_bit;
    return top == 0 || top == (0xFFFFFFFFu >> from_bit);
  };
  if (all_same(8)) return 1;
  if (all_same(16)) return 2;
  if (all_same(24)) return 3;
  return 4;
}

// A float to unsigned conversion that is defined for every input: out-of-range values
// saturate, NaN gives 0.
inline uint32_t float_to_u32(float f) {
  // Written as a negated test so that NaN, for which every comparison is false, also lands here.
  if (!(f > 0.0f)) return 0;
  // As a float this constant rounds to 2^32, so every value that passes on to the cast fits in 32
  // bits.
  if (f >= 4294967295.0f) return 0xFFFFFFFFu;
  return uint32_t(f);
}

constexpr std::array<int16_t, 256> make_sine_table() {
  // sin(2*pi*i/256) * 0x4000, rounded; built from a quarter wave so it is exact at
  // compile time without library calls.
  std::array<int16_t, 256> t{};
  // Holds 65 entries, both ends included, because the mirrored quarters start at index 64: t[64]
  // is the peak 16384 and t[192] is -16384.
  constexpr int16_t kQuarter[65] = {
      0,     402,   804,   1205,  1606,  2006,  2404,  2801,  3196,  3590,  3981,  4370,  4756,
      5139,  5520,  5897,  6270,  6639,  7005,  7366,  7723,  8076,  8423,  8765,  9102,  9434,
      9760,  10080, 10394, 10702, 11003, 11297, 11585, 11866, 12140, 12406, 12665, 12916, 13160,
      13395, 13623, 13842, 14053, 14256, 14449, 14635, 14811, 14978, 15137, 15286, 15426, 15557,
      15679, 15791, 15893, 15986, 16069, 16143, 16207, 16261, 16305, 16340, 16364, 16379, 16384};
  for (int i = 0; i < 64; ++i) {
    t[i] = kQuarter[i];
    t[64 + i] = kQuarter[64 - i];
    t[128 + i] = int16_t(-kQuarter[i]);
    t[192 + i] = int16_t(-kQuarter[64 - i]);
  }
  return t;
}

constexpr std::array<int16_t, 256> kSine = make_sine_table();

struct AffineParams {
  int16_t pa, pb, pc, pd;
};

// Builds the 2x2 matrix from two scales and an angle. Only the angle's high byte counts, and
// cosine is the sine table read 64 entries (a quarter turn) ahead, wrapped by the mask. With both
// scales 0x100 and angle 0x4000, sin is 16384 and cos is 0, giving pa 0, pb -256, pc 256, pd 0.
AffineParams affine_params(int16_t sx, int16_t sy, uint16_t angle) {
  const int32_t sin = kSine[(angle >> 8) & 0xFF];
  const int32_t cos = kSine[((angle >> 8) + 64) & 0xFF];
  AffineParams p;
  p.pa = int16_t(wrap_mul(sx, cos) >> 14);
  // Negated before the shift, which rounds down: a product of 1 gives -1 here, while shifting
  // first would give 0.
  p.pb = int16_t(wrap_neg(wrap_mul(sx, sin)) >> 14);
  p.pc = int16_t(wrap_mul(sy, sin) >> 14);
  p.pd = int16_t(wrap_mul(sy, cos) >> 14);
  return p;
}

// Output that pairs bytes into halfwords for VRAM (which cannot take byte writes), or
// writes bytes directly for WRAM. Bounded by the declared size: nothing past it is written.
struct ByteSink {
  armv4t::Bus& bus;
  uint32_t dst;
  bool halfwords;
  uint32_t limit;  // bytes that may be produced
  uint32_t produced = 0;
  uint8_t held = 0;

  bool full() const { return produced >= limit; }

  void put(uint8_t b) {
    if (full()) return;
    const uint32_t at = dst + produced;
    if (!halfwords) {
      bus.write8(at, b);
    } else if ((at & 1) == 0) {
      // Only remembered for now; the following odd address writes both bytes as one halfword, this
      // one in the low half.
      held = b;
    } else {
      bus.write16(at & ~1u, uint16_t(held | (b << 8)));
    }
    ++produced;
  }

  // Back-reference read: from VRAM the containing halfword, then the addressed byte.
  uint8_t read_back(uint32_t address) {
    if (!halfwords) return bus.read8(address);
    const uint16_t h = bus.read16(address & ~1u);
    return uint8_t((address & 1) ? h >> 8 : h);
  }
};

}  // namespace


// Leaves the quotient in R0, the remainder in R1 and the quotient's magnitude in R3: -7 / 2 gives
// -3, -1 and 3. A zero divisor does not trap but yields 1 or -1 by the sign of num, with num as
// remainder.
uint32_t bios_routine_div(uint32_t R[16], int32_t num, int32_t den) {
  if (den == 0) {
    R[0] = num < 0 ? 0xFFFFFFFFu : 1u;
    R[1] = uint32_t(num);
    R[3] = 1;
  } else if (num == INT32_MIN && den == -1) {
    // Handled apart because this division overflows in C++ and may trap on the host.
    R[0] = 0x80000000u;
    R[1] = 0;
    R[3] = 0x80000000u;
  } else {
    const int32_t q = num / den;
    R[0] = uint32_t(q);
    R[1] = uint32_t(num % den);
    // Negated in 64 bits because INT32_MIN / 1 has no positive 32-bit counterpart.
    R[3] = uint32_t(q < 0 ? -int64_t(q) : int64_t(q));
  }
  // The difference in leading zeros estimates the quotient's length in bits, with at least one
  // step charged. For 1000 / 10 it is 28 - 22 = 6, so the cost is 13 * 6 + 11 = 89.
  const int32_t diff = int32_t(leading_zeros(uint32_t(den))) - int32_t(leading_zeros(uint32_t(num)));
  return 13u * uint32_t(diff > 1 ? diff : 1) + 11u;
}

// Integer square root, rounded down, by Newton's method with a hand-made shift-and-subtract
// division, so that the cycle count can follow each step. For x = 10 the estimates run 4, 3, 3 and
// the result is 3.
uint32_t bios_routine_sqrt(uint32_t R[16]) {
  const uint32_t x = R[0];
  if (x == 0) {
    R[0] = 0;
    return 53;
  }
  uint32_t c = 15, s = 1, t = x;
  if (x > 1) {
    // Finds a power of two that is not below the root, so the Newton steps approach from above.
    // For x = 16 it stops at s = 4, t = 4.
    do {
      t >>= 1;
      s <<= 1;
      c += 6;
    } while (s < t);
  }
  const uint32_t half = x >> 1;
  uint32_t old = s;
  // Newton steps; s strictly decreases, so this ends. The cap only guards the impossible.
  for (int guard = 0; guard < 64; ++guard) {
    c += 6;
    uint32_t d = s, p;
    // Doubles the divisor until it passes half of x. It is doubled only while it is at most half,
    // so it cannot overflow 32 bits.
    do {
      c += 5;
      p = d;
      d = (d > half) ? d : 2 * d;
    } while (p < half);
    uint32_t q = 0, r = x;
    // Long division of x by s, one quotient bit per pass. d is s times a power of two, so halving
    // it must arrive at s exactly, which ends the loop.
    for (;;) {
      c += 8;
      const bool ge = r >= d;
      q = 2 * q + (ge ? 1 : 0);
      if (ge) r -= d;
      if (d == s) break;
      d >>= 1;
    }
    old = s;
    s = (s + q) >> 1;
    // No further decrease means old already holds the rounded-down root, which is why old is
    // returned and not s.
    if (!(s < old) || s == 0) break;
  }
  R[0] = old;
  return c;
}

// Evaluates an arctangent polynomial by Horner's rule in fixed point with 14 fraction bits, so
// 0x4000 is 1.0 and the result for it is 0x2000, an eighth of a turn. The intermediate a and p are
// kept because callers hand them back to the guest in registers.
BiosArcTan bios_routine_arctan_value(int32_t x) {
  BiosArcTan out{};
  uint32_t cycles = 0;
  const int32_t xx = wrap_mul(x, x);
  cycles += mul_steps(xx);
  const int32_t a = wrap_neg(xx >> 14);
  const int32_t m = wrap_mul(-169, xx >> 14);
  cycles += mul_steps(m);
  int32_t p = wrap_add(m >> 14, 912);
  static constexpr int32_t kTerms[6] = {2332, 4022, 5802, 8321, 13905, 41721};
  // Each pass multiplies by minus x squared and adds the next coefficient. For x = 0x4000, p runs
  // 743, 1589, 2433, 3369, 4952, 8953, 32768, and the final product shifted by 16 is 8192.
  for (int32_t k : kTerms) {
    const int32_t prod = wrap_mul(p, a);
    cycles += mul_steps(prod);
    p = wrap_add(prod >> 14, k);
  }
  const int32_t result = wrap_mul(x, p) >> 16;
  out.result = int32_t(int16_t(uint16_t(uint32_t(result))));
  out.r1 = a;
  out.r3 = p;
  out.cycles = cycles + 37;
  return out;
}

uint32_t bios_routine_arctan(uint32_t R[16]) {
  const BiosArcTan r = bios_routine_arctan_value(int32_t(R[0]));
  R[0] = uint32_t(r.result);
  R[1] = uint32_t(r.r1);
  R[3] = uint32_t(r.r3);
  return r.cycles;
}

// Full-circle angle of the point (x, y), 0x10000 being one turn. Points on an axis are answered
// directly, which also keeps zero out of the divisions below.
uint32_t bios_routine_arctan2(uint32_t R[16]) {
  const int32_t x = int32_t(R[0]), y = int32_t(R[1]);
  R[3] = 0x170;
  if (y == 0) {
    R[0] = x < 0 ? 0x8000 : 0;
    R[1] = uint32_t(y);
    return 11;
  }
  if (x == 0) {
    R[0] = y < 0 ? 0xC000 : 0x4000;
    R[1] = uint32_t(y);
    return 11;
  }
  // Angle = base + sign * ArcTan(num / den), all in 16-bit angle units.
  const auto atan_of = [](int32_t num, int32_t den) {
    return bios_routine_arctan_value(wrap_div(wrap_shl(num, 14), den));
  };
  // Magnitudes are taken in 64 bits because INT32_MIN has no positive 32-bit counterpart.
  const int64_t ax = x < 0 ? -int64_t(x) : x;
  const int64_t ay = y < 0 ? -int64_t(y) : y;
  BiosArcTan a{};
  int32_t angle = 0;
  // The coordinate of larger magnitude becomes the divisor, so the ratio stays within 1.0 as long
  // as the shift by 14 does not wrap. When y is the divisor the angle is measured back from the
  // vertical axis: x = 1, y = 2 gives 0x4000 minus the arctangent of one half.
  if (y > 0) {
    if (x > 0 && ax >= ay) {
      a = atan_of(y, x);
      angle = a.result;
    } else if (x < 0 && ax >= ay) {
      a = atan_of(y, x);
      angle = wrap_add(0x8000, a.result);
    } else {
      a = atan_of(x, y);
      angle = wrap_sub(0x4000, a.result);
    }
  } else {
    if (x > 0 && ax >= ay) {
      a = atan_of(y, x);
      angle = a.result;
    } else if (x < 0 && ax > ay) {
      a = atan_of(y, x);
      angle = wrap_add(0x8000, a.result);
    } else {
      a = atan_of(x, y);
      angle = wrap_sub(0xC000, a.result);
    }
  }
  // Brings negative angles into range: x = 1, y = -1 gives -0x2000, stored as 0xE000.
  R[0] = uint32_t(angle) & 0xFFFF;
  R[1] = uint32_t(a.r1);
  return a.cycles;
}

namespace {

// Copies or fills in rising address order, so a copy whose destination lies one unit above its
// source repeats the first unit. Both addresses are rounded down to the unit size; a fill keeps
// reading the same source unit.
void cpu_set_units(armv4t::Bus& bus, uint32_t src, uint32_t dst, uint32_t count, bool words,
                   bool fill) {
  if (words) {
    src &= ~3u;
    dst &= ~3u;
    for (uint32_t i = 0; i < count; ++i)
      bus.write32(dst + 4 * i, bus.read32(fill ? src : src + 4 * i));
  } else {
    src &= ~1u;
    dst &= ~1u;
    for (uint32_t i = 0; i < count; ++i)
      bus.write16(dst + 2 * i, bus.read16(fill ? src : src + 2 * i));
  }
}

}  // namespace

uint32_t bios_routine_cpu_set(uint32_t R[16], armv4t::Bus& bus) {
  // R2 packs the count in its low 21 bits, fill in bit 24 and word size in bit 26: 0x05000010
  // fills 16 words and costs 42 cycles.
  const uint32_t count = R[2] & 0x1FFFFF;
  cpu_set_units(bus, R[0], R[1], count, (R[2] >> 26) & 1, (R[2] >> 24) & 1);
  return 2 * count + 10;
}

uint32_t bios_routine_cpu_fast_set(uint32_t R[16], armv4t::Bus& bus) {
  const uint32_t count = R[2] & 0x1FFFFF;
  // The console moves eight words per step, so a partial block is completed.
  const uint32_t rounded = (count + 7) & ~7u;
  // Always words, whatever bit 26 says. A count of 9 moves 16 words, yet the cost is taken from
  // the 9.
  cpu_set_units(bus, R[0], R[1], rounded, true, (R[2] >> 24) & 1);
  return 2 * count + 10;
}

// Returns a fixed answer without reading guest memory.
uint32_t bios_routine_bios_checksum(uint32_t R[16]) {
  R[0] = 0xBAAE187Fu;
  R[1] = 1;
  R[3] = 0x4000;
  return 45;
}

// Turns 20-byte source records into 16-byte matrix-and-origin records. The count is signed, so
// zero or a negative number writes nothing.
uint32_t bios_routine_bg_affine_set(uint32_t R[16], armv4t::Bus& bus) {
  const int32_t n = int32_t(R[2]);
  uint32_t src = R[0], dst = R[1];
  for (int32_t i = 0; i < n; ++i, src += 20, dst += 16) {
    const int32_t ox = int32_t(bus.read32(src));
    const int32_t oy = int32_t(bus.read32(src + 4));
    const int16_t dx = int16_t(bus.read16(src + 8));
    const int16_t dy = int16_t(bus.read16(src + 10));
    const int16_t sx = int16_t(bus.read16(src + 12));
    const int16_t sy = int16_t(bus.read16(src + 14));
    const uint16_t angle = bus.read16(src + 16);
    const AffineParams p = affine_params(sx, sy, angle);
    // Moves the origin so that the screen point (dx, dy) shows the texture point (ox, oy).
    // Unrotated at scale 0x100, ox = 0x8000 and dx = 16 give 0x7000.
    const int32_t x0 = wrap_sub(ox, wrap_add(wrap_mul(p.pa, dx), wrap_mul(p.pb, dy)));
    const int32_t y0 = wrap_sub(oy, wrap_add(wrap_mul(p.pc, dx), wrap_mul(p.pd, dy)));
    bus.write16(dst, uint16_t(p.pa));
    bus.write16(dst + 2, uint16_t(p.pb));
    bus.write16(dst + 4, uint16_t(p.pc));
    bus.write16(dst + 6, uint16_t(p.pd));
    bus.write32(dst + 8, uint32_t(x0));
    bus.write32(dst + 12, uint32_t(y0));
  }
  return uint32_t(60 * (n > 0 ? n : 0) + 10);
}

// Writes four parameters per 8-byte source record, R3 bytes apart. A stride of 8 drops them into
// the gaps between object attributes and leaves the bytes between untouched; a stride of 2 packs
// them.
uint32_t bios_routine_obj_affine_set(uint32_t R[16], armv4t::Bus& bus) {
  const int32_t n = int32_t(R[2]);
  const uint32_t stride = R[3];
  uint32_t src = R[0], dst = R[1];
  for (int32_t i = 0; i < n; ++i, src += 8, dst += 4 * stride) {
    const int16_t sx = int16_t(bus.read16(src));
    const int16_t sy = int16_t(bus.read16(src + 2));
    const uint16_t angle = bus.read16(src + 4);
    const AffineParams p = affine_params(sx, sy, angle);
    bus.write16(dst, uint16_t(p.pa));
    bus.write16(dst + stride, uint16_t(p.pb));
    bus.write16(dst + 2 * stride, uint16_t(p.pc));
    bus.write16(dst + 3 * stride, uint16_t(p.pd));
  }
  return uint32_t(40 * (n > 0 ? n : 0) + 10);
}

// Widens small units into larger fields, lowest bits first. Going from 1 to 4 bits with no offset,
// the byte 0x05 becomes the word 0x00000101.
uint32_t bios_routine_bit_unpack(uint32_t R[16], armv4t::Bus& bus) {
  const uint32_t info = R[2];
  const uint32_t length = bus.read16(info);
  const uint32_t src_w = bus.read8(info + 2);
  const uint32_t dst_w = bus.read8(info + 3);
  const uint32_t offset = bus.read32(info + 4);
  const bool src_ok = src_w == 1 || src_w == 2 || src_w == 4 || src_w == 8;
  const bool dst_ok = dst_w == 1 || dst_w == 2 || dst_w == 4 || dst_w == 8 || dst_w == 16 ||
                      dst_w == 32;
  // An unsupported width ends the call with R0 and R1 unchanged. The accepted output widths all
  // divide 32, so fields fill a word exactly.
  if (!src_ok || !dst_ok) return 45;
  const uint32_t mask = (1u << src_w) - 1;
  const bool zero_gets_offset = (offset >> 31) != 0;
  uint32_t src = R[0], dst = R[1], word = 0, bits = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = bus.read8(src++);
    for (uint32_t sb = 0; sb < 8; sb += src_w) {
      uint32_t v = (b >> sb) & mask;
      // Zero units stay zero unless the offset's top bit asks otherwise; the other 31 bits are the
      // amount added.
      if (v != 0 || zero_gets_offset) v += offset & 0x7FFFFFFF;
      word |= v << bits;
      bits += dst_w;
      if (bits >= 32) {
        // Output happens only here, so bits that do not fill a last word are not written.
        bus.write32(dst & ~3u, word);
        dst += 4;
        word = 0;
        bits = 0;
      }
    }
  }
  R[0] = src;
  R[1] = dst;
  return 45;
}

// Expands literals and back-references until the header's size is reached; target 2 selects
// halfword output for VRAM. A size of zero reads no flag byte.
uint32_t bios_routine_lz77(uint32_t R[16], armv4t::Bus& bus, int target) {
  const bool vram = target == 2;
  const uint32_t header = bus.read32(R[0] & ~3u);
  const uint32_t size = header >> 8;
  uint32_t src = R[0] + 4;
  ByteSink out{bus, R[1], vram, size};
  uint32_t c = 20;
  uint32_t flags = 0, flags_left = 0;
  while (!out.full()) {
    if (flags_left == 0) {
      flags = bus.read8(src++);
      flags_left = 8;
      c += 14;
      // Goes round again so that the fresh flag byte is used on the next pass.
      continue;
    }
    c += 32;
    --flags_left;
    const bool reference = (flags & 0x80) != 0;
    flags <<= 1;
    if (!reference) {
      out.put(bus.read8(src++));
      continue;
    }
    const uint8_t b0 = bus.read8(src++);
    const uint8_t b1 = bus.read8(src++);
    // The high nibble is the length less 3, the other 12 bits the distance less 1: bytes 0x21,
    // 0x03 mean 5 bytes from 260 back.
    const uint32_t length = uint32_t(b0 >> 4) + 3;
    const uint32_t displacement = (uint32_t(b0 & 0xF) << 8 | b1) + 1;
    // Copied one byte at a time because the source may overlap bytes this same reference has just
    // produced. The size check cuts off a reference that runs past the end.
    for (uint32_t i = 0; i < length && !out.full(); ++i) {
      out.put(out.read_back(out.dst + out.produced - displacement));
      c += vram ? 14 : 10;
    }
  }
  R[0] = src;
  R[1] = out.dst + out.produced;
  R[3] = 0;
  return c;
}

// Walks a bit-coded tree from the root for each unit and packs the units into words, lowest first.
// Unit widths other than 2, 4 and 8 (0 counts as 8) return with the registers unchanged.
uint32_t bios_routine_huffman(uint32_t R[16], armv4t::Bus& bus) {
  const uint32_t base = R[0] & ~3u;
  const uint32_t header = bus.read32(base);
  uint32_t width = header & 0xF;
  if (width == 0) width = 8;
  if (width == 1 || 32 % width != 0) return 45;
  // Signed and wide, because subtracting 4 from a size that is not a multiple of 4 ends below
  // zero: 6, 2, -2.
  int64_t size = header >> 8;
  const uint32_t data_mask = (1u << width) - 1;
  const uint32_t tree_size = bus.read8(base + 4);
  const uint32_t root = base + 5;
  // The length byte counts the tree area in halfwords, less one, itself included: a value of 3
  // puts the stream at base + 12.
  uint32_t stream = base + 4 + 2 * (tree_size + 1);
  // Every step moves forward in memory, and a tree holds at most 511 nodes, so a path of
  // more steps than that has left the tree: a malformed one that never reaches a data node
  // would otherwise walk the whole address space. The call then ends where the walk stood.
  constexpr uint32_t kMaxPathSteps = 512;
  uint32_t node = root, dst = R[1], word_out = 0, bits_out = 0, path_steps = 0;
  while (size > 0) {
    const uint32_t word = bus.read32(stream);
    stream += 4;
    for (int bit = 31; bit >= 0 && size > 0; --bit) {
      const uint8_t v = bus.read8(node);
      const uint32_t b = (word >> bit) & 1;
      // Children sit in pairs at an even address, and the stream bit picks one. From the root at
      // base + 5, an offset of 0 leads to base + 6 or base + 7.
      const uint32_t child = (node & ~1u) + 2 * (v & 0x3F) + 2 + b;
      const bool is_data = b ? (v & 0x40) != 0 : (v & 0x80) != 0;
      if (!is_data) {
        node = child;
        // Zeroing the size ends both loops at once.
        if (++path_steps > kMaxPathSteps) size = 0;
        continue;
      }
      path_steps = 0;
      word_out |= (bus.read8(child) & data_mask) << bits_out;
      bits_out += width;
      node = root;
      if (bits_out == 32) {
        bus.write32(dst, word_out);
        dst += 4;
        size -= 4;
        word_out = 0;
        bits_out = 0;
      }
    }
  }
  R[0] = stream;
  R[1] = dst;
  return 45;
}

// A flag with its top bit set repeats one byte, otherwise it announces literals: 0x82 gives 5
// copies, 0x02 gives 3 literal bytes. Either kind of run stops at the declared size.
uint32_t bios_routine_run_length(uint32_t R[16], armv4t::Bus& bus, int target) {
  const bool vram = target == 2;
  const uint32_t header = bus.read32(R[0] & ~3u);
  const uint32_t size = header >> 8;
  const uint32_t padding = (0u - size) & 3;
  uint32_t src = R[0] + 4;
  ByteSink out{bus, R[1], vram, size};
  while (!out.full()) {
    const uint8_t flag = bus.read8(src++);
    if (flag & 0x80) {
      const uint8_t b = bus.read8(src++);
      for (uint32_t n = uint32_t(flag & 0x7F) + 3; n > 0 && !out.full(); --n) out.put(b);
    } else {
      for (uint32_t n = uint32_t(flag) + 1; n > 0 && !out.full(); --n) out.put(bus.read8(src++));
    }
  }
  // The sink is full by now and would refuse the padding, so its limit is raised first. A size of
  // 5 gets 3 zero bytes, which also completes a halfword still waiting for its second byte.
  out.limit += padding;
  for (uint32_t i = 0; i < padding; ++i) out.put(0);
  R[0] = src;
  R[1] = out.dst + out.produced;
  return 45;
}

// Each output byte is the running sum of the input, modulo 256: 10, 5, 0xFF become 10, 15, 14.
uint32_t bios_routine_diff8(uint32_t R[16], armv4t::Bus& bus, int target) {
  const uint32_t base = R[0] & ~3u;
  const uint32_t size = bus.read32(base) >> 8;
  uint32_t src = base + 4;
  ByteSink out{bus, R[1], target == 2, size};
  uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) {
    sum = uint8_t(sum + bus.read8(src++));
    out.put(sum);
  }
  R[0] = src;
  // Halfword output counts only whole pairs: a size of 5 moves R1 by 4.
  R[1] = out.dst + (target == 2 ? (out.produced & ~1u) : out.produced);
  return 45;
}

// The 16-bit form of the running sum. An odd size is rounded up to a whole halfword, since the
// loop runs while anything remains.
uint32_t bios_routine_diff16(uint32_t R[16], armv4t::Bus& bus) {
  const uint32_t base = R[0] & ~3u;
  int64_t size = bus.read32(base) >> 8;
  uint32_t src = base + 4, dst = R[1] & ~1u;
  uint16_t sum = 0;
  while (size > 0) {
    sum = uint16_t(sum + bus.read16(src));
    bus.write16(dst, sum);
    src += 2;
    dst += 2;
    size -= 2;
  }
  R[0] = src;
  R[1] = dst;
  return 45;
}

uint32_t bios_routine_sound_bias(uint32_t R[16], armv4t::Bus& bus) {
  bus.write16(0x04000088, R[0] != 0 ? 0x200 : 0);
  return 45;
}

// Scales the word at R0 + 4 by a power of two. Key 180 returns it unchanged, key 168 halves it,
// and R2 adds 256ths of a key.
uint32_t bios_routine_midi_key_to_freq(uint32_t R[16], armv4t::Bus& bus) {
  const float base = float(bus.read32(R[0] + 4));
  const float exponent = (180.0f - float(R[1]) - float(R[2]) / 256.0f) / 12.0f;
  R[0] = float_to_u32(base / std::pow(2.0f, exponent));
  return 45;
}

bool bios_routine_execute(uint8_t number, uint32_t R[16], armv4t::Bus& bus, uint32_t* cycles) {
  uint32_t c = 0;
  switch (number) {
    case 0x06: c = bios_routine_div(R, int32_t(R[0]), int32_t(R[1])); break;
    // The same division with its operands swapped.
    case 0x07: c = bios_routine_div(R, int32_t(R[1]), int32_t(R[0])); break;
    case 0x08: c = bios_routine_sqrt(R); break;
    case 0x09: c = bios_routine_arctan(R); break;
    case 0x0A: c = bios_routine_arctan2(R); break;
    case 0x0B: c = bios_routine_cpu_set(R, bus); break;
    case 0x0C: c = bios_routine_cpu_fast_set(R, bus); break;
    case 0x0D: c = bios_routine_bios_checksum(R); break;
    case 0x0E: c = bios_routine_bg_affine_set(R, bus); break;
    case 0x0F: c = bios_routine_obj_affine_set(R, bus); break;
    case 0x10: c = bios_routine_bit_unpack(R, bus); break;
    case 0x11: c = bios_routine_lz77(R, bus, 1); break;
    case 0x12: c = bios_routine_lz77(R, bus, 2); break;
    case 0x13: c = bios_routine_huffman(R, bus); break;
    case 0x14: c = bios_routine_run_length(R, bus, 1); break;
    case 0x15: c = bios_routine_run_length(R, bus, 2); break;
    case 0x16: c = bios_routine_diff8(R, bus, 1); break;
    case 0x17: c = bios_routine_diff8(R, bus, 2); break;
    case 0x18: c = bios_routine_diff16(R, bus); break;
    case 0x19: c = bios_routine_sound_bias(R, bus); break;
    case 0x1F: c = bios_routine_midi_key_to_freq(R, bus); break;
    // Leaves before registers, memory or the cycle count are touched, so the caller can still pass
    // the call on. A routine that rejects its data still counts as served.
    default: return false;
  }
  if (cycles) *cycles = c;
  return true;
}

}  // namespace velmora
