// Value tracking and jump-table discovery of the function finder.
//
// Every rule below reads the facts as they stood before the instruction's own destination
// update (ADD r0, r0, r1, LSL #2 reads r0's old constant). An instruction without a
// destination field decodes with rd 0 and so updates r0 like any other; that loses facts
// but never invents one.
#include "recompiler/jump_tables.h"

#include <bit>
#include <cstdio>

#include "common/env.h"
#include "recompiler/finder_image.h"
#include "recompiler/finder_seeds.h"

namespace armv4t {

namespace {

// Entries an unbounded table may have.
constexpr uint32_t kUnboundedTableMax = 1024;

const common::EnvSwitch kNoJumpTables{"VELMORA_NO_JT"};
const common::EnvSwitch kJumpTableReport{"VELMORA_JT_REPORT"};

// r15 as an operand: P + 8 in ARM, (P + 4) word-aligned in Thumb (the PC-relative load and
// address forms).
uint32_t pc_value(const DecodedInsn& d) { return d.thumb ? ((d.pc + 4) & ~3u) : d.pc + 8; }
// r15 as a register operand of a Thumb high-register operation (MOV r0, pc; ADD pc, r0) is
// P + 4 unaligned, as the CPU reads it; in ARM it is P + 8 as usual.
uint32_t pc_register_value(const DecodedInsn& d) { return d.thumb ? d.pc + 4 : d.pc + 8; }
// r15 as a stored value: P + 12 in ARM.
uint32_t pc_store_value(const DecodedInsn& d) { return d.thumb ? ((d.pc + 4) & ~3u) : d.pc + 12; }

uint32_t ror32(uint32_t v, uint32_t n) {
  n &= 31;
  return n == 0 ? v : (v >> n) | (v << (32 - n));
}

int32_t add_wrapping(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool is_data_processing(uint16_t type) { return type >= kInsnAnd && type <= kInsnMvn; }

bool is_compare(uint16_t type) { return type >= kInsnTst && type <= kInsnCmn; }

// A register operand passed on unchanged (LSL #0); LSR/ASR #0 mean a shift by 32.
bool plain_register(const ShifterOperand& op) {
  return op.is_register && !op.shift.by_register && op.shift.amount == 0 && op.shift.kind == kShiftLsl;
}

// Signed immediate offset of a single transfer, applied only when pre-indexed.
int32_t transfer_offset(const MemOperand& m) {
  if (!m.pre_index) return 0;
  return m.up ? static_cast<int32_t>(m.offset) : -static_cast<int32_t>(m.offset);
}

uint32_t apply_offset(uint32_t base, const MemOperand& m) {
  return base + static_cast<uint32_t>(transfer_offset(m));
}

// The word a load of `address` returns from the image (rotated as the CPU does for an
// unaligned address), when its bytes are there.
bool load_image_word(const EmitContext& ctx, uint32_t address, uint32_t* value) {
  if (!finder_image_contains(ctx, address, 4) || !finder_image_contains(ctx, address & ~3u, 4)) return false;
  *value = ror32(finder_image_read32(ctx, address & ~3u), 8 * (address & 3u));
  return true;
}

// (base register, offset) with an alias applied; r15 and above cannot be resolved.
bool alias_resolve(const ValueState& v, uint8_t b, int32_t o, uint8_t* base, int32_t* offset) {
  if (b >= 15) return false;
  const RegisterFacts& r = v.regs[b];
  if (r.alias_valid) {
    *base = r.alias_base;
    *offset = add_wrapping(o, r.alias_offset);
  } else {
    *base = b;
    *offset = o;
  }
  return true;
}

const StackSlot* find_slot(const ValueState& v, uint8_t base, int32_t offset) {
  for (const StackSlot& s : v.slots) {
    if (s.valid && s.base == base && s.offset == offset) return &s;
  }
  return nullptr;
}

bool slot_value(const ValueState& v, uint8_t b, int32_t o, uint32_t* value) {
  uint8_t base;
  int32_t offset;
  if (!alias_resolve(v, b, o, &base, &offset)) return false;
  const StackSlot* s = find_slot(v, base, offset);
  if (!s) return false;
  *value = s->value;
  return true;
}

void write_slot(ValueState& v, uint8_t base, int32_t offset, uint32_t value) {
  StackSlot* target = nullptr;
  for (StackSlot& s : v.slots) {
    if (s.valid && s.base == base && s.offset == offset) {
      target = &s;
      break;
    }
  }
  if (!target) {
    for (StackSlot& s : v.slots) {
      if (!s.valid) {
        target = &s;
        break;
      }
    }
  }
  if (!target) target = &v.slots[0];
  *target = StackSlot{true, base, offset, value};
}

void invalidate_slot(ValueState& v, uint8_t base, int32_t offset) {
  for (StackSlot& s : v.slots) {
    if (s.valid && s.base == base && s.offset == offset) s.valid = false;
  }
}

void clear_slots(ValueState& v) {
  for (StackSlot& s : v.slots) s.valid = false;
}

void clear_slots_based_on(ValueState& v, uint8_t r) {
  for (StackSlot& s : v.slots) {
    if (s.valid && s.base == r) s.valid = false;
  }
}

// Drops every slot and every alias whose base register is r.
void drop_based_on(ValueState& v, uint8_t r) {
  clear_slots_based_on(v, r);
  for (RegisterFacts& f : v.regs) {
    if (f.alias_valid && f.alias_base == r) f.alias_valid = false;
  }
}

void clear_value_facts(RegisterFacts& f) {
  f.const_valid = false;
  f.alias_valid = false;
  f.index.valid = false;
  f.table.valid = false;
}

void note(EmitContext& ctx, uint32_t target, uint8_t thumb) { finder_note_target(ctx, target, thumb); }

// ---- Step 1: computed targets ----------------------------------------------------------------
//
// A write to r15 other than BX never changes the instruction set on this CPU, so the targets
// of data processing, LDR and LDM stay in the function's set whatever bit 0 holds; in ARM
// state the fetch ignores bits 0-1 of the written value.
void note_pc_write(EmitContext& ctx, uint32_t value) {
  const uint8_t thumb = ctx.scan.thumb;
  note(ctx, thumb ? value : value & ~3u, thumb);
}

// The result of a data-processing operation that needs no flags, for the operations the
// tracking follows.
bool alu_result(uint16_t type, uint32_t first, uint32_t operand, uint32_t* result) {
  switch (type) {
    case kInsnAnd: *result = first & operand; return true;
    case kInsnEor: *result = first ^ operand; return true;
    case kInsnSub: *result = first - operand; return true;
    case kInsnRsb: *result = operand - first; return true;
    case kInsnAdd: *result = first + operand; return true;
    case kInsnOrr: *result = first | operand; return true;
    case kInsnBic: *result = first & ~operand; return true;
    default: return false;  // ADC, SBC, RSC and the compares depend on flags or write nothing
  }
}

void resolve_data_processing(EmitContext& ctx, const DecodedInsn& d) {
  const ValueState& v = ctx.values;
  uint32_t operand;
  if (!d.op2.is_register) {
    operand = d.op2.imm;
  } else if (plain_register(d.op2) && v.regs[d.op2.shift.rm].const_valid) {
    operand = v.regs[d.op2.shift.rm].const_value;
  } else {
    return;
  }
  if (d.type == kInsnMov) return note_pc_write(ctx, operand);
  if (d.type == kInsnMvn) return note_pc_write(ctx, ~operand);
  uint32_t first;
  if (d.rn == 15) {
    first = d.op2.is_register ? pc_register_value(d) : pc_value(d);
  } else if (v.regs[d.rn].const_valid) {
    first = v.regs[d.rn].const_value;
  } else {
    return;
  }
  uint32_t result;
  if (alu_result(d.type, first, operand, &result)) note_pc_write(ctx, result);
}

void resolve_load(EmitContext& ctx, const DecodedInsn& d) {
  if (d.mem.reg_offset) return;
  const ValueState& v = ctx.values;
  bool base_valid = true;
  uint32_t base = 0;
  if (d.mem.rn == 15) {
    base = pc_value(d);
  } else if (v.regs[d.mem.rn].const_valid) {
    base = v.regs[d.mem.rn].const_value;
  } else {
    base_valid = false;
  }
  uint32_t value;
  if (base_valid && load_image_word(ctx, apply_offset(base, d.mem), &value)) return note_pc_write(ctx, value);
  if (d.mem.rn < 15 && slot_value(v, d.mem.rn, transfer_offset(d.mem), &value)) note_pc_write(ctx, value);
}

void resolve_block_load(EmitContext& ctx, const DecodedInsn& d) {
  if (!d.block.load || d.block.rn >= 15) return;
  if (d.block.list != 0 && !(d.block.list & 0x8000)) return;
  int32_t offset;
  if (!finder_stack_offsets(d, 15, false, &offset)) return;
  uint32_t value;
  if (slot_value(ctx.values, d.block.rn, offset, &value)) note_pc_write(ctx, value);
}

void resolve_exchange(EmitContext& ctx, const DecodedInsn& d) {
  const ValueState& v = ctx.values;
  if (d.rm == 15) {
    const uint32_t t = pc_value(d);
    note(ctx, t, static_cast<uint8_t>(t & 1u));
  } else if (v.regs[d.rm].const_valid) {
    const uint32_t t = v.regs[d.rm].const_value;
    note(ctx, t, static_cast<uint8_t>(t & 1u));
  }
  // A call through a register: the return address in r14 is code too.
  if (d.rm != 14 && v.regs[14].const_valid) {
    const uint32_t r = v.regs[14].const_value;
    note(ctx, r, static_cast<uint8_t>(r & 1u));
  }
}

// A call through a loaded or computed address (ADD lr, pc, #0; LDR pc, [r0, #-4]) returns to
// the address it left in r14, as a call through BX does.
void note_return_of_computed_call(EmitContext& ctx, const DecodedInsn& d) {
  const RegisterFacts& lr = ctx.values.regs[14];
  if (!lr.const_valid) return;
  if (d.type != kInsnLdr && d.op2.is_register && d.op2.shift.rm == 14) return;  // MOV pc, lr: a return
  note(ctx, lr.const_value, static_cast<uint8_t>(lr.const_value & 1u));
}

void resolve_computed_target(EmitContext& ctx, const DecodedInsn& d) {
  if (is_data_processing(d.type) && d.rd == 15) {
    resolve_data_processing(ctx, d);
    return note_return_of_computed_call(ctx, d);
  }
  if (d.type == kInsnLdr && d.rd == 15) {
    resolve_load(ctx, d);
    return note_return_of_computed_call(ctx, d);
  }
  if (d.type == kInsnLdm) return resolve_block_load(ctx, d);
  if (d.type == kInsnBx) return resolve_exchange(ctx, d);
}

// ---- Step 2: the jump-table watch ------------------------------------------------------------

// A Thumb veneer whose first halfword is BX j.
bool is_bx_veneer(const EmitContext& ctx, uint32_t target, uint8_t j) {
  if (target == 0 || !finder_image_contains(ctx, target, 2)) return false;
  const DecodedInsn v = armv4t_decode_thumb(finder_image_read16(ctx, target), target);
  return v.type == kInsnBx && v.rm == j;
}

// The joined target of the Thumb BL pair whose first half is d, when its second half follows.
bool thumb_bl_pair_target(const EmitContext& ctx, const DecodedInsn& d, uint32_t* target) {
  const uint64_t next = static_cast<uint64_t>(static_cast<int64_t>(d.pc) + ctx.scan_displacement) + 2;
  if (!finder_image_holds(ctx, next, 2)) return false;
  const DecodedInsn low = armv4t_decode_thumb(finder_image_read16_at(ctx, next), d.pc + 2);
  if (low.type != kInsnThumbBlLow) return false;
  *target = (d.target + low.imm) & ~1u;
  return true;
}

void watch_step(EmitContext& ctx, const DecodedInsn& d) {
  JumpTableWatch& w = ctx.values.watch;
  if (!w.armed) return;
  const uint8_t j = w.reg;
  bool dispatch = false;
  bool is_bx = false;
  if (d.type == kInsnBx && d.rm == j) {
    dispatch = is_bx = true;
  } else if (d.rd == 15 && is_data_processing(d.type) && !is_compare(d.type) && d.op2.is_register &&
             d.op2.shift.rm == j && d.op2.shift.amount == 0 && !d.op2.shift.by_register) {
    dispatch = true;
  } else if (d.type == kInsnBl && !d.thumb) {
    dispatch = is_bx = is_bx_veneer(ctx, d.target, j);
  } else if (d.type == kInsnThumbBlHigh) {
    uint32_t target;
    dispatch = is_bx = thumb_bl_pair_target(ctx, d, &target) && is_bx_veneer(ctx, target, j);
  }
  if (dispatch) {
    w.armed = false;
    finder_discover_jump_tables(ctx, w.base, 4, d.pc, is_bx, w.bounded ? w.count : 0);
  } else if (d.rd == j) {
    w.armed = false;
  }
}

// A call to a veneer that only exchanges to a register (BL __call_via_r3; r3 holding the
// callee) reaches the register's value: the callee is code too.
void note_veneer_call(EmitContext& ctx, const DecodedInsn& d) {
  uint32_t target = 0;
  DecodedInsn veneer;
  if (d.type == kInsnThumbBlHigh) {
    if (!thumb_bl_pair_target(ctx, d, &target) || target == 0 || !finder_image_contains(ctx, target, 2)) return;
    veneer = armv4t_decode_thumb(finder_image_read16(ctx, target), target);
  } else if (d.type == kInsnBl && !d.thumb) {
    target = d.target;
    if (target == 0 || !finder_image_contains(ctx, target, 4)) return;
    veneer = armv4t_decode_arm(finder_image_read32(ctx, target), target);
    if (veneer.cond != 14) return;
  } else {
    return;
  }
  if (veneer.type != kInsnBx || veneer.rm >= 15) return;
  const RegisterFacts& r = ctx.values.regs[veneer.rm];
  if (r.const_valid) note(ctx, r.const_value, static_cast<uint8_t>(r.const_value & 1u));
}

// ---- Step 3: arming --------------------------------------------------------------------------

void arm_watch(ValueState& v, uint8_t reg, uint32_t base, bool bounded, uint32_t bound) {
  v.watch = JumpTableWatch{true, reg, base, 4, bounded, bound + 1};
}

void arming_step(EmitContext& ctx, const DecodedInsn& d) {
  if (ctx.no_jump_tables || d.type != kInsnLdr || d.mem.rn >= 16) return;
  ValueState& v = ctx.values;
  const RegisterFacts& base = v.regs[d.mem.rn];
  if (d.mem.reg_offset) {
    const RegisterShift& s = d.mem.shift;
    if (s.rm < 16 && s.kind == kShiftLsl && !s.by_register && s.amount == 2 && base.const_valid &&
        finder_in_image(ctx, base.const_value)) {
      const RegisterFacts& index = v.regs[s.rm];
      arm_watch(v, d.rd, base.const_value, index.bound_valid, index.bound);
    }
  } else if (base.table.valid && base.table.stride == 4) {
    arm_watch(v, d.rd, base.table.base + static_cast<uint32_t>(transfer_offset(d.mem)), base.table.bound_valid,
              base.table.bound);
  }
}

// ---- Step 4: bounds from a compare -----------------------------------------------------------

// True when d is CMP Rn, #imm (which then skips the store rules).
bool compare_step(EmitContext& ctx, const DecodedInsn& d) {
  ValueState& v = ctx.values;
  const CompareRecord cmp = v.compare;
  v.compare.valid = false;
  const uint32_t size = d.thumb ? 2 : 4;
  if (cmp.valid && d.is_branch && d.pc == cmp.address + size) {
    bool have = true;
    uint32_t n = 0;
    switch (d.cond) {
      case 8: case 9: n = cmp.imm; break;                              // HI, LS
      case 2: case 3: have = cmp.imm != 0; n = cmp.imm - 1; break;     // CS, CC
      default: have = false; break;
    }
    if (have && (d.cond == 8 || d.cond == 2)) {
      // Taken when the register is above n: the fall-through has it at most n.
      v.regs[cmp.reg].bound_valid = true;
      v.regs[cmp.reg].bound = n;
    } else if (have && d.target != 0) {
      ctx.branch_bounds[d.target] = BranchBound{cmp.reg, n};
    }
  }
  if (d.type == kInsnCmp && !d.op2.is_register && d.rn < 16) {
    v.compare = CompareRecord{true, d.rn, d.op2.imm, d.pc};
    return true;
  }
  return false;
}

// ---- Step 5: stores and block transfers ------------------------------------------------------

void store_step(EmitContext& ctx, const DecodedInsn& d) {
  ValueState& v = ctx.values;
  switch (d.type) {
    case kInsnStr: {
      bool known = d.rd == 15 || v.regs[d.rd].const_valid;
      const uint32_t value = d.rd == 15 ? pc_store_value(d) : v.regs[d.rd].const_value;
      uint8_t base;
      int32_t offset;
      if (known && !d.mem.reg_offset && !d.mem.writeback && d.mem.rn < 15 &&
          alias_resolve(v, d.mem.rn, transfer_offset(d.mem), &base, &offset)) {
        write_slot(v, base, offset, value);
      } else {
        clear_slots(v);
      }
      return;
    }
    case kInsnStrb:
    case kInsnStrh:
      clear_slots(v);
      return;
    case kInsnStm: {
      const uint8_t rn = d.block.rn;
      if (d.block.list == 0 || rn >= 15) return clear_slots(v);
      if (d.block.writeback && v.regs[rn].alias_valid) return clear_slots(v);
      if (d.block.writeback) clear_slots_based_on(v, rn);
      for (uint32_t k = 0; k < 16; ++k) {
        if (!(d.block.list >> k & 1u)) continue;
        int32_t o;
        if (!finder_stack_offsets(d, k, true, &o)) return clear_slots(v);
        const bool known = k == 15 || v.regs[k].const_valid;
        const uint32_t value = k == 15 ? pc_store_value(d) : v.regs[k].const_value;
        uint8_t base;
        int32_t offset;
        if (!alias_resolve(v, rn, o, &base, &offset)) continue;
        if (known) {
          write_slot(v, base, offset, value);
        } else {
          invalidate_slot(v, base, offset);
        }
      }
      return;
    }
    case kInsnLdm: {
      const uint16_t list = d.block.list == 0 ? 0x8000 : d.block.list;
      for (uint8_t k = 0; k < 16; ++k) {
        if (!(list >> k & 1u)) continue;
        clear_value_facts(v.regs[k]);
        v.regs[k].bound_valid = false;
        drop_based_on(v, k);
      }
      if (d.block.writeback && d.block.rn < 16) {
        clear_value_facts(v.regs[d.block.rn]);
        v.regs[d.block.rn].bound_valid = false;
        drop_based_on(v, d.block.rn);
      }
      return;
    }
    default:
      return;
  }
}

// ---- Step 6: the destination update ----------------------------------------------------------

void update_constant(EmitContext& ctx, const DecodedInsn& d, const RegisterFacts* old) {
  RegisterFacts& r = ctx.values.regs[d.rd];
  bool valid = false;
  uint32_t value = 0;
  bool alias_copy = false;
  if ((d.type == kInsnMov || d.type == kInsnMvn) && !d.op2.is_register) {
    valid = true;
    value = d.type == kInsnMov ? d.op2.imm : ~d.op2.imm;
  } else if (d.type == kInsnMov && plain_register(d.op2)) {
    const uint8_t x = d.op2.shift.rm;
    if (x == 15) {
      valid = true;
      value = pc_register_value(d);
    } else {
      valid = old[x].const_valid;
      value = old[x].const_value;
      alias_copy = true;
      if (old[x].alias_valid) {
        r.alias_base = old[x].alias_base;
        r.alias_offset = old[x].alias_offset;
      } else {
        r.alias_base = x;
        r.alias_offset = 0;
      }
      r.alias_valid = true;
    }
  } else if (d.type == kInsnAdd && d.rn == 15 && !d.op2.is_register) {
    valid = true;
    value = pc_value(d) + d.op2.imm;
  } else if (is_data_processing(d.type) && !d.op2.is_register) {
    // ADD and SUB adjust addresses; the other operations with an immediate also appear in
    // computed addresses (ADR then ORR of a state bit, a backward ADR as SUB from PC).
    if (d.rn == 15 || old[d.rn].const_valid) {
      const uint32_t first = d.rn == 15 ? pc_value(d) : old[d.rn].const_value;
      valid = alu_result(d.type, first, d.op2.imm, &value);
    }
    // A frame or stack address: rd = rn ± imm, so a slot at rn + offset is also rd + (offset
    // ∓ imm).
    if ((d.type == kInsnAdd || d.type == kInsnSub) && d.rn < 15) {
      // Modular: an immediate of 0x80000000 has no negative in 32 bits.
      const int32_t delta = static_cast<int32_t>(d.type == kInsnAdd ? d.op2.imm : 0u - d.op2.imm);
      const RegisterFacts& n = old[d.rn];
      r.alias_base = n.alias_valid ? n.alias_base : d.rn;
      r.alias_offset = add_wrapping(n.alias_valid ? n.alias_offset : 0, delta);
      r.alias_valid = true;
      alias_copy = true;
    }
  } else if (d.type == kInsnLdr && !d.mem.reg_offset && !d.mem.writeback &&
             (d.mem.rn == 15 || old[d.mem.rn].const_valid)) {
    const uint32_t base = d.mem.rn == 15 ? pc_value(d) : old[d.mem.rn].const_value;
    valid = load_image_word(ctx, apply_offset(base, d.mem), &value);
    if (valid && d.mem.rn == 15) {
      finder_note_literal_pointer(ctx, value);
      finder_scan_pointer_table(ctx, value);
    }
  }
  r.const_valid = valid;
  r.const_value = valid ? value : 0;
  if (!alias_copy) r.alias_valid = false;
}

void update_index_and_table(EmitContext& ctx, const DecodedInsn& d, const RegisterFacts* old) {
  RegisterFacts& r = ctx.values.regs[d.rd];
  r.index = ScaledIndex{};
  r.table = TablePointer{};
  if (!d.op2.is_register || d.op2.shift.by_register) return;
  const RegisterShift& s = d.op2.shift;
  if (d.type == kInsnMov && s.kind == kShiftLsl) {
    const RegisterFacts& x = old[s.rm];
    if (s.amount != 0) {
      r.index = ScaledIndex{true, s.amount, s.rm, x.bound_valid, x.bound};
    } else {
      if (x.index.valid) r.index = x.index;
      if (x.table.valid) r.table = x.table;
    }
    return;
  }
  if (d.type != kInsnAdd) return;
  const RegisterFacts& n = old[d.rn];
  const RegisterFacts& m = old[s.rm];
  if (s.amount != 0 && s.kind == kShiftLsl) {
    if (n.const_valid && finder_in_image(ctx, n.const_value))
      r.table = TablePointer{true, n.const_value, 1u << s.amount, m.bound_valid, m.bound};
    return;
  }
  if (s.amount != 0) return;
  const RegisterFacts* constant = nullptr;
  const RegisterFacts* index = nullptr;
  if (n.const_valid && finder_in_image(ctx, n.const_value) && m.index.valid) {
    constant = &n;
    index = &m;
  } else if (m.const_valid && finder_in_image(ctx, m.const_value) && n.index.valid) {
    constant = &m;
    index = &n;
  } else {
    return;
  }
  const ScaledIndex& i = index->index;
  const bool bound_valid = i.bound_valid || old[i.reg].bound_valid;
  const uint32_t bound = i.bound_valid ? i.bound : old[i.reg].bound;
  r.table = TablePointer{true, constant->const_value, 1u << i.shift, bound_valid, bound};
}

void destination_step(EmitContext& ctx, const DecodedInsn& d) {
  ValueState& v = ctx.values;
  if (d.rd >= 16) return;
  RegisterFacts old[16];
  for (int i = 0; i < 16; ++i) old[i] = v.regs[i];
  update_constant(ctx, d, old);
  drop_based_on(v, d.rd);
  update_index_and_table(ctx, d, old);
  if (!d.is_branch) v.regs[d.rd].bound_valid = false;
  if (d.type >= kInsnLdr && d.type <= kInsnLdrsh && d.mem.writeback && d.mem.rn < 16) {
    clear_value_facts(v.regs[d.mem.rn]);
    drop_based_on(v, d.mem.rn);
  }
}

}  // namespace

bool finder_env_no_jump_tables() { return common::env_switch_on(kNoJumpTables); }
bool finder_env_jump_table_report() { return common::env_switch_on(kJumpTableReport); }

bool finder_stack_offsets(const DecodedInsn& insn, uint32_t n, bool after_writeback, int32_t* offset) {
  const BlockOperand& b = insn.block;
  if (b.rn > 14) return false;
  int32_t start, change, below = 0;
  if (b.list == 0) {
    if (n != 15) return false;
    start = b.up ? (b.pre_index ? 4 : 0) : (b.pre_index ? -64 : -60);
    change = b.up ? 64 : -64;
  } else {
    if (n > 15 || !(b.list >> n & 1u)) return false;
    const int32_t c = std::popcount(static_cast<uint32_t>(b.list));
    start = b.up ? (b.pre_index ? 4 : 0) : (b.pre_index ? -4 * c : 4 - 4 * c);
    change = b.up ? 4 * c : -4 * c;
    below = std::popcount(static_cast<uint32_t>(b.list) & ((1u << n) - 1u));
  }
  int32_t result = start + 4 * below;
  if (after_writeback && b.writeback) result -= change;
  *offset = result;
  return true;
}

void finder_values_reset(EmitContext& ctx, uint32_t start) {
  ctx.values = ValueState{};
  const auto it = ctx.branch_bounds.find(start);
  if (it != ctx.branch_bounds.end() && it->second.reg < 16) {
    ctx.values.regs[it->second.reg].bound_valid = true;
    ctx.values.regs[it->second.reg].bound = it->second.bound;
  }
}

void finder_track_instruction(EmitContext& ctx, const DecodedInsn& insn) {
  if (insn.writes_pc) resolve_computed_target(ctx, insn);
  note_veneer_call(ctx, insn);
  watch_step(ctx, insn);
  arming_step(ctx, insn);
  if (!compare_step(ctx, insn)) store_step(ctx, insn);
  destination_step(ctx, insn);
}

void finder_discover_jump_tables(EmitContext& ctx, uint32_t base, uint32_t stride, uint32_t site, bool is_bx,
                                 uint32_t count) {
  if (stride != 4) return;
  if (!ctx.table_bases.insert(base).second) return;
  const uint32_t limit = count != 0 ? count : kUnboundedTableMax;
  const uint8_t own = ctx.scan.thumb;
  bool overlap = false;
  struct Entry {
    uint32_t target;
    uint8_t thumb;
  };
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < limit; ++i) {
    const uint64_t a64 = static_cast<uint64_t>(base) + 4ull * i;
    if (a64 + 4 > 0xFFFFFFFFull) break;  // the excluded range's end must stay a 32-bit address
    const uint32_t a = static_cast<uint32_t>(a64);
    if (!finder_image_contains(ctx, a, 4)) break;
    if (finder_is_excluded(ctx, a)) {
      overlap = i == 0;
      break;
    }
    const uint32_t w = finder_image_read32(ctx, a);
    Entry e;
    if (is_bx) {
      e.thumb = static_cast<uint8_t>(w & 1u);
      e.target = w & ~1u;
    } else {
      e.thumb = own;
      e.target = w & (own ? ~1u : ~3u);
    }
    if (e.target == 0 || !finder_plausible_target(ctx, e.target, e.thumb, count == 0)) break;
    entries.push_back(e);
  }
  const bool accepted = count != 0 ? entries.size() == count : entries.size() >= 2;
  if (ctx.jump_table_report) {
    char line[160];
    std::snprintf(line, sizeof line, "[jt] base=0x%08X site=0x%08X %-6s bound=%-4s want=%u got=%zu -> %s\n", base,
                  site, is_bx ? "BX" : "MOVpc", count != 0 ? "yes" : "no", count, entries.size(),
                  accepted ? "EMIT" : overlap ? "overlap" : "reject");
    finder_log(ctx, line);
  }
  if (!accepted) return;
  ctx.excluded.push_back(ExcludedRange{base, base + 4u * static_cast<uint32_t>(entries.size()), "auto jump_table"});
  for (size_t i = 0; i < entries.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "autojt_%08X_%02u", base, static_cast<unsigned>(i));
    FinderSeed s;
    s.pc = entries[i].target;
    s.thumb = entries[i].thumb;
    s.name = name;
    ctx.pending_targets.push_back(s);
  }
}

}  // namespace armv4t
