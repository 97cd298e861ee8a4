// One fuzz input for the function finder: a small header choosing seeds and options, then
// the code image (at 0x08000000). Shared by the fuzz drivers under tools/finder_fuzz and by the
// test that replays the inputs kept as regression cases. Any input must end with bounded work
// and no read outside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recompiler/finder.h"

namespace finder_fuzz {

inline constexpr size_t kHeaderBytes = 16;
inline constexpr uint32_t kImageBase = 0x08000000;

inline uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Runs the finder over one input; returns the number of functions found.
inline size_t run_one(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const uint8_t flags = data[0];
  const uint8_t more = data[15];
  const uint8_t* image = data + kHeaderBytes;
  const size_t image_size = size - kHeaderBytes;
  const uint32_t span = image_size ? static_cast<uint32_t>(image_size) : 1;

  armv4t::EmitContext ctx = armv4t::emit_context_init(image, image_size, kImageBase);
  ctx.no_jump_tables = (flags & 0x80) != 0;
  ctx.jump_table_report = true;
  ctx.log = [](const std::string& line) { (void)line; };
  ctx.literal_pointer_seeds = (flags & 0x04) != 0;
  ctx.label_every_instruction = (flags & 0x08) != 0;
  if (flags & 0x10) {
    ctx.pointer_code_low = kImageBase;
    ctx.pointer_code_high = kImageBase + span;
  }
  const uint32_t copy_word = read_u32(data + 9);
  if (flags & 0x20) ctx.copies.push_back({0x03000000, kImageBase + (copy_word % span), (copy_word >> 16) % span});
  if (more & 0x01) {
    const uint32_t start = kImageBase + data[13] * 4u;
    ctx.excluded.push_back({start, start + data[14] * 4u, "fuzz"});
  }
  if (more & 0x02) ctx.drop_set.insert(kImageBase + (data[14] * 2u) % span);
  // A small brake keeps a runaway input fast; the limit itself is exercised as well.
  ctx.worklist_brake = 20000;

  armv4t::FinderSeed first;
  first.pc = kImageBase + (read_u32(data + 1) % span);
  first.thumb = flags & 0x01;
  first.pc &= first.thumb ? ~1u : ~3u;
  first.strict = (flags & 0x02) != 0;
  armv4t::finder_add_seed(ctx, first);
  armv4t::FinderSeed second;
  const uint32_t w = read_u32(data + 5);
  second.pc = (more & 0x04) ? 0x03000000 + (w % 0x100) : kImageBase + (w % span);
  second.thumb = (flags & 0x40) ? 1 : 0;
  second.keep = (more & 0x08) != 0;
  second.name = (more & 0x10) ? "named" : "";
  armv4t::finder_add_seed(ctx, second);
  armv4t::finder_run(ctx, 64 + (more >> 5) * 64);

  // What a caller reads afterwards must hold together: extents, labels inside them, sorted.
  for (size_t i = 0; i < ctx.functions.size(); ++i) {
    const armv4t::FoundFunction& f = ctx.functions[i];
    if (f.end < f.start) __builtin_trap();
    if (i > 0 && ctx.functions[i - 1].start > f.start) __builtin_trap();
    for (size_t k = 0; k < f.labels.size(); ++k) {
      if (f.labels[k] <= f.start || (k > 0 && f.labels[k - 1] >= f.labels[k])) __builtin_trap();
    }
    if (armv4t::finder_function_at(ctx, f.start, f.thumb) == nullptr) __builtin_trap();
  }
  return ctx.functions.size();
}

}  // namespace finder_fuzz
