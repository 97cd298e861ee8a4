#include "armv4t/interp_step.h"

namespace armv4t {

uint8_t armv4t_interp_step(InterpCpu& cpu, Bus& bus, DecodeCache* cache, uint32_t* cycles,
                           const DecodedInsn** insn_out) {
  const bool thumb = cpu.thumb;
  const uint32_t pc = cpu.R[15] & (thumb ? ~1u : ~3u);
  cpu.R[15] = pc;
  const uint32_t word = thumb ? bus.read16(pc) : bus.read32(pc);
  if (cache) {
    const DecodedInsn& insn = decode_cache_lookup(*cache, word, pc, thumb);
    if (insn_out) *insn_out = &insn;
    return armv4t_interp_execute(cpu, bus, insn, cycles);
  }
  // Without a cache the record lives in a per-thread slot so insn_out stays valid until the
  // next uncached step.
  thread_local DecodedInsn scratch;
  scratch = thumb ? armv4t_decode_thumb(static_cast<uint16_t>(word), pc) : armv4t_decode_arm(word, pc);
  if (insn_out) *insn_out = &scratch;
  return armv4t_interp_execute(cpu, bus, scratch, cycles);
}

}  // namespace armv4t
