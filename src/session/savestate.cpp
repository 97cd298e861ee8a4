/*
 * Packs the running session into one byte container and puts it back. Saving builds the whole
 * container in memory and then hands it to the safe file write; loading reads the file into memory
 * and passes it to snapshot_restore. Restoring has two phases: framing, catalogue and payload
 * checks that may refuse, then an apply phase that can no longer back out and ends the process if
 * a component refuses. The CPU and META sections each use one field function for both directions,
 * so their written and read layouts cannot drift apart.
 */
#include "session/savestate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/file_io.h"
#include "gba/apu.h"
#include "gba/bus.h"
#include "gba/cartridge_save.h"
#include "gba/io.h"
#include "gba/ppu.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/irq_line.h"
#include "session/mod_state.h"

namespace velmora {

namespace {

// The first letter sits in the lowest byte: "CPU0" is 0x30555043. Changing a tag makes existing
// states unreadable, since sections are found by tag alone.
constexpr uint32_t kTagCpu = snapshot_tag("CPU0");
constexpr uint32_t kTagBus = snapshot_tag("BUS0");
constexpr uint32_t kTagIo = snapshot_tag("IO_0");
constexpr uint32_t kTagAudio = snapshot_tag("AUD0");
constexpr uint32_t kTagSave = snapshot_tag("SAV0");
constexpr uint32_t kTagPpu = snapshot_tag("PPU0");
constexpr uint32_t kTagMeta = snapshot_tag("META");
constexpr uint32_t kTagMods = snapshot_tag("MODS");
// Magic 4, version 4, ROM digest 40 and section count 4 bytes; the first section header starts
// here.
constexpr size_t kHeaderSize = 52;
constexpr size_t kCpuBytes = kGuestCpuStateBytes;

// Returns false so that a caller can report and leave in one statement; with a null error the text
// is dropped.
bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The frame is tag, payload length, payload. Its 8 bytes of overhead are what snapshot_restore
// counts on when it bounds the section count.
void append_section(SnapshotBytes& container, uint32_t tag, const SnapshotBytes& payload) {
  snapshot_put_u32(container, tag);
  snapshot_put_u32(container, uint32_t(payload.size()));
  snapshot_put_bytes(container, payload.data(), payload.size());
}

// A null registry and one without providers count the same: no MODS section is written, and none
// is demanded at load.
bool registry_has_providers(const ModStateRegistry* registry) {
  return registry && !registry->providers.empty();
}

// Undoes snapshot_tag, lowest byte first, for error texts.
std::string tag_text(uint32_t tag) {
  std::string t(4, ' ');
  for (int i = 0; i < 4; ++i) t[i] = char(tag >> (8 * i));
  return t;
}

// CPU0: the registers, then the call-return stack: its depth and exactly that many return
// addresses. A deeper saved stack than this build keeps loads its oldest entries.
void cpu0_fields(SnapshotPass& p) {
  // One body serves the write, check and read passes. A read pass stores the registers before it
  // looks at the depth, so the payload must already have passed a check pass.
  uint8_t registers[kCpuBytes] = {};
  if (snapshot_writing(p)) runtime_cpu_serialize(g_cpu, registers);
  snapshot_block(p, registers, kCpuBytes);
  if (snapshot_storing(p)) runtime_cpu_deserialize(registers, g_cpu);
  uint32_t live_depth = snapshot_writing(p) ? runtime_call_stack_depth() : 0;
  const uint32_t depth = snapshot_field(p, live_depth);
  // The depth must account for the rest of the payload exactly: depth 3 needs 12 bytes. The
  // product is 64 bits wide because in 32 bits a depth of 0x40000000 would wrap to 0 and match an
  // empty rest. This also bounds the loop below.
  if (!snapshot_writing(p) &&
      !snapshot_require(p, snapshot_remaining(p.in) == uint64_t(depth) * 4,
                        "CPU0 call-stack depth " + std::to_string(depth) +
                            " does not match its payload"))
    return;
  std::vector<uint32_t> entries;
  if (snapshot_writing(p)) entries.assign(runtime_call_stack_entries(), runtime_call_stack_entries() + depth);
  // Entries beyond the capacity are still consumed below, into the unused word, so the pass
  // reaches the end of the payload. In a check pass the vector stays empty and every entry goes
  // there.
  if (snapshot_storing(p)) entries.resize(std::min<uint32_t>(depth, kCallStackCapacity));
  uint32_t unused = 0;
  for (uint32_t i = 0; i < depth; ++i) snapshot_field(p, i < entries.size() ? entries[i] : unused);
  if (snapshot_storing(p)) runtime_call_stack_restore(entries.data(), uint32_t(entries.size()));
}

// META: the session's step, cycle and frame counters (zero for a counter the session lacks).
void meta_fields(SnapshotPass& p, const SnapshotContext& ctx) {
  // This order is the file layout: three 64-bit values, the 24 bytes check_payload expects.
  uint64_t* const counters[3] = {ctx.steps, ctx.cycles, ctx.last_seen_frame};
  for (uint64_t* counter : counters) {
    // A missing counter still takes its 8 bytes on reading, or the counters after it would get the
    // wrong values.
    uint64_t value = counter ? *counter : 0;
    value = snapshot_field(p, value);
    if (snapshot_storing(p) && counter) *counter = value;
  }
}

// A section's payload checked without changing anything. The text names the section.
bool check_payload(uint32_t tag, const uint8_t* data, size_t size, std::string* why) {
  std::string detail;
  bool ok = true;
  switch (tag) {
    case kTagCpu: {
      // The smallest valid payload is the registers plus the depth word, with an empty call stack.
      if (size < kCpuBytes + 4) {
        ok = false;
        detail = "CPU0 payload is " + std::to_string(size) + " bytes";
        break;
      }
      SnapshotPass p = snapshot_read_pass(data, size, SnapshotMode::kCheck);
      cpu0_fields(p);
      ok = snapshot_pass_ok(p);
      if (!ok) detail = snapshot_fault(p, "CPU0 payload truncated");
      break;
    }
    case kTagBus: ok = gba::GbaBus::snapshot_check(data, size, &detail); break;
    case kTagIo: ok = gba::io_snapshot_check(data, size, &detail); break;
    case kTagAudio: ok = gba::apu_snapshot_check(data, size, &detail); break;
    case kTagSave: ok = gba::save_snapshot_check(data, size, &detail); break;
    case kTagPpu: ok = gba::ppu_snapshot_check(data, size, &detail); break;
    case kTagMeta:
      ok = size == 24;
      if (!ok) detail = "META payload is " + std::to_string(size) + " bytes, expected 24";
      break;
    // MODS lands here, already examined by its preflight, and so does an unknown tag: it is
    // accepted and then ignored by the apply phase.
    default: break;
  }
  if (!ok && why) *why = "snapshot: bad " + tag_text(tag) + " section: " + detail;
  return ok;
}

// By this point at least the CPU has been overwritten and no copy of the old state exists, so the
// process stops rather than run a mixture of two states.
[[noreturn]] void fatal_apply(const char* what, const std::string& detail) {
  std::fprintf(stderr, "[velmora:runtime] fatal: %s section refused after its check passed: %s\n",
               what, detail.c_str());
  std::abort();
}

}  // namespace

// The field has no terminator: 40 digits fill it, a shorter text is padded with zeros, a longer
// one is cut, and null leaves it all zero.
void snapshot_copy_sha1_field(uint8_t dst[40], const char* text) {
  std::memset(dst, 0, 40);
  if (!text) return;
  for (size_t i = 0; i < 40 && text[i]; ++i) dst[i] = uint8_t(text[i]);
}

void snapshot_write_cpu(SnapshotBytes& container, uint32_t tag) {
  SnapshotBytes payload;
  SnapshotPass p = snapshot_write_pass(payload);
  cpu0_fields(p);
  append_section(container, tag, payload);
}

void snapshot_write_meta(SnapshotBytes& container, uint32_t tag, const SnapshotContext& ctx) {
  SnapshotBytes payload;
  SnapshotPass p = snapshot_write_pass(payload);
  meta_fields(p, ctx);
  append_section(container, tag, payload);
}

// Applies directly to the live CPU and call stack, then moves the caller's reader to where the
// pass stopped. Run it only on a payload that has been checked.
void snapshot_read_cpu(SnapshotReader& r) {
  SnapshotPass p = snapshot_read_pass(r.cur, snapshot_remaining(r), SnapshotMode::kRead);
  cpu0_fields(p);
  r.cur = p.in.cur;
}

// An absent tag yields an empty reader, not an error, so a caller that needs the section must
// establish its presence first, as snapshot_restore does.
SnapshotReader snapshot_find_section(const std::vector<SnapshotSection>& catalogue,
                                     const uint8_t* base, uint32_t tag) {
  for (const SnapshotSection& s : catalogue)
    if (s.tag == tag) return snapshot_reader(base + s.offset, s.length);
  return SnapshotReader{nullptr, nullptr, true};
}

// The output is assigned only at the very end, so a failure leaves the caller's buffer as it was.
bool snapshot_serialize(SnapshotBytes* out, const SnapshotContext& ctx, std::string* error) {
  if (!out) return fail(error, "snapshot: output buffer not provided");
  if (!ctx.bus || !ctx.ppu) return fail(error, "snapshot: bus/ppu not wired");
  uint8_t digest[40];
  snapshot_copy_sha1_field(digest, ctx.rom_sha1_hex);

  // Mod state comes first because it can fail, and because the header's section count depends on
  // whether it exists.
  SnapshotBytes mods;
  const bool with_mods = registry_has_providers(ctx.mod_registry);
  if (with_mods && !mod_state_write(*ctx.mod_registry, mods, error)) return false;

  SnapshotBytes c;
  c.reserve(1 << 20);
  snapshot_put_bytes(c, "GBAS", 4);
  snapshot_put_u32(c, kSnapshotVersion);
  snapshot_put_bytes(c, digest, 40);
  // Must equal the number of sections appended below: CPU0, BUS0, IO_0, AUD0, SAV0, PPU0 and META
  // make 7, MODS the eighth. A wrong count makes the load refuse the container.
  snapshot_put_u32(c, with_mods ? 8 : 7);
  snapshot_write_cpu(c, kTagCpu);
  SnapshotBytes payload;
  ctx.bus->snapshot_write(payload);
  append_section(c, kTagBus, payload);
  payload.clear();
  gba::io_snapshot_write(ctx.bus->io, payload);
  append_section(c, kTagIo, payload);
  payload.clear();
  gba::apu_snapshot_write(ctx.bus->apu, payload);
  append_section(c, kTagAudio, payload);
  payload.clear();
  gba::save_snapshot_write(ctx.bus->save_chips, payload);
  append_section(c, kTagSave, payload);
  payload.clear();
  gba::ppu_snapshot_write(*ctx.ppu, payload);
  append_section(c, kTagPpu, payload);
  snapshot_write_meta(c, kTagMeta, ctx);
  if (with_mods) append_section(c, kTagMods, mods);
  *out = std::move(c);
  return true;
}

bool snapshot_restore(const uint8_t* bytes, size_t length, const SnapshotContext& ctx,
                      std::string* error) {
  if (!ctx.bus || !ctx.ppu) return fail(error, "snapshot: bus/ppu not wired");
  if (!bytes || length == 0) return fail(error, "snapshot: empty/unreadable memory state");
  if (length < 4 || std::memcmp(bytes, "GBAS", 4) != 0)
    return fail(error, "snapshot: bad magic (not a GBAS file)");
  SnapshotReader head = snapshot_reader(bytes + 4, length - 4);
  const uint32_t version = snapshot_get_u32(head);
  // Version 1 is still read, under the narrower catalogue rules below; new states carry
  // kSnapshotVersion.
  if (version != 1 && version != 2)
    return fail(error, "snapshot: version mismatch (file v" + std::to_string(version) +
                           ", runtime v" + std::to_string(kSnapshotVersion) + ")");
  uint8_t field[40];
  snapshot_get_bytes(head, field, 40);
  // Without a digest in the context, any ROM's state is accepted. The comparison is byte by byte,
  // so both sides need the same letter case.
  if (ctx.rom_sha1_hex && ctx.rom_sha1_hex[0]) {
    uint8_t want[40];
    snapshot_copy_sha1_field(want, ctx.rom_sha1_hex);
    if (std::memcmp(want, field, 40) != 0)
      return fail(error, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
  }
  const uint32_t count = snapshot_get_u32(head);
  // The reads above are judged together here. The length test also keeps the subtraction on the
  // next line from wrapping.
  if (!head.ok || length < kHeaderSize) return fail(error, "snapshot: truncated header");
  // Each section needs at least its 8-byte header: a 100-byte container can hold at most (100 -
  // 52) / 8 = 6. Without this bound a corrupt count could make the reserve below ask for a huge
  // allocation.
  if (count > (length - kHeaderSize) / 8) return fail(error, "snapshot: impossible section count");

  std::vector<SnapshotSection> catalogue;
  catalogue.reserve(count);
  size_t pos = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    // pos never passes length, so this difference and the one below cannot wrap; comparing pos +
    // len with length instead could overflow where size_t is 32 bits.
    if (length - pos < 8) return fail(error, "snapshot: truncated section header");
    uint32_t tag, len;
    // Sections follow each other without padding, so a header may sit at an unaligned address;
    // hence the copy.
    std::memcpy(&tag, bytes + pos, 4);
    std::memcpy(&len, bytes + pos + 4, 4);
    pos += 8;
    if (len > length - pos) return fail(error, "snapshot: section overruns file");
    // Lookups return the first match, so a second section with the same tag would be checked but
    // never applied.
    for (const SnapshotSection& s : catalogue)
      if (s.tag == tag) return fail(error, "snapshot: duplicate section");
    catalogue.push_back(SnapshotSection{tag, pos, len});
    pos += len;
  }
  if (pos != length) return fail(error, "snapshot: trailing container data");

  auto find = [&](uint32_t tag) -> const SnapshotSection* {
    for (const SnapshotSection& s : catalogue)
      if (s.tag == tag) return &s;
    return nullptr;
  };
  // META is not in this list: a version 2 state without it loads and leaves the session's counters
  // alone.
  static constexpr uint32_t kRequired[] = {kTagCpu, kTagBus, kTagIo, kTagAudio, kTagSave, kTagPpu};
  for (uint32_t tag : kRequired)
    if (!find(tag)) return fail(error, "snapshot: missing required section");
  // As duplicates are already refused, 7 sections with these six and META present means nothing
  // else is in the container.
  if (version == 1 && (count != 7 || !find(kTagMeta)))
    return fail(error, "snapshot: unsupported legacy v1 section catalog");
  const bool providers = registry_has_providers(ctx.mod_registry);
  if (providers && version == 1)
    return fail(error, "snapshot: legacy v1 has no MODS migration for active mod catalog");
  if (providers && !find(kTagMods))
    return fail(error, "snapshot: missing MODS section for active mod catalog");
  // A MODS section is examined even when the session has no registry, against an empty one.
  // Applying it further down needs active providers.
  if (const SnapshotSection* mods = find(kTagMods)) {
    ModStateRegistry empty;
    ModStateRegistry& registry = ctx.mod_registry ? *ctx.mod_registry : empty;
    std::string why;
    if (!mod_state_preflight(registry, snapshot_reader(bytes + mods->offset, mods->length), &why))
      return fail(error, why.empty() ? "snapshot: MODS preflight failed" : why);
  }

  // Every payload is checked before the first one is applied.
  for (const SnapshotSection& s : catalogue) {
    if (!check_payload(s.tag, bytes + s.offset, s.length, error)) return false;
  }

  // From here on live state changes. The required sections are known to exist, so these lookups
  // cannot come back empty.
  SnapshotReader r = snapshot_find_section(catalogue, bytes, kTagCpu);
  snapshot_read_cpu(r);
  std::string detail;
  r = snapshot_find_section(catalogue, bytes, kTagBus);
  if (!ctx.bus->snapshot_read(r, &detail)) fatal_apply("BUS0", detail);
  r = snapshot_find_section(catalogue, bytes, kTagIo);
  if (!gba::io_snapshot_read(ctx.bus->io, r, &detail)) fatal_apply("IO_0", detail);
  r = snapshot_find_section(catalogue, bytes, kTagAudio);
  if (!gba::apu_snapshot_read(ctx.bus->apu, r, &detail)) fatal_apply("AUD0", detail);
  r = snapshot_find_section(catalogue, bytes, kTagSave);
  if (!gba::save_snapshot_read(ctx.bus->save_chips, r, &detail)) fatal_apply("SAV0", detail);
  r = snapshot_find_section(catalogue, bytes, kTagPpu);
  if (!gba::ppu_snapshot_read(*ctx.ppu, r, &detail)) fatal_apply("PPU0", detail);
  if (find(kTagMeta)) {
    r = snapshot_find_section(catalogue, bytes, kTagMeta);
    SnapshotPass p = snapshot_read_pass(r.cur, snapshot_remaining(r), SnapshotMode::kRead);
    meta_fields(p, ctx);
  }
  if (const SnapshotSection* mods = find(kTagMods); mods && providers) {
    if (!mod_state_apply(*ctx.mod_registry, snapshot_reader(bytes + mods->offset, mods->length),
                         &detail))
      fatal_apply("MODS", detail);
  }
  // Nothing of the interrupt line is saved: a request the loaded state holds reaches the
  // CPU a line delay after the load.
  irq_line_restart();
  return true;
}

// The container is complete before the file is touched, so a failed serialization leaves an
// earlier state at this path intact.
bool snapshot_save_file(const std::string& path, const SnapshotContext& ctx, std::string* error) {
  SnapshotBytes bytes;
  if (!snapshot_serialize(&bytes, ctx, error)) return false;
  common::WriteFailure failure = common::WriteFailure::kNone;
  std::string cause;
  if (!common::safe_write_file(path, bytes.data(), bytes.size(), nullptr, &failure, &cause)) {
    // Only a failure to create the file gets the "open" text; every other stage is reported as a
    // failed write, with the cause appended.
    const char* what = failure == common::WriteFailure::kCreate ? "snapshot: cannot open for write: "
                                                                : "snapshot: write failed: ";
    return fail(error, what + path + ": " + cause);
  }
  return true;
}

namespace {

// The reason lookup may find nothing to say, in which case the general wording stands in.
std::string not_regular_reason(const std::string& path) {
  const std::string why = common::file_unreadable_reason(path);
  return why.empty() ? "is not a regular file" : why;
}

}  // namespace

// The read is capped at kSnapshotFileMax, 64 MiB, so a wrong path to a huge file is refused
// instead of filling memory.
bool snapshot_load_file(const std::string& path, const SnapshotContext& ctx, std::string* error) {
  std::vector<uint8_t> bytes;
  common::FileReadFailure failure = common::FileReadFailure::kNone;
  if (!common::read_file(path, bytes, kSnapshotFileMax, nullptr, &failure)) {
    switch (failure) {
      case common::FileReadFailure::kOpen:
        return fail(error, "snapshot: cannot open for read: " + path);
      case common::FileReadFailure::kNotRegular:
        // A folder opens for reading on Linux; say what it is rather than a size it does not have.
        return fail(error, "snapshot: cannot open for read: " + path + " (" + not_regular_reason(path) + ")");
      case common::FileReadFailure::kTooLarge:
        return fail(error, "snapshot: file too large: " + path);
      default:
        return fail(error, "snapshot: read failed: " + path);
    }
  }
  // snapshot_restore would refuse zero bytes too, but its text could not name the file.
  if (bytes.empty()) return fail(error, "snapshot: empty/unreadable: " + path);
  return snapshot_restore(bytes.data(), bytes.size(), ctx, error);
}

}  // namespace velmora
