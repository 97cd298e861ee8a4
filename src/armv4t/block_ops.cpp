#include "armv4t/block_ops.h"

#include "armv4t/block_bus.h"
#include "armv4t/condition.h"
#include "runtime/memory_direct.h"

namespace armv4t {

namespace {

// Operand forms a data-processing handler is specialised for: an immediate that leaves the
// shifter carry as it was or sets it (op.carry), and register operands shifted by an immediate
// amount or by the low byte of a register (op.shift names it).
enum OperandForm : int {
  kFormImm, kFormImmCarry, kFormReg, kFormLsl, kFormLsr, kFormAsr, kFormRor, kFormLsr32, kFormAsr32,
  kFormLslReg, kFormLsrReg, kFormAsrReg, kFormRorReg
};

// A shifter's carry out as the C bit of the flag byte (kFlagC or 0).
constexpr uint32_t carry_bit(bool c) { return c ? kFlagC : 0; }
constexpr uint32_t sign_carry(uint32_t v) { return (v >> 29) & kFlagC; }  // bit 31 as C

// The shifter for an amount from a register (0-255), as the interpreter's barrel shifter
// computes it; carry_in and carry are C bits.
template <int FORM>
inline uint32_t shifted_by_register(uint32_t v, uint32_t n, uint32_t carry_in, uint32_t& carry) {
  if (n == 0) {
    carry = carry_in;
    return v;
  }
  if constexpr (FORM == kFormLslReg) {
    carry = carry_bit(n < 32 ? ((v >> (32 - n)) & 1) != 0 : n == 32 && (v & 1) != 0);
    return n < 32 ? v << n : 0;
  } else if constexpr (FORM == kFormLsrReg) {
    carry = carry_bit(n < 32 ? ((v >> (n - 1)) & 1) != 0 : n == 32 && (v >> 31) != 0);
    return n < 32 ? v >> n : 0;
  } else if constexpr (FORM == kFormAsrReg) {
    if (n >= 32) {
      carry = sign_carry(v);
      return (v >> 31) ? 0xFFFFFFFFu : 0;
    }
    carry = carry_bit(((v >> (n - 1)) & 1) != 0);
    return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
  } else {
    const uint32_t k = n & 31;
    const uint32_t r = k == 0 ? v : (v >> k) | (v << (32 - k));
    carry = sign_carry(r);
    return r;
  }
}

// The shifter for an immediate amount as the interpreter's barrel shifter computes it
// (LSR and ASR by 32, encoded as 0, are forms of their own); carry_in and carry are C bits.
template <int FORM>
inline uint32_t shifted(const InterpCpu& cpu, const BlockOp& op, uint32_t carry_in, uint32_t& carry) {
  if constexpr (FORM == kFormImm) {
    carry = carry_in;
    return op.imm;
  } else if constexpr (FORM == kFormImmCarry) {
    carry = carry_bit(op.carry != 0);
    return op.imm;
  } else if constexpr (FORM >= kFormLslReg) {
    return shifted_by_register<FORM>(cpu.R[op.rm], cpu.R[op.shift] & 0xFFu, carry_in, carry);
  } else {
    const uint32_t v = cpu.R[op.rm];
    const uint32_t n = op.shift;
    if constexpr (FORM == kFormReg) {
      carry = carry_in;
      return v;
    } else if constexpr (FORM == kFormLsl) {
      carry = carry_bit(((v >> (32 - n)) & 1) != 0);
      return v << n;
    } else if constexpr (FORM == kFormLsr) {  // by 1..31
      carry = carry_bit(((v >> (n - 1)) & 1) != 0);
      return v >> n;
    } else if constexpr (FORM == kFormAsr) {  // by 1..31
      carry = carry_bit(((v >> (n - 1)) & 1) != 0);
      return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
    } else if constexpr (FORM == kFormLsr32) {
      carry = sign_carry(v);
      return 0;
    } else if constexpr (FORM == kFormAsr32) {
      carry = sign_carry(v);
      return (v >> 31) ? 0xFFFFFFFFu : 0;
    } else {  // ROR by 1..31
      const uint32_t r = (v >> n) | (v << (32 - n));
      carry = sign_carry(r);
      return r;
    }
  }
}

// The N Z C V of a result come from the host's own flags where it has them: x86's lahf copies
// SF, ZF and CF to bits 7, 6 and 0 of AH (bit 3 always clear, where OF goes when it counts),
// and a table by that byte gives them in the flag byte's layout (C inverted after a
// subtraction, where the host's carry is a borrow).
constexpr uint8_t host_nzc(unsigned ah, bool borrow) {
  const bool c = (ah & 1) != 0;
  return static_cast<uint8_t>(((ah >> 7) & 1 ? kFlagN : 0) | ((ah >> 6) & 1 ? kFlagZ : 0) | (c != borrow ? kFlagC : 0) |
                              ((ah >> 3) & 1 ? kFlagV : 0));
}

template <bool BORROW>
constexpr auto kHostNzc = [] {
  struct Table {
    uint8_t of[256];
  } t{};
  for (unsigned ah = 0; ah < 256; ++ah) t.of[ah] = host_nzc(ah, BORROW);
  return t;
}();

// VELMORA_PORTABLE_FLAGS (the sanitizer build sets it) takes the plain C++ path of other hosts.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VELMORA_PORTABLE_FLAGS)
inline constexpr bool kHostFlags = true;

// The host's flags after an addition (SUB false) or subtraction of y from x, as N Z C V.
template <bool SUB>
inline uint8_t add_sub_nzcv(uint32_t x, uint32_t y, uint32_t& result) {
  uint64_t ah;
  if constexpr (SUB)
    asm("subl %[y], %[r]\n\tlahf\n\tseto %%al\n\tshlb $3, %%al\n\torb %%al, %%ah\n\tmovzbl %%ah, %%eax"
        : [r] "+r"(x), "=a"(ah) : [y] "rm"(y) : "cc");
  else
    asm("addl %[y], %[r]\n\tlahf\n\tseto %%al\n\tshlb $3, %%al\n\torb %%al, %%ah\n\tmovzbl %%ah, %%eax"
        : [r] "+r"(x), "=a"(ah) : [y] "rm"(y) : "cc");
  result = x;
  return kHostNzc<SUB>.of[ah];
}

// N and Z of a result (C clear).
inline uint8_t nz_of(uint32_t result) {
  uint64_t ah;
  asm("testl %[r], %[r]\n\tlahf\n\tmovzbl %%ah, %%eax" : "=a"(ah) : [r] "r"(result) : "cc");
  return kHostNzc<false>.of[ah];
}

// MOVS rd, rm, LSL, LSR or ASR by 1-31: the host's own shift sets N, Z and C as the
// shifter does.
template <int FORM>
inline uint8_t shift_nzc(uint32_t v, uint32_t n, uint32_t& result) {
  uint64_t ah;
  if constexpr (FORM == kFormLsl)
    asm("shll %%cl, %[r]\n\tlahf\n\tmovzbl %%ah, %%eax" : [r] "+r"(v), "=a"(ah) : "c"(n) : "cc");
  else if constexpr (FORM == kFormLsr)
    asm("shrl %%cl, %[r]\n\tlahf\n\tmovzbl %%ah, %%eax" : [r] "+r"(v), "=a"(ah) : "c"(n) : "cc");
  else
    asm("sarl %%cl, %[r]\n\tlahf\n\tmovzbl %%ah, %%eax" : [r] "+r"(v), "=a"(ah) : "c"(n) : "cc");
  result = v;
  return kHostNzc<false>.of[ah];
}
#else
inline constexpr bool kHostFlags = false;

template <bool SUB>
inline uint8_t add_sub_nzcv(uint32_t x, uint32_t y, uint32_t& result) {
  int32_t signed_result;
  bool carry, overflow;
  if constexpr (SUB) {
    carry = !__builtin_sub_overflow(x, y, &result);
    overflow = __builtin_sub_overflow(int32_t(x), int32_t(y), &signed_result);
  } else {
    carry = __builtin_add_overflow(x, y, &result);
    overflow = __builtin_add_overflow(int32_t(x), int32_t(y), &signed_result);
  }
  return static_cast<uint8_t>(((result >> 31) ? kFlagN : 0) | (result == 0 ? kFlagZ : 0) | (carry ? kFlagC : 0) |
                              (overflow ? kFlagV : 0));
}

inline uint8_t nz_of(uint32_t result) {
  return static_cast<uint8_t>(((result >> 31) ? kFlagN : 0) | (result == 0 ? kFlagZ : 0));
}

template <int FORM>
uint8_t shift_nzc(uint32_t v, uint32_t n, uint32_t& result);  // only with kHostFlags
#endif

// Cost 10.8 host/guest insns on cpu_bench, all forms together, 14-24 a call (bench_native 60 bridge under callgrind).
// Data processing with rd, rn and rm other than r15.
template <uint16_t OP, bool S, int FORM>
uint8_t data_processing(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  x.cycles += FORM >= kFormLslReg ? 2 : 1;  // a shift by a register costs a cycle more
  if constexpr (kHostFlags && OP == kInsnMov && S && (FORM == kFormLsl || FORM == kFormLsr || FORM == kFormAsr)) {
    uint32_t result;
    const uint8_t nzc = shift_nzc<FORM>(cpu.R[op.rm], op.shift, result);
    cpu.flags = static_cast<uint8_t>((cpu.flags & ~(kFlagN | kFlagZ | kFlagC)) | nzc);
    cpu.R[op.rd] = result;
    return kInterpNext;
  }
  const uint32_t carry_in = cpu.flags & kFlagC;
  uint32_t shifter_carry;
  const uint32_t b = shifted<FORM>(cpu, op, carry_in, shifter_carry);
  constexpr bool kLogical = OP == kInsnAnd || OP == kInsnEor || OP == kInsnTst || OP == kInsnTeq ||
                            OP == kInsnOrr || OP == kInsnMov || OP == kInsnBic || OP == kInsnMvn;
  constexpr bool kTest = OP >= kInsnTst && OP <= kInsnCmn;
  constexpr uint8_t kNzcv = kFlagN | kFlagZ | kFlagC | kFlagV;
  uint32_t result;
  if constexpr (kLogical) {
    const uint32_t a = cpu.R[op.rn];
    if constexpr (OP == kInsnAnd || OP == kInsnTst) result = a & b;
    if constexpr (OP == kInsnEor || OP == kInsnTeq) result = a ^ b;
    if constexpr (OP == kInsnOrr) result = a | b;
    if constexpr (OP == kInsnMov) result = b;
    if constexpr (OP == kInsnBic) result = a & ~b;
    if constexpr (OP == kInsnMvn) result = ~b;
    if constexpr (S)
      cpu.flags = static_cast<uint8_t>((cpu.flags & ~(kFlagN | kFlagZ | kFlagC)) | nz_of(result) |
                                       shifter_carry);
  } else {
    const uint32_t a = cpu.R[op.rn];
    constexpr bool kNoCarryIn = OP == kInsnSub || OP == kInsnCmp || OP == kInsnRsb || OP == kInsnAdd || OP == kInsnCmn;
    if constexpr (kNoCarryIn) {
      // Without a carry in the host's own flags give C and V: an add of a and b or a
      // subtraction, whose carry is "no borrow".
      constexpr bool kSub = !(OP == kInsnAdd || OP == kInsnCmn);
      const uint8_t nzcv = OP == kInsnRsb ? add_sub_nzcv<true>(b, a, result) : add_sub_nzcv<kSub>(a, b, result);
      if constexpr (S) cpu.flags = static_cast<uint8_t>((cpu.flags & ~kNzcv) | nzcv);
    } else {
      // Subtractions add the inverted operand; V compares the signs of the two addends.
      uint32_t l, r, c = carry_in != 0 ? 1 : 0;
      if constexpr (OP == kInsnAdc) l = a, r = b;
      if constexpr (OP == kInsnSbc) l = a, r = ~b;
      if constexpr (OP == kInsnRsc) l = b, r = ~a;
      const uint64_t wide = uint64_t(l) + r + c;
      result = static_cast<uint32_t>(wide);
      if constexpr (S) {
        const bool overflow = (((l ^ result) & (r ^ result)) >> 31) != 0;
        cpu.flags = static_cast<uint8_t>((cpu.flags & ~kNzcv) | nz_of(result) | ((wide >> 32) ? kFlagC : 0) |
                                         (overflow ? kFlagV : 0));
      }
    }
  }
  if constexpr (!kTest) cpu.R[op.rd] = result;
  return kInterpNext;
}

// Table of data-processing handlers by [opcode 1-16][S][form].
template <uint16_t OP, bool S>
constexpr BlockHandler dp_form(int form) {
  switch (form) {
    case kFormImm: return &data_processing<OP, S, kFormImm>;
    case kFormImmCarry: return &data_processing<OP, S, kFormImmCarry>;
    case kFormReg: return &data_processing<OP, S, kFormReg>;
    case kFormLsl: return &data_processing<OP, S, kFormLsl>;
    case kFormLsr: return &data_processing<OP, S, kFormLsr>;
    case kFormAsr: return &data_processing<OP, S, kFormAsr>;
    case kFormRor: return &data_processing<OP, S, kFormRor>;
    case kFormLsr32: return &data_processing<OP, S, kFormLsr32>;
    case kFormAsr32: return &data_processing<OP, S, kFormAsr32>;
    case kFormLslReg: return &data_processing<OP, S, kFormLslReg>;
    case kFormLsrReg: return &data_processing<OP, S, kFormLsrReg>;
    case kFormAsrReg: return &data_processing<OP, S, kFormAsrReg>;
    default: return &data_processing<OP, S, kFormRorReg>;
  }
}

template <uint16_t OP>
constexpr BlockHandler dp_handler(bool s, int form) {
  return s ? dp_form<OP, true>(form) : dp_form<OP, false>(form);
}

BlockHandler dp_lookup(uint16_t type, bool s, int form) {
  switch (type) {
    case kInsnAnd: return dp_handler<kInsnAnd>(s, form);
    case kInsnEor: return dp_handler<kInsnEor>(s, form);
    case kInsnSub: return dp_handler<kInsnSub>(s, form);
    case kInsnRsb: return dp_handler<kInsnRsb>(s, form);
    case kInsnAdd: return dp_handler<kInsnAdd>(s, form);
    case kInsnAdc: return dp_handler<kInsnAdc>(s, form);
    case kInsnSbc: return dp_handler<kInsnSbc>(s, form);
    case kInsnRsc: return dp_handler<kInsnRsc>(s, form);
    case kInsnTst: return dp_handler<kInsnTst>(s, form);
    case kInsnTeq: return dp_handler<kInsnTeq>(s, form);
    case kInsnCmp: return dp_handler<kInsnCmp>(s, form);
    case kInsnCmn: return dp_handler<kInsnCmn>(s, form);
    case kInsnOrr: return dp_handler<kInsnOrr>(s, form);
    case kInsnMov: return dp_handler<kInsnMov>(s, form);
    case kInsnBic: return dp_handler<kInsnBic>(s, form);
    default: return dp_handler<kInsnMvn>(s, form);
  }
}

inline uint32_t ror32(uint32_t v, uint32_t n) {
  n &= 31;
  return n == 0 ? v : (v >> n) | (v << (32 - n));
}

// Single loads and stores with rd other than r15 and an immediate or LSL-shifted register
// offset; a pc-relative base arrives precomputed in op.imm with rn 15 and no write-back.

template <uint16_t TYPE>
inline constexpr bool kIsLoad =
    TYPE == kInsnLdr || TYPE == kInsnLdrb || TYPE == kInsnLdrh || TYPE == kInsnLdrsb || TYPE == kInsnLdrsh;
template <uint16_t TYPE>
inline constexpr uint8_t kTransferWidth = (TYPE == kInsnLdr || TYPE == kInsnStr)                             ? 4
                                          : (TYPE == kInsnLdrb || TYPE == kInsnStrb || TYPE == kInsnLdrsb) ? 1
                                                                                                           : 2;

// The whole transfer at `address` (write-back to `offset_address` or `address`) through the
// block's bus, which pays the clock before whatever lies outside work RAM; the instruction's
// `cycles` are owed after that.
template <uint16_t TYPE>
[[gnu::noinline]] uint8_t transfer_general(InterpCpu& cpu, const BlockOp& op, BlockContext& x, uint32_t address,
                                           uint32_t offset_address, uint32_t cycles) {
  BlockBus& mem = *x.mem;
  velmora::g_cpu.R[15] = op.pc;  // the accessors read the PC of the access
  // The cartridge save bus is 8 bits wide and sees every address line.
  const bool save_bus = (address >> 25) == 7;
  if constexpr (!kIsLoad<TYPE>) {
    const uint32_t value = cpu.R[op.rd];
    if constexpr (TYPE == kInsnStr) mem.write32(save_bus ? address : address & ~3u, value);
    if constexpr (TYPE == kInsnStrb) mem.write8(address, static_cast<uint8_t>(value));
    if constexpr (TYPE == kInsnStrh) mem.write16(save_bus ? address : address & ~1u, static_cast<uint16_t>(value));
    if (op.writeback) cpu.R[op.rn] = op.pre_index ? address : offset_address;
    x.cycles += cycles;
    return kBlockOpStored;
  } else {
    auto read8 = [&](uint32_t a) { return mem.read8(a); };
    auto read16 = [&](uint32_t a) { return mem.read16(a); };
    auto read32 = [&](uint32_t a) { return mem.read32(a); };
    uint32_t value;
    if constexpr (TYPE == kInsnLdr) value = ror32(read32(save_bus ? address : address & ~3u), 8 * (address & 3));
    if constexpr (TYPE == kInsnLdrb) value = read8(address);
    if constexpr (TYPE == kInsnLdrh)
      value = (address & 1) ? ror32(read16(save_bus ? address : address & ~1u), 8) : read16(address);
    if constexpr (TYPE == kInsnLdrsb) value = static_cast<uint32_t>(int32_t(int8_t(read8(address))));
    if constexpr (TYPE == kInsnLdrsh)
      value = (address & 1) ? static_cast<uint32_t>(int32_t(int8_t(read8(address))))
                            : static_cast<uint32_t>(int32_t(int16_t(read16(address))));
    if (op.writeback && op.rd != op.rn) cpu.R[op.rn] = op.pre_index ? address : offset_address;
    cpu.R[op.rd] = value;
    x.cycles += cycles;
    return kInterpNext;
  }
}

// Where a transfer's offset comes from: an immediate (op.imm, negated at decode for a
// down offset), a register shifted left, or nowhere (a pc-relative literal: op.imm is the
// address itself, with no write-back).
enum OffsetForm : int { kOffsetImm, kOffsetReg, kOffsetLiteral };

struct TransferAddress {
  uint32_t address;         // the address accessed
  uint32_t offset_address;  // base and offset combined: what write-back puts in the base
};

// PLAIN: pre-indexed, an up offset, no write-back (every Thumb transfer, most ARM ones).
template <int OFFSET, bool PLAIN>
inline TransferAddress transfer_address(const InterpCpu& cpu, const BlockOp& op) {
  if constexpr (OFFSET == kOffsetLiteral) {
    return {op.imm, op.imm};
  } else if constexpr (OFFSET == kOffsetImm) {
    const uint32_t base = cpu.R[op.rn];
    const uint32_t offset_address = base + op.imm;
    return {PLAIN || op.pre_index ? offset_address : base, offset_address};
  } else {
    const uint32_t base = cpu.R[op.rn];
    const uint32_t offset = cpu.R[op.rm] << op.shift;
    const uint32_t offset_address = PLAIN || op.up ? base + offset : base - offset;
    return {PLAIN || op.pre_index ? offset_address : base, offset_address};
  }
}

template <uint16_t TYPE>
inline uint32_t transfer_cycles(uint32_t address) {
  return (kIsLoad<TYPE> ? 2u : 1u) + gba::bus_access_cycles(address, kTransferWidth<TYPE>, false);
}

// The whole transfer at `address`, whatever it is and whatever falls due first: the
// immediate DMA before the access, then the direct paths where they apply and else the
// block's bus.
template <uint16_t TYPE>
[[gnu::noinline]] uint8_t transfer_full(InterpCpu& cpu, const BlockOp& op, BlockContext& x, uint32_t address,
                                        uint32_t offset_address) {
  constexpr uint8_t kWidth = kTransferWidth<TYPE>;
  const uint32_t cycles = transfer_cycles<TYPE>(address);
  x.mem->before_access(op.pc);
  if ((address & (kWidth - 1)) == 0) [[likely]] {
    if constexpr (!kIsLoad<TYPE>) {
      if (velmora::runtime_work_ram_write<kWidth, true>(address, cpu.R[op.rd])) [[likely]] {
        if (op.writeback) cpu.R[op.rn] = offset_address;
        x.cycles += cycles;
        return kInterpNext;
      }
    } else {
      if (const uint8_t* p = velmora::runtime_direct_read<kWidth, true>(address, op.pc, op.thumb != 0)) [[likely]] {
        uint32_t value = velmora::runtime_load_le<kWidth>(p);
        if constexpr (TYPE == kInsnLdrsb) value = static_cast<uint32_t>(int32_t(int8_t(value)));
        if constexpr (TYPE == kInsnLdrsh) value = static_cast<uint32_t>(int32_t(int16_t(value)));
        if (op.writeback && op.rd != op.rn) cpu.R[op.rn] = offset_address;
        cpu.R[op.rd] = value;
        x.cycles += cycles;
        return kInterpNext;
      }
    }
  }
  return transfer_general<TYPE>(cpu, op, x, address, offset_address, cycles);
}

// Cost 4.6 host/guest insns on cpu_bench, all loads and stores together, 38-42 a call (bench_native 60 bridge under callgrind).
// The common cases inline and without a call, so without a frame: an aligned store to work
// RAM (no observer, no decoded code on the page) or an aligned load from work RAM or plain
// cartridge ROM (no read hook), with no DMA due first. Everything else leaves, untouched, for
// transfer_full, or, where only the direct path declined (nothing was due to run first), for
// the block's bus at once.
template <uint16_t TYPE, int OFFSET, bool PLAIN>
uint8_t transfer(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  const TransferAddress a = transfer_address<OFFSET, PLAIN>(cpu, op);
  constexpr uint8_t kWidth = kTransferWidth<TYPE>;
  // With no DMA due the direct paths' own test of it passes, and they call nothing.
  if (velmora::runtime_dma_due() || (a.address & (kWidth - 1)) != 0) [[unlikely]]
    return transfer_full<TYPE>(cpu, op, x, a.address, a.offset_address);
  const uint32_t top = a.address >> 24;
  if constexpr (!kIsLoad<TYPE>) {
    if (!velmora::runtime_work_ram_write<kWidth, true>(a.address, cpu.R[op.rd])) [[unlikely]] {
      return transfer_general<TYPE>(cpu, op, x, a.address, a.offset_address, transfer_cycles<TYPE>(a.address));
    }
    if (!PLAIN && op.writeback) cpu.R[op.rn] = a.offset_address;
    // It was work RAM: EWRAM or IWRAM.
    x.cycles += top == 0x02 ? transfer_cycles<TYPE>(0x02000000) : transfer_cycles<TYPE>(0x03000000);
  } else {
    const uint8_t* p = velmora::runtime_direct_read<kWidth, true>(a.address, op.pc, op.thumb != 0);
    if (!p) [[unlikely]] {
      return transfer_general<TYPE>(cpu, op, x, a.address, a.offset_address, transfer_cycles<TYPE>(a.address));
    }
    uint32_t value = velmora::runtime_load_le<kWidth>(p);
    if constexpr (TYPE == kInsnLdrsb) value = static_cast<uint32_t>(int32_t(int8_t(value)));
    if constexpr (TYPE == kInsnLdrsh) value = static_cast<uint32_t>(int32_t(int16_t(value)));
    if (!PLAIN && op.writeback && op.rd != op.rn) cpu.R[op.rn] = a.offset_address;
    cpu.R[op.rd] = value;
    x.cycles += top == 0x02   ? transfer_cycles<TYPE>(0x02000000)
                : top == 0x03 ? transfer_cycles<TYPE>(0x03000000)
                              : transfer_cycles<TYPE>(a.address);
  }
  return kInterpNext;
}

template <int OFFSET, bool PLAIN>
BlockHandler transfer_lookup(uint16_t type) {
  switch (type) {
    case kInsnLdr: return &transfer<kInsnLdr, OFFSET, PLAIN>;
    case kInsnStr: return &transfer<kInsnStr, OFFSET, PLAIN>;
    case kInsnLdrb: return &transfer<kInsnLdrb, OFFSET, PLAIN>;
    case kInsnStrb: return &transfer<kInsnStrb, OFFSET, PLAIN>;
    case kInsnLdrh: return &transfer<kInsnLdrh, OFFSET, PLAIN>;
    case kInsnStrh: return &transfer<kInsnStrh, OFFSET, PLAIN>;
    case kInsnLdrsb: return &transfer<kInsnLdrsb, OFFSET, PLAIN>;
    default: return &transfer<kInsnLdrsh, OFFSET, PLAIN>;
  }
}

BlockHandler transfer_handler(uint16_t type, int offset, bool plain) {
  if (offset == kOffsetLiteral) return transfer_lookup<kOffsetLiteral, true>(type);
  if (offset == kOffsetReg) return plain ? transfer_lookup<kOffsetReg, true>(type) : transfer_lookup<kOffsetReg, false>(type);
  return plain ? transfer_lookup<kOffsetImm, true>(type) : transfer_lookup<kOffsetImm, false>(type);
}

uint8_t branch(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  x.cycles += 3;
  cpu.R[15] = op.imm;
  return kInterpPcWritten;
}

uint8_t branch_link(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  x.cycles += 3;
  cpu.R[14] = op.next_pc;
  cpu.R[15] = op.imm;
  return kInterpPcWritten;
}

// BX: the state comes from bit 0 of the register.
inline uint8_t exchange_to(InterpCpu& cpu, BlockContext& x, uint32_t v) {
  x.cycles += 3;
  const bool to_thumb = (v & 1) != 0;
  cpu.thumb = to_thumb;
  cpu.flags = static_cast<uint8_t>(to_thumb ? (cpu.flags | kFlagT) : (cpu.flags & ~kFlagT));
  cpu.R[15] = v & (to_thumb ? ~1u : ~3u);
  return kInterpPcWritten;
}

// Cost 0.8 host/guest insns on cpu_bench, 15 a call (bench_native 60 bridge under callgrind).
uint8_t branch_exchange(InterpCpu& cpu, const BlockOp& op, BlockContext& x) { return exchange_to(cpu, x, cpu.R[op.rm]); }

// BX pc: the PC reads as the instruction ahead, op.imm.
uint8_t branch_exchange_pc(InterpCpu& cpu, const BlockOp& op, BlockContext& x) { return exchange_to(cpu, x, op.imm); }

// The two halves of a Thumb BL: the first puts the upper offset in LR, the second branches.
uint8_t thumb_bl_high(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  x.cycles += 1;
  cpu.R[14] = op.imm;
  return kInterpNext;
}

uint8_t thumb_bl_low(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  x.cycles += 3;
  const uint32_t target = (cpu.R[14] + op.imm) & ~1u;
  cpu.R[14] = op.next_pc | 1u;
  cpu.R[15] = target;
  return kInterpPcWritten;
}

// MOV pc, rm without S (`mov pc, lr`): a plain jump to the register's value.
uint8_t move_to_pc(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  x.cycles += 3;
  cpu.R[15] = cpu.R[op.rm] & (op.thumb ? ~1u : ~3u);
  return kInterpPcWritten;
}

uint8_t generic(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  velmora::g_cpu.R[15] = op.pc;  // the accessors read the PC of the access
  uint32_t cycles = 0;
  const uint8_t r = armv4t_interp_execute(cpu, *x.mem, *op.insn, &cycles);
  x.cycles += cycles;
  x.last = cycles;
  return op.stores && r == kInterpNext ? kBlockOpStored : r;
}

// An instruction with a condition: the handler of its operation runs when it holds.
uint8_t conditional(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  if (condition_word_passes(op.cond_word, cpu.flags)) return op.body(cpu, op, x);
  x.cycles += 1;
  return kInterpNext;
}

// Cost 1.1 host/guest insns on cpu_bench, 10 a call (bench_native 60 bridge under callgrind).
// A conditional B, the condition and the branch in one handler.
uint8_t conditional_branch(InterpCpu& cpu, const BlockOp& op, BlockContext& x) {
  if (condition_word_passes(op.cond_word, cpu.flags)) return branch(cpu, op, x);
  x.cycles += 1;
  return kInterpNext;
}

bool is_transfer(uint16_t t) { return t >= kInsnLdr && t <= kInsnLdrsh; }

// The OperandForm of a register operand, or -1 where the interpreter runs it (the PC as the
// operand or the amount, RRX).
int register_form(const RegisterShift& sh) {
  if (sh.rm == 15 || (sh.by_register && sh.amount == 15)) return -1;
  switch (sh.kind) {
    case kShiftLsl: return sh.by_register ? kFormLslReg : sh.amount == 0 ? kFormReg : kFormLsl;
    case kShiftLsr: return sh.by_register ? kFormLsrReg : kFormLsr;
    case kShiftAsr: return sh.by_register ? kFormAsrReg : kFormAsr;
    case kShiftRor: return sh.by_register ? kFormRorReg : sh.amount == 0 ? -1 : kFormRor;
    default: return -1;
  }
}

// The handler and fields of the instruction's operation, whatever its condition.
BlockOp operation_for(const DecodedInsn& d) {
  BlockOp op{};
  op.run = &generic;
  op.cond = d.cond;
  op.insn = &d;
  op.next_pc = d.pc + (d.thumb ? 2u : 4u);
  op.pc = d.pc;
  op.thumb = d.thumb ? 1 : 0;
  op.type = d.type;
  op.target = d.target;
  const uint16_t t = d.type;
  op.stores = (t == kInsnStr || t == kInsnStrb || t == kInsnStrh || t == kInsnStm || t == kInsnSwp || t == kInsnSwpb)
                  ? 1
                  : 0;
  if (d.undefined) return op;
  if (t >= kInsnAnd && t <= kInsnMvn) {
    const ShifterOperand& o = d.op2;
    if (t == kInsnMov && d.rd == 15 && !d.set_flags && o.is_register && !o.shift.by_register &&
        o.shift.kind == kShiftLsl && o.shift.amount == 0 && o.shift.rm != 15) {
      op.rm = o.shift.rm;
      op.run = &move_to_pc;
      return op;
    }
    const bool uses_rn = t != kInsnMov && t != kInsnMvn;
    const bool test = t >= kInsnTst && t <= kInsnCmn;
    if (d.rd == 15 || (uses_rn && d.rn == 15)) return op;
    if (test && !d.set_flags) return op;
    int form;
    if (!o.is_register) {
      form = o.imm_carry == kCarryUnchanged ? kFormImm : kFormImmCarry;
      op.imm = o.imm;
      op.carry = static_cast<uint8_t>(o.imm_carry);
    } else {
      form = register_form(o.shift);
      if (form < 0) return op;
      op.rm = o.shift.rm;
      op.shift = o.shift.amount;
      // LSR and ASR by an immediate 0 mean by 32.
      if ((form == kFormLsr || form == kFormAsr) && o.shift.amount == 0) {
        form = form == kFormLsr ? kFormLsr32 : kFormAsr32;
        op.shift = 32;
      }
    }
    op.rd = d.rd;
    op.rn = d.rn;
    op.run = dp_lookup(t, d.set_flags, form);
    return op;
  }
  if (is_transfer(t)) {
    const MemOperand& m = d.mem;
    if (d.rd == 15) return op;
    if (m.reg_offset && (m.shift.kind != kShiftLsl || m.shift.rm == 15)) return op;
    op.rd = d.rd;
    op.rn = m.rn;
    op.writeback = m.writeback && m.rn != 15;
    op.pre_index = m.pre_index;
    op.up = m.up;
    if (m.rn == 15) {
      // The base is the instruction's own address ahead: fixed, so fold the offset in too.
      if (m.reg_offset) return op;
      const uint32_t base = d.thumb ? ((d.pc + 4) & ~3u) : d.pc + 8;
      op.imm = m.pre_index ? (m.up ? base + m.offset : base - m.offset) : base;
      op.pre_index = 0;  // the address is op.imm itself
    } else if (m.reg_offset) {
      op.rm = m.shift.rm;
      op.shift = m.shift.amount;
    } else {
      op.imm = m.up ? m.offset : 0u - m.offset;
    }
    const int offset = m.rn == 15 ? kOffsetLiteral : m.reg_offset ? kOffsetReg : kOffsetImm;
    op.run = transfer_handler(t, offset, op.pre_index && !op.writeback && (op.up || offset != kOffsetReg));
    return op;
  }
  if (t == kInsnB || (t == kInsnBl && !d.thumb)) {
    op.imm = d.target;
    op.run = t == kInsnB ? &branch : &branch_link;
    return op;
  }
  if (t == kInsnBx) {
    op.rm = d.rm;
    op.imm = d.pc + (d.thumb ? 4u : 8u);
    op.run = d.rm == 15 ? &branch_exchange_pc : &branch_exchange;
    return op;
  }
  if (t == kInsnThumbBlHigh) {
    op.imm = d.target;
    op.run = &thumb_bl_high;
    return op;
  }
  if (t == kInsnThumbBlLow) {
    op.imm = d.imm;
    op.run = &thumb_bl_low;
    return op;
  }
  return op;
}

}  // namespace

BlockOp block_op_for(const DecodedInsn& d) {
  BlockOp op = operation_for(d);
  op.cond_word = condition_word(op.cond);
  if (op.cond != 14) {  // AL
    op.body = op.run;
    op.run = op.body == &branch ? &conditional_branch : &conditional;
  }
  return op;
}

}  // namespace armv4t
