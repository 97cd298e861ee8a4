// Straight-line runs of guest code ("blocks") decoded once and kept, for the interpreter
// bridge. A block starts anywhere and ends after the first instruction that can write the PC,
// change the mode or the banked registers, or enter the BIOS (SWI), or where the code under
// its generation ends (a 256-byte page of RAM; in the cartridge, the paged aperture or the
// rest), so nothing inside a block but its last instruction can leave it.
//
// A block remembers the code-watch generation of its page (gba/code_watch.h) and counts as
// stale as soon as that generation moves, so code written at run time is decoded again.
// Only cartridge ROM, EWRAM, IWRAM and VRAM code is kept; the BIOS and every other region run
// one instruction at a time on the bridge's exact path.
#pragma once

#include <cstdint>
#include <memory>

#include "armv4t/block_ops.h"
#include "armv4t/decoder.h"
#include "gba/bus.h"

namespace armv4t {

inline constexpr uint32_t kBlockMaxInsns = 32;
inline constexpr uint32_t kBlockSlots = 2048;  // direct-mapped by start address

// Loops shorter than this whose back-edge is taken are offered to the runtime's idle-loop
// elision: a `b .` or a short poll of a register or a RAM flag.
inline constexpr uint32_t kIdleLoopMaxBytes = 64;

// Per-instruction facts the run loop needs, fixed at decode time.
enum BlockInsnFlags : uint8_t {
  kBlockInsnStores = 1u << 0,    // may write memory (a write may change the block itself)
  kBlockInsnBanks = 1u << 1,     // may change the mode, banked registers or SPSRs (write them all
                                 // back): every instruction that can return an exception
                                 // return or SWI has it
  kBlockInsnReturns = 1u << 2,   // a return: BX, LDR/LDM of pc, a data-processing write of pc
  kBlockInsnBackedge = 1u << 3,  // a B back by at most kIdleLoopMaxBytes: a short loop's back-edge
  kBlockInsnExchanges = 1u << 4, // BX: may change the instruction set (the only other way is a
                                 // CPSR write, which banks)
};

struct Block {
  uint32_t key;            // start address | 1 for Thumb; 0: empty slot
  uint32_t gen;            // generation of the page at decode time
  const uint32_t* gen_ptr; // the page's generation counter
  uint32_t count;          // instructions (1..kBlockMaxInsns)
  uint32_t max_cycles;     // no run of the whole block costs more
  uint8_t flags[kBlockMaxInsns];
  BlockOp ops[kBlockMaxInsns + 1];  // and after the last, one that ends the run (kBlockOpEnd)
  DecodedInsn insns[kBlockMaxInsns];
};

struct BlockCache {
  Block slots[kBlockSlots];
  uint64_t builds;  // blocks decoded
};

// The BlockInsnFlags of one decoded instruction.
uint8_t block_insn_flags(const DecodedInsn& insn);

std::unique_ptr<BlockCache> block_cache_create();
void block_cache_clear(BlockCache& cache);

// True when code at pc may be kept in a block: ROM outside the GPIO window with no ROM read
// hook, EWRAM, IWRAM or VRAM.
bool block_cache_region_ok(const gba::GbaBus& bus, uint32_t pc, bool thumb);

inline uint32_t block_cache_key(uint32_t pc, bool thumb) { return pc | (thumb ? 1u : 0u); }
inline uint32_t block_cache_slot(uint32_t pc) { return ((pc >> 1) ^ (pc >> 13)) & (kBlockSlots - 1); }

inline bool block_valid(const Block& b) { return *b.gen_ptr == b.gen; }

// Decodes the block at pc into its slot; null when pc lies where blocks are not kept.
const Block* block_cache_build(BlockCache& cache, gba::GbaBus& bus, uint32_t pc, bool thumb);

// The valid block starting at pc in the given state, decoding it when missing or stale.
// Null when pc lies where blocks are not kept.
inline const Block* block_cache_get(BlockCache& cache, gba::GbaBus& bus, uint32_t pc, bool thumb) {
  const Block& b = cache.slots[block_cache_slot(pc)];
  if (b.key == block_cache_key(pc, thumb) && block_valid(b)) return &b;
  return block_cache_build(cache, bus, pc, thumb);
}

}  // namespace armv4t
