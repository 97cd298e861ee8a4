#include "guest_generator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

#include "armv4t/decoder.h"
#include "recompiler/arm_codegen.h"
#include "recompiler/finder_image.h"
#include "recompiler/jump_tables.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_table_check.h"

namespace guest_generator {

namespace {

using armv4t::DecodedInsn;
using armv4t::EmitContext;
using armv4t::FinderSeed;
using armv4t::FoundFunction;

// Rounds of discovery: each round seeds the return points and handlers the last one found.
constexpr int kDiscoveryRounds = 16;

// Where the BIOS reads the game's interrupt handler (and its mirror at the top of IWRAM).
bool is_handler_pointer(uint32_t address) { return address == 0x03007FFCu || address == 0x03FFFFFCu; }

FinderSeed seed_at(uint32_t pc, bool thumb) {
  FinderSeed s;
  s.pc = pc & ~1u;
  s.thumb = thumb ? 1 : 0;
  return s;
}

uint32_t image_base(const GeneratorOptions& o) { return o.bios ? 0u : o.base; }

EmitContext make_context(const std::vector<uint8_t>& image, const GeneratorOptions& o,
                         const std::vector<FinderSeed>& seeds) {
  EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), image_base(o));
  ctx.copies = o.copies;
  ctx.excluded = o.excluded;
  ctx.literal_pointer_seeds = o.literal_pointers;
  ctx.label_every_instruction = o.bios;
  ctx.jump_table_report = false;
  for (const FinderSeed& s : seeds) armv4t::finder_add_seed(ctx, s);
  return ctx;
}

std::vector<FinderSeed> initial_seeds(const GeneratorOptions& o) {
  if (!o.seeds.empty()) return o.seeds;
  std::vector<FinderSeed> seeds;
  if (o.bios) {
    for (uint32_t vector = 0; vector < 0x20; vector += 4) seeds.push_back(seed_at(vector, false));
  } else {
    seeds.push_back(seed_at(o.base, false));
  }
  return seeds;
}

bool writes_register_result(uint16_t t) {
  return (t >= armv4t::kInsnAnd && t <= armv4t::kInsnRsc) || (t >= armv4t::kInsnOrr && t <= armv4t::kInsnMvn) ||
         (t >= armv4t::kInsnLdr && t <= armv4t::kInsnLdrsh && t != armv4t::kInsnStr && t != armv4t::kInsnStrb &&
          t != armv4t::kInsnStrh);
}

// Seeds one found function adds: the return point of each ARM call (the finder notes only
// Thumb ones), each constant loaded into LR (MOV LR, PC and ADD LR, PC, #n before an indirect
// jump), and each code address stored where the BIOS finds the interrupt handler. Uses the
// finder's own value tracking over a scratch context.
void function_seeds(const std::vector<uint8_t>& image, const GeneratorOptions& o, const FoundFunction& f,
                    std::vector<FinderSeed>& out) {
  EmitContext scratch = make_context(image, o, {});
  scratch.scan = FoundFunction{};
  scratch.scan.start = f.start;
  scratch.scan.load_address = f.load_address;
  scratch.scan.thumb = f.thumb;
  scratch.scan_displacement = int64_t(f.load_address) - int64_t(f.start);
  armv4t::finder_values_reset(scratch, f.start);
  const uint32_t size = f.thumb ? 2u : 4u;
  for (uint64_t at = f.start; at < f.end; at += size) {
    const uint32_t pc = uint32_t(at);
    const uint64_t ia = uint64_t(int64_t(at) + scratch.scan_displacement);
    if (!armv4t::finder_image_holds(scratch, ia, size)) break;
    const DecodedInsn d = f.thumb ? armv4t::armv4t_decode_thumb(armv4t::finder_image_read16_at(scratch, ia), pc)
                                  : armv4t::armv4t_decode_arm(armv4t::finder_image_read32_at(scratch, ia), pc);
    if (d.undefined) break;
    const armv4t::RegisterFacts* regs = scratch.values.regs;
    if (d.type == armv4t::kInsnBl && !f.thumb) out.push_back(seed_at(pc + 4, false));
    if (d.type == armv4t::kInsnStr && !d.mem.reg_offset && d.mem.rn < 15 && regs[d.mem.rn].const_valid &&
        d.rd < 15 && regs[d.rd].const_valid) {
      const uint32_t base = regs[d.mem.rn].const_value;
      const uint32_t address = !d.mem.pre_index ? base : d.mem.up ? base + d.mem.offset : base - d.mem.offset;
      const uint32_t handler = regs[d.rd].const_value;
      if (is_handler_pointer(address) && handler > 1) out.push_back(seed_at(handler, handler & 1u));
    }
    armv4t::finder_track_instruction(scratch, d);
    if (d.rd == 14 && writes_register_result(d.type) && scratch.values.regs[14].const_valid) {
      const uint32_t ret = scratch.values.regs[14].const_value;
      if (ret > 1) out.push_back(seed_at(ret, (ret & 1u) ? true : f.thumb != 0));
    }
  }
}

