// The function finder's context and its scan of one function: a straight run of code from
// its start to an unconditional transfer, noting every target on the way.
#include <cstdio>

#include "armv4t/decoder.h"
#include "recompiler/finder.h"
#include "recompiler/finder_image.h"
#include "recompiler/jump_tables.h"

namespace armv4t {

namespace {

// Instructions one function may have; the scan stops after the last.
constexpr uint32_t kMaxFunctionInstructions = 4096;

// The ARM condition code for "always"; any other value means that execution may fall through.
constexpr uint8_t kCondAlways = 14;

std::string default_name(uint32_t pc, uint8_t thumb) {
  char text[32];
  // An ARM function at 0x08000000 is named afunc_08000000 and a Thumb one tfunc_08000000, so the
  // two sets can't clash at one address.
  std::snprintf(text, sizeof text, "%s_%08X", thumb ? "tfunc" : "afunc", pc);
  return text;
}

// A strict scan is discarded as a whole; any other only leaves the address unfollowed.
void finder_reject(EmitContext& ctx) {
  if (ctx.strict_scan) ctx.abort_scan = true;
}

void add_target(EmitContext& ctx, uint32_t target) {
  if (finder_is_excluded(ctx, target)) {
    finder_reject(ctx);
  } else {
    ctx.scan.targets.push_back(target);
  }
}

// The Thumb BL pair whose first half is d: its joined target and the return point.
void note_thumb_call(EmitContext& ctx, const DecodedInsn& d, uint64_t image_address) {
  // The second half is read at the scan's own image address, since a scan with an explicit load
  // address need not agree with the copy mappings. Without a matching second half nothing is
  // noted.
  if (!finder_image_holds(ctx, image_address + 2, 2)) return;
  const DecodedInsn low = armv4t_decode_thumb(finder_image_read16_at(ctx, image_address + 2), d.pc + 2);
  if (low.type != kInsnThumbBlLow) return;
  // The first half carries a partial target and the second half adds its offset. Bit 0 is cleared,
  // as targets are stored without the Thumb bit.
  const uint32_t target = (d.target + low.imm) & ~1u;
  if (target > 1 && finder_image_contains(ctx, target, 2)) add_target(ctx, target);
  // The return point is noted as a target as well, so it gets a work item of its own.
  if (finder_image_contains(ctx, d.pc + 4, 2)) finder_note_target(ctx, d.pc + 4, 1);
}

}  // namespace

EmitContext emit_context_init(const uint8_t* image, uint64_t image_size, uint32_t image_base) {
  EmitContext ctx;
  ctx.image = image;
  // The image must fit the 32-bit guest address space above its base.
  const uint64_t room = 0x100000000ull - image_base;
  // With base 0x08000000 there is room for 0xF8000000 bytes, and a larger size is cut to that. A
  // null image gets size 0, so each bounds test fails before the pointer could be used.
  ctx.image_size = image ? (image_size < room ? image_size : room) : 0;
  ctx.image_base = image_base;
  ctx.no_jump_tables = finder_env_no_jump_tables();
  ctx.jump_table_report = finder_env_jump_table_report();
  return ctx;
}

void finder_add_seed(EmitContext& ctx, const FinderSeed& seed) {
  ctx.seeds.push_back(seed);
  if (seed.keep) ctx.keep_set.insert(finder_key(seed.pc, seed.thumb));
}

void finder_log(const EmitContext& ctx, const std::string& line) {
  if (ctx.log) {
    ctx.log(line);
    return;
  }
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void finder_note_target(EmitContext& ctx, uint32_t address, uint8_t thumb) {
  // Zero, with or without the Thumb bit, counts as no target.
  if (address == 0 || address == 1) return;
  address &= ~1u;
  if (!finder_image_contains(ctx, address, thumb ? 2 : 4)) return;
  // Bounds are tested first, so an excluded address that lies outside the image is ignored and
  // does not discard a strict scan.
  if (finder_is_excluded(ctx, address)) return finder_reject(ctx);
  if (thumb == ctx.scan.thumb) {
    ctx.scan.targets.push_back(address);
    return;
  }
  // load_address stays 0, so finder_scan will translate this target through the copies instead of
  // using the current scan's displacement.
  FinderSeed s;
  s.pc = address;
  s.thumb = thumb;
  s.strict = ctx.strict_scan;
  ctx.pending_targets.push_back(s);
}

void finder_scan(EmitContext& ctx, uint32_t pc, uint8_t thumb, const std::string& name, uint32_t load_address,
                 bool strict) {
  // The flag is compared with ctx.scan.thumb and used in sorting and grouping, so it has to be
  // exactly 0 or 1.
  thumb = thumb ? 1 : 0;
  uint32_t image_address;
  if (load_address != 0) {
    // An explicit load address is already an image address and is tested without translation.
    if (!finder_in_image(ctx, load_address)) return;
    image_address = load_address;
  } else if (!finder_image_address(ctx, pc, &image_address)) {
    return;
  }
  const uint64_t key = finder_key(pc, thumb);
  // A start is scanned once; repeated seeds and targets end here, even when the first scan gave an
  // empty function.
  if (ctx.function_index.count(key)) return;

  ctx.strict_scan = strict;
  ctx.abort_scan = false;
  ctx.scan = FoundFunction{};
  ctx.scan.start = pc;
  ctx.scan.load_address = image_address;
  ctx.scan.thumb = thumb;
  ctx.scan.name = name.empty() ? default_name(pc, thumb) : name;
  ctx.scan.end = pc;
  ctx.scan_displacement = static_cast<int64_t>(image_address) - static_cast<int64_t>(pc);
  // The index is the place the record will take when it is appended after the loop. An aborted
  // scan must therefore take the entry out again.
  ctx.function_index[key] = ctx.functions.size();
  finder_values_reset(ctx, pc);

  const uint32_t size = thumb ? 2 : 4;
  uint64_t current = pc;
  for (uint32_t n = 0; n < kMaxFunctionInstructions; ++n, current += size) {
    // The displacement is applied at each step, so the bytes come from one continuous stretch of
    // the image while the addresses remain those where the code runs.
    const int64_t at = static_cast<int64_t>(current) + ctx.scan_displacement;
    // The function's exclusive end must stay a 32-bit address.
    if (current + size > 0xFFFFFFFFull || at < 0 || at > 0xFFFFFFFFll) break;
    const uint64_t ia = static_cast<uint64_t>(at);
    if (!finder_image_holds(ctx, ia, size)) break;
    const uint32_t address = static_cast<uint32_t>(current);
    // Without strict, the function simply ends before the excluded address and keeps what was
    // found so far.
    if (finder_is_excluded(ctx, address)) {
      finder_reject(ctx);
      break;
    }
    const DecodedInsn d = thumb ? armv4t_decode_thumb(finder_image_read16_at(ctx, ia), address)
                                : armv4t_decode_arm(finder_image_read32_at(ctx, ia), address);
    // The end still points just past the last decoded instruction. If the first one is undefined,
    // end equals start and an empty function is recorded.
    if (d.undefined) break;

    // Instructions that write PC are left out because they end the scan below, and the two Thumb
    // BL halves because neither holds the whole target alone.
    if (d.is_branch && !d.writes_pc && d.target != 0 && d.type != kInsnThumbBlHigh &&
        d.type != kInsnThumbBlLow)
      add_target(ctx, d.target);
    if (thumb && d.type == kInsnThumbBlHigh) note_thumb_call(ctx, d, ia);
    // The instruction after a software interrupt is noted as a target, though the scan itself also
    // goes on to it.
    if (d.type == kInsnSwi) finder_note_target(ctx, address + size, thumb);
    finder_track_instruction(ctx, d);
    ctx.scan.end = address + size;

    if (d.is_return || d.writes_pc) {
      // A conditional return such as BXEQ LR can fall through. The scan stops all the same, and
      // the next instruction is noted as a target so that it gets scanned as a function of its
      // own.
      if (d.cond != kCondAlways) finder_note_target(ctx, address + size, thumb);
      break;
    }
    // Conditional branches and calls come back to the next instruction, so only a plain
    // unconditional branch ends the run.
    if (d.is_branch && d.cond == kCondAlways && !d.is_call) break;
  }

  if (ctx.abort_scan) {
    // Removing the key lets a later scan of the same start go ahead, and clearing the pending
    // lists drops the targets found by the discarded scan.
    ctx.function_index.erase(key);
    ctx.pending_targets.clear();
    ctx.pending_literal_pointers.clear();
    ctx.pending_pointer_entries.clear();
    ctx.abort_scan = false;
    return;
  }
  ctx.functions.push_back(std::move(ctx.scan));
  // A moved-from record has unspecified contents, so the scan is reset to a known empty state.
  ctx.scan = FoundFunction{};
}

const FoundFunction* finder_function_at(const EmitContext& ctx, uint32_t pc, uint8_t thumb) {
  const auto it = ctx.function_index.find(finder_key(pc, thumb));
  // The record found is checked against the request, since an index entry can be out of date until
  // finder_run has rebuilt the index. If it does not match, a linear search decides.
  if (it != ctx.function_index.end() && it->second < ctx.functions.size()) {
    const FoundFunction& f = ctx.functions[it->second];
    if (f.start == pc && f.thumb == (thumb ? 1 : 0)) return &f;
  }
  for (const FoundFunction& f : ctx.functions) {
    if (f.start == pc && f.thumb == (thumb ? 1 : 0)) return &f;
  }
  return nullptr;
}

}  // namespace armv4t
