// The instructions of a decoded block in the form the block run executes: one handler per
// operand form for the common cases (data processing with an immediate or a shifted register
// operand, loads and stores with an immediate or a shifted register offset, branches, BX,
// both halves of a Thumb BL, MOV pc), chosen once when the block is decoded, and the reference interpreter's own
// execute for everything else. A handler has exactly the effects armv4t_interp_execute has
// for its instruction, its condition included.
#pragma once

#include <cstdint>

#include "armv4t/decoder.h"
#include "armv4t/interpreter.h"

namespace armv4t {

class BlockBus;
struct BlockOp;

// What a handler works with besides the registers. `cycles` is what the block's instructions
// owe so far: a handler adds its own instruction's cost after its accesses, since the bus
// pays what is owed before an access outside work RAM. The generic handler also leaves its
// instruction's cost in `last` (an SWI's entry charges its own).
struct BlockContext {
  BlockBus* mem;
  uint32_t cycles;
  uint32_t last;
};

// Returns the armv4t_interp_execute result, except that a store that went through the bus
// (outside work RAM, or onto a page holding decoded code) returns kBlockOpStored where the
// interpreter returns kInterpNext: the run checks its block is still whole. Handlers other
// than the generic one leave R15 alone when they return kInterpNext or kBlockOpStored (the
// run sets it after its last instruction). A handler that reaches memory first puts its PC
// in g_cpu.R[15], where the accessors read it.
using BlockHandler = uint8_t (*)(InterpCpu& cpu, const BlockOp& op, BlockContext& x);

inline constexpr uint8_t kBlockOpStored = 0x40;
// What the op after a block's last instruction returns: the block ran to its end.
inline constexpr uint8_t kBlockOpEnd = 0x41;

// 64 bytes, so the run finds an op's index and its block's end with shifts.
struct alignas(64) BlockOp {
  BlockHandler run;    // checks the condition first when there is one
  BlockHandler body;   // then the operation's own handler
  uint8_t cond;
  uint8_t rd;
  uint8_t rn;
  uint8_t rm;
  uint8_t shift;       // immediate shift amount of a register operand or offset
  uint8_t carry;       // an immediate operand's shifter carry: 0, 1 or kCarryUnchanged
  uint8_t writeback;   // transfers: write the base back
  uint8_t pre_index;
  uint8_t up;
  uint8_t thumb;
  uint8_t stores;      // may write memory (the run checks its block is still valid after it)
  uint16_t type;       // InsnType
  uint32_t pc;
  uint32_t imm;        // immediate operand or offset, branch target, or a pc-relative base
  uint32_t target;     // the decoded branch target
  uint32_t next_pc;    // the address after the instruction
  const DecodedInsn* insn;
  uint32_t cond_word;  // condition_word(cond), for the handlers that test the condition
};
static_assert(sizeof(BlockOp) == 64);

// The handler and fields for one decoded instruction.
BlockOp block_op_for(const DecodedInsn& insn);

}  // namespace armv4t