std::string c_name_of(const FoundFunction& f) {
  char text[32];
  std::snprintf(text, sizeof text, "%s_%08X", f.thumb ? "tfunc" : "afunc", f.start);
  return text;
}

struct Row {
  uint32_t guest_pc;
  uint32_t flags;
  size_t fn;  // index into the functions
};

}  // namespace

std::string generator_identifier(const std::string& name) {
  std::string id;
  for (char c : name) id += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id = "_" + id;
  return id;
}

std::vector<GeneratedFunction> generator_discover(const std::vector<uint8_t>& image, const GeneratorOptions& o,
                                                  std::vector<std::string>* skipped) {
  std::vector<FinderSeed> seeds = initial_seeds(o);
  std::set<uint64_t> seen;
  for (const FinderSeed& s : seeds) seen.insert(armv4t::finder_key(s.pc, s.thumb));
  EmitContext ctx;
  for (int round = 0; round < kDiscoveryRounds; ++round) {
    ctx = make_context(image, o, seeds);
    armv4t::finder_run(ctx, 1u << 20);
    std::vector<FinderSeed> extra;
    for (const FoundFunction& f : ctx.functions) function_seeds(image, o, f, extra);
    bool grew = false;
    for (const FinderSeed& s : extra) {
      if (!armv4t::finder_image_contains(ctx, s.pc, s.thumb ? 2 : 4)) continue;
      if (!seen.insert(armv4t::finder_key(s.pc, s.thumb)).second) continue;
      seeds.push_back(s);
      grew = true;
    }
    if (!grew) break;
  }

  std::vector<GeneratedFunction> out;
  std::set<uint32_t> game_addresses;
  for (const FoundFunction& f : ctx.functions) {
    char note[160];
    const char* reason = nullptr;
    if (f.end == f.start) {
      reason = "empty extent: it would only dispatch to itself; the address takes the miss path";
    } else if (o.bios ? f.start >= 0x4000u : f.start < 0x4000u) {
      reason = o.bios ? "outside the BIOS region" : "inside the BIOS region";
    } else if (!o.bios && !game_addresses.insert(f.start).second) {
      reason = "a function of the other instruction set already starts here (one game row per address)";
    }
    if (reason) {
      std::snprintf(note, sizeof note, "%s %s 0x%08X: %s", c_name_of(f).c_str(), f.thumb ? "thumb" : "arm", f.start,
                    reason);
      if (skipped) skipped->push_back(note);
      continue;
    }
    GeneratedFunction g;
    g.found = f;
    g.c_name = c_name_of(f);
    out.push_back(std::move(g));
  }
  return out;
}

bool generator_build(const std::vector<uint8_t>& image, const GeneratorOptions& o, GeneratedSet& out,
                     std::string& error) {
  out = GeneratedSet{};
  out.functions = generator_discover(image, o, &out.skipped);
  return generator_emit(image, o, out, error);
}

