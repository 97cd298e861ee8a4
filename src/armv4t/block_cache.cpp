#include "armv4t/block_cache.h"

#include "gba/code_watch.h"
#include "runtime/dispatch.h"

namespace armv4t {

namespace {

bool is_load(uint16_t t) {
  return t == kInsnLdr || t == kInsnLdrb || t == kInsnLdrh || t == kInsnLdrsb || t == kInsnLdrsh;
}

bool is_store(uint16_t t) {
  return t == kInsnStr || t == kInsnStrb || t == kInsnStrh || t == kInsnStm || t == kInsnSwp || t == kInsnSwpb;
}

// What ends a block after this instruction, and what the run loop must know about it.
struct InsnClass {
  bool ends;
  uint8_t flags;
};

InsnClass classify(const DecodedInsn& d) {
  const uint16_t t = d.type;
  InsnClass c{false, 0};
  if (is_store(t)) c.flags |= kBlockInsnStores;
  if (d.undefined || t == kInsnUndefined || t == kInsnBlx || t > kInsnTypeLast) return {true, c.flags};
  switch (t) {
    case kInsnB:
      c.ends = true;
      if (d.target <= d.pc && d.pc - d.target <= kIdleLoopMaxBytes) c.flags |= kBlockInsnBackedge;
      break;
    case kInsnBl: case kInsnThumbBlLow:
      c.ends = true;
      break;
    case kInsnSwi:
      c.ends = true;
      c.flags |= kBlockInsnBanks;  // enters Supervisor mode
      break;
    case kInsnBx:
      c.ends = true;
      c.flags |= kBlockInsnReturns | kBlockInsnExchanges;
      break;
    case kInsnMsr:
      // Only the CPSR's flags field: the mode, the banks and the T bit stay as they are.
      if (!d.use_spsr && d.psr_fields == 8) break;
      c.ends = true;
      c.flags |= kBlockInsnBanks;
      break;
    case kInsnLdm: {
      const bool loads_pc = (d.block.list & 0x8000u) != 0 || d.block.list == 0;  // empty: r15 alone
      if (loads_pc) c.flags |= kBlockInsnReturns;
      if (d.block.user_bank) c.flags |= kBlockInsnBanks;
      c.ends = loads_pc || d.block.user_bank;
      break;
    }
    case kInsnStm:
      c.ends = d.block.list == 0;  // the empty list: a quirk kept on the exact path
      break;
    default:
      if (t <= kInsnMvn && d.rd == 15) {
        c.ends = true;
        if (d.set_flags) c.flags |= kBlockInsnBanks;  // S with rd = pc restores the CPSR from the SPSR
        const bool test_only = t >= kInsnTst && t <= kInsnCmn;
        if (!test_only) c.flags |= kBlockInsnReturns;
      } else if (is_load(t) && d.rd == 15) {
        c.ends = true;
        c.flags |= kBlockInsnReturns;
      }
      break;
  }
  return c;
}

// An upper bound of what one instruction costs: its base cycles plus the dearest accesses
// (a cartridge word is 8 cycles) and a PC refill.
uint32_t max_cycles_of(const DecodedInsn& d) {
  const uint16_t t = d.type;
  if (t == kInsnLdm || t == kInsnStm) {
    const uint32_t words = d.block.list == 0 ? 1u : uint32_t(__builtin_popcount(d.block.list));  // empty: r15 alone
    return 2 + words * 8 + 2;
  }
  if (t >= kInsnLdr && t <= kInsnLdrsh) return 2 + 8 + 2;
  if (t >= kInsnMul && t <= kInsnSmlal) return 8;
  return 4;
}

uint8_t block_end(InterpCpu&, const BlockOp&, BlockContext&) { return kBlockOpEnd; }

// The generation counter that covers code at pc (the caller checked the region).
const uint32_t* page_generation(const gba::GbaBus& bus, uint32_t pc) {
  const gba::CodePageRef ref = gba::code_watch_page(pc);
  if (ref.gen) return ref.gen;
  const bool paged = bus.mapper.enabled && (pc & 0x1FFFFFFu) < gba::kMapperAperture;
  return paged ? &gba::g_code_watch.rom_paged_gen : &gba::g_code_watch.fixed_gen;
}

}  // namespace

uint8_t block_insn_flags(const DecodedInsn& insn) { return classify(insn).flags; }

std::unique_ptr<BlockCache> block_cache_create() {
  std::unique_ptr<BlockCache> cache(new BlockCache);  // several MB: only the keys need clearing
  block_cache_clear(*cache);
  return cache;
}

void block_cache_clear(BlockCache& cache) {
  for (Block& b : cache.slots) b.key = 0;
  cache.builds = 0;
}

bool block_cache_region_ok(const gba::GbaBus& bus, uint32_t pc, bool thumb) {
  const uint32_t top = pc >> 24;
  if (top == 0x02 || top == 0x03) return true;
  if (top == 0x06) return (pc & (gba::kVramWindow - 1)) < gba::kVramSize;
  if (top >= 0x08 && top <= 0x0D) {
    const uint32_t offset = pc & 0x1FFFFFFu;
    const bool hooked = thumb ? gba::g_rom_read16_hook != nullptr : gba::g_rom_read32_hook != nullptr;
    return !hooked && bus.rom != nullptr && !(offset >= 0xC0 && offset <= 0xCF);
  }
  return false;
}

const Block* block_cache_build(BlockCache& cache, gba::GbaBus& bus, uint32_t pc, bool thumb) {
  const uint32_t key = block_cache_key(pc, thumb);
  Block& b = cache.slots[block_cache_slot(pc)];
  if (!block_cache_region_ok(bus, pc, thumb)) return nullptr;

  const uint32_t step = thumb ? 2 : 4;
  const bool have_native = !velmora::runtime_dispatch_tables_empty();
  b.key = key;
  b.gen_ptr = page_generation(bus, pc);
  b.gen = *b.gen_ptr;
  b.count = 0;
  b.max_cycles = 0;
  uint32_t at = pc;
  for (;;) {
    const uint32_t word = gba::bus_fetch(bus, at, thumb);
    DecodedInsn& d = b.insns[b.count];
    d = thumb ? armv4t_decode_thumb(static_cast<uint16_t>(word), at) : armv4t_decode_arm(word, at);
    const InsnClass c = classify(d);
    b.flags[b.count] = c.flags;
    b.ops[b.count] = block_op_for(d);
    b.max_cycles += max_cycles_of(d);
    ++b.count;
    at += step;
    if (c.ends || b.count == kBlockMaxInsns || at == 0) break;
    if (!block_cache_region_ok(bus, at, thumb)) break;
    // A block keeps to code under one generation: one page of RAM, or the cartridge's fixed
    // part or its paged aperture.
    if ((at & (gba::kCodePageBytes - 1)) == 0 && page_generation(bus, at) != b.gen_ptr) break;
    // A run stops where generated code begins: a block never runs into a native entry.
    if (have_native && velmora::runtime_has_native_entry(at, thumb)) break;
  }
  b.ops[b.count] = BlockOp{};
  b.ops[b.count].run = &block_end;
  // Writes to the page from now on move its generation.
  const gba::CodePageRef ref = gba::code_watch_page(pc);
  if (ref.watched) *ref.watched = 1;
  ++cache.builds;
  return &b;
}

}  // namespace armv4t
