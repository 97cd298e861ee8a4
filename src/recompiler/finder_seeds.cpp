// Extra seed sources of the function finder.
#include "recompiler/finder_seeds.h"

#include <unordered_set>
#include <vector>

#include "armv4t/decoder.h"
#include "recompiler/finder_image.h"

namespace armv4t {

namespace {

// At most this many words make one table of code pointers.
constexpr uint32_t kPointerTableMaxEntries = 1024;

// MOV r12, sp, the instruction that frame-building ARM code puts just before its STMDB. scan_copy
// moves a seed back onto it so the function starts there and not one instruction late.
constexpr uint32_t kArmMovR12Sp = 0xE1A0C00Du;

bool is_arm_stmdb_sp_prologue(const DecodedInsn& d) {
  return d.type == kInsnStm && !d.block.load && d.block.writeback && d.block.rn == 13 && d.block.pre_index &&
         !d.block.up && d.block.list != 0;
}

// The mask leaves bit 8 (lr) and the eight low-register bits free, so 0xB510, PUSH {r4, lr},
// passes, while 0xB400 with its empty list does not.
bool is_thumb_push(uint16_t h) { return (h & 0xFE00) == 0xB400 && (h & 0x01FF) != 0; }

FinderSeed strict_seed(uint32_t pc, uint8_t thumb, uint32_t load_address) {
  FinderSeed s;
  s.pc = pc;
  s.thumb = thumb;
  s.load_address = load_address;
  s.strict = true;
  return s;
}

// Scans one copy's run range for prologues of one instruction set.
void scan_copy(EmitContext& ctx, const CodeCopyMapping& m, uint8_t thumb, std::unordered_set<uint64_t>& known) {
  const uint32_t size = thumb ? 2 : 4;
  // Rounds up to the first aligned instruction: for ARM, a run address of 0x03000002 starts the
  // scan at 0x03000004.
  const uint32_t first = (m.run_address + (size - 1)) & ~(size - 1);
  // The 64-bit address steps past 0xFFFFFFFF instead of wrapping to 0, which ends the loop for a
  // copy at the top of the address space.
  for (uint64_t a64 = first; a64 - m.run_address < m.size && a64 <= 0xFFFFFFFFull; a64 += size) {
    uint32_t a = static_cast<uint32_t>(a64);
    if (!finder_image_contains(ctx, a, size)) break;
    bool prologue;
    if (thumb) {
      prologue = is_thumb_push(finder_image_read16(ctx, a));
    } else {
      prologue = is_arm_stmdb_sp_prologue(armv4t_decode_arm(finder_image_read32(ctx, a), a));
      // The step back must stay inside the copy, or the load address computed below would fall
      // before its start. Only the local address moves; the loop goes on from the STMDB.
      if (prologue && a - m.run_address >= 4 && finder_image_contains(ctx, a - 4, 4) &&
          finder_image_read32(ctx, a - 4) == kArmMovR12Sp)
        a -= 4;
    }
    if (!prologue || !finder_plausible_code(ctx, a, thumb, true)) continue;
    if (!known.insert(finder_key(a, thumb)).second) continue;
    // The seed keeps its offset within the copy: with run address 0x03000000 and load address
    // 0x08001000, a prologue at 0x03000120 loads from 0x08001120.
    ctx.seeds.push_back(strict_seed(a, thumb, m.load_address + (a - m.run_address)));
  }
}

}  // namespace

void finder_scan_copy_prologues(EmitContext& ctx) {
  if (ctx.copies.empty()) return;
  std::unordered_set<uint64_t> known;
  for (const FinderSeed& s : ctx.seeds) known.insert(finder_key(s.pc, s.thumb));
  // The mappings are read by value: appending seeds never touches them, but keep the loop
  // independent of the seed list it grows.
  const std::vector<CodeCopyMapping> copies = ctx.copies;
  // Only seeds present before the scan choose the instruction sets, so a guess made in one copy
  // cannot cause the scan of another that overlaps it.
  const size_t initial = ctx.seeds.size();
  for (const CodeCopyMapping& m : copies) {
    bool arm_seed = false, thumb_seed = false;
    for (size_t i = 0; i < initial; ++i) {
      const FinderSeed& s = ctx.seeds[i];
      // Unsigned subtraction tests both ends at once: a pc below the run address wraps to a large
      // value and is skipped.
      if (s.pc - m.run_address >= m.size) continue;
      (s.thumb ? thumb_seed : arm_seed) = true;
    }
    if (arm_seed) scan_copy(ctx, m, 0, known);
    if (thumb_seed) scan_copy(ctx, m, 1, known);
  }
}

void finder_note_literal_pointer(EmitContext& ctx, uint32_t value) {
  if (!ctx.literal_pointer_seeds) return;
  const uint8_t thumb = value & 1u;
  const uint32_t address = value & ~1u;
  // Bit 0 picks Thumb, as for BX. Without it the word must be 4-byte aligned, so 0x08000102 is
  // refused.
  if (!thumb && (value & 3u)) return;
  if (!finder_plausible_target(ctx, address, thumb, true)) return;
  if (!thumb && !finder_has_arm_push_lr(ctx, address)) return;
  ctx.pending_literal_pointers.push_back(strict_seed(address, thumb, 0));
}

void finder_scan_pointer_table(EmitContext& ctx, uint32_t address) {
  if (!(ctx.pointer_code_low < ctx.pointer_code_high)) return;
  if ((address & 3u) || !finder_in_image(ctx, address)) return;
  // The address is marked before its words are read, so a rejected table is not read again either.
  if (!ctx.pointer_tables_seen.insert(address).second) return;

  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < kPointerTableMaxEntries; ++i) {
    const uint64_t a = static_cast<uint64_t>(address) + 4ull * i;
    if (a > 0xFFFFFFFFull || !finder_image_contains(ctx, static_cast<uint32_t>(a), 4)) break;
    const uint32_t w = finder_image_read32(ctx, static_cast<uint32_t>(a));
    // Refuses just the words ending in binary 10, which are neither a Thumb pointer nor an aligned
    // ARM address.
    if (!((w & 1u) || (w & 3u) == 0)) break;
    const uint32_t target = w & ~1u;
    if (target < ctx.pointer_code_low || target >= ctx.pointer_code_high) break;
    words.push_back(w);
  }
  if (words.size() < 2) return;