bool generator_emit(const std::vector<uint8_t>& image, const GeneratorOptions& o, GeneratedSet& out,
                    std::string& error) {
  const std::string id = generator_identifier(o.name);
  const std::string ns = "gen_" + id;

  armv4t::KnownFunctions known;
  if (o.direct_calls) {
    for (const GeneratedFunction& g : out.functions) known[armv4t::finder_key(g.found.start, g.found.thumb)] = g.c_name;
  }

  // Rows, sorted by address, flags, then the entry of the row's function.
  std::vector<Row> rows;
  for (size_t i = 0; i < out.functions.size(); ++i) {
    const FoundFunction& f = out.functions[i].found;
    rows.push_back({f.start, f.thumb ? velmora::DISPATCH_FLAG_THUMB : 0u, i});
    if (o.bios) {
      for (uint32_t label : f.labels)
        rows.push_back({label, velmora::DISPATCH_FLAG_RESUME | (f.thumb ? velmora::DISPATCH_FLAG_THUMB : 0u), i});
    }
  }
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    return std::make_tuple(a.guest_pc, a.flags, out.functions[a.fn].found.start) <
           std::make_tuple(b.guest_pc, b.flags, out.functions[b.fn].found.start);
  });
  std::vector<velmora::DispatchRowView> view;
  for (const Row& r : rows) view.push_back({r.guest_pc, r.flags, uint64_t(r.fn)});
  error = velmora::dispatch_table_check(view, o.bios ? velmora::DispatchTableKind::kBios
                                                     : velmora::DispatchTableKind::kGame);
  if (!error.empty()) return false;
  out.rows = uint32_t(rows.size());

  const std::string header_name = o.name + "_functions.h";
  const std::string banner = "// Generated by gen_guest from " + o.name +
                             (o.image_sha1.empty() ? "" : " (image SHA-1 " + o.image_sha1 + ")") +
                             ". Do not edit: rebuild instead.\n";
  const std::string open_ns = o.wrap_namespace ? "namespace velmora {\nnamespace " + ns + " {\n\n" : "namespace velmora {\n\n";
  const std::string close_ns = o.wrap_namespace ? "\n}  // namespace " + ns + "\n}  // namespace velmora\n"
                                                : "\n}  // namespace velmora\n";

  out.declarations = banner + "#pragma once\n\n#include \"runtime/generated_code.h\"\n\n" + open_ns;
  for (const GeneratedFunction& g : out.functions) out.declarations += "void " + g.c_name + "();\n";
  out.declarations += close_ns;

  const uint32_t files = std::max<uint32_t>(1, o.files);
  const size_t per_file = (out.functions.size() + files - 1) / files;
  for (uint32_t k = 0; k < files; ++k) {
    std::string text = banner + "#include \"" + header_name + "\"\n\n" + open_ns;
    for (size_t i = k * per_file; i < out.functions.size() && i < (k + 1) * per_file; ++i) {
      const GeneratedFunction& g = out.functions[i];
      text += "void " + g.c_name + "() {\n";
      text += armv4t::arm_codegen_emit_function(g.found, image.data(), image.size(), image_base(o), known, nullptr);
      text += "}\n\n";
    }
    text += close_ns;
    out.function_files.push_back(std::move(text));
  }

  const char* table = o.bios ? "kBiosDispatchTable" : "kGameDispatchTable";
  std::string t = banner + "#include \"" + header_name + "\"\n\n" + open_ns;
  t += std::string("const DispatchEntry ") + table + "[] = {\n";
  if (rows.empty()) t += "    {0x00000000u, 0x000u, nullptr},\n";
  for (const Row& r : rows) {
    char line[96];
    std::snprintf(line, sizeof line, "    {0x%08Xu, 0x%03Xu, %s},\n", r.guest_pc, r.flags,
                  out.functions[r.fn].c_name.c_str());
    t += line;
  }
  t += "};\n";
  t += std::string("const uint32_t ") + table + "Count = " + std::to_string(rows.size()) + ";\n";
  if (o.wrap_namespace) {
    t += "\n}  // namespace " + ns + "\n\n";
    t += "extern const GeneratedSet kGeneratedSet_" + id + ";\n";
    t += "const GeneratedSet kGeneratedSet_" + id + " = {\"" + o.name + "\", \"" + o.image_sha1 + "\", " +
         (o.bios ? "true" : "false") + ", " + ns + "::" + table + ", " + ns + "::" + table + "Count};\n";
    t += "\n}  // namespace velmora\n";
  } else {
    t += close_ns;
  }
  out.tables = std::move(t);
  return true;
}

}  // namespace guest_generator