  // Classify each distinct target once (by the first word that names it).
  std::unordered_set<uint32_t> distinct;
  uint32_t thumb_candidates = 0, thumb_prologues = 0, arm_candidates = 0;
  for (uint32_t w : words) {
    const uint32_t target = w & ~1u;
    // A handler repeated in many slots votes once. Excluded targets cast no vote but stay in the
    // set, so they still raise the total that the candidates must reach half of.
    if (!distinct.insert(target).second) continue;
    if (finder_is_excluded(ctx, target)) continue;
    if ((w & 1u) && finder_plausible_code(ctx, target, 1, true)) ++thumb_candidates;
    bool thumb_prologue = false;
    if (finder_image_contains(ctx, target, 2) && (finder_image_read16(ctx, target) & 0xFF00) == 0xB500 &&
        finder_plausible_code(ctx, target, 1, true)) {
      thumb_prologue = true;
      ++thumb_prologues;
    }
    if (!thumb_prologue && (target & 3u) == 0 && finder_has_arm_push_lr(ctx, target) &&
        finder_plausible_code(ctx, target, 0, true))
      ++arm_candidates;
  }
  const uint64_t t = distinct.size();
  enum { kFromBit0, kAllThumb, kAllArm } rule;
  // Bit 0 is trusted first, when at least two targets and half of all carry it plausibly: 3 of 5
  // pass (6 >= 5), 2 of 5 do not. Otherwise prologues decide, and one sign of the other
  // instruction set rejects the table.
  if (thumb_candidates >= 2 && 2ull * thumb_candidates >= t) {
    rule = kFromBit0;
  } else if (thumb_prologues >= 2 && 2ull * thumb_prologues >= t && arm_candidates == 0) {
    rule = kAllThumb;
  } else if (arm_candidates >= 2 && 2ull * arm_candidates >= t && thumb_prologues == 0) {
    rule = kAllArm;
  } else {
    return;
  }

  for (uint32_t w : words) {
    const uint32_t target = w & ~1u;
    const uint8_t thumb = rule == kFromBit0 ? static_cast<uint8_t>(w & 1u) : rule == kAllThumb ? 1 : 0;
    // The vote accepts a table with up to half its targets unproven, so every word is tested again
    // under the chosen rule.
    if (!finder_plausible_code(ctx, target, thumb, true)) continue;
    if (!thumb && !finder_has_arm_push_lr(ctx, target)) continue;
    if (!ctx.pointer_entry_keys.insert(finder_key(target, thumb)).second) continue;
    ctx.pending_pointer_entries.push_back(strict_seed(target, thumb, 0));
  }
}

}  // namespace armv4t
