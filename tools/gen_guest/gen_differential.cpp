// gen_differential --name NAME --out DIR [--seed N] [--files K]
// Writes the corpus of the emitter's differential test: a few thousand ARM and Thumb
// encodings of every instruction class (the edge forms listed below on purpose, the rest
// drawn from a generator seeded with N), each emitted as a one-instruction generated
// function, and DIR/NAME_corpus.cpp listing (address, state, encoding, function). The test
// runs every function from random CPU states against the reference interpreter. DIR/NAME_forms.cpp
// holds the forms no corpus function has (compiled only).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "armv4t/decoder.h"
#include "common/env.h"
#include "generator_output.h"
#include "guest_generator.h"
#include "recompiler/arm_codegen.h"
#include "split_mix.h"

namespace {

constexpr uint32_t kArmBase = 0x08000000;
constexpr uint32_t kThumbBase = 0x08100000;

using Rng = guest_generator::SplitMix;

// A register field: mostly r0-r12, sometimes SP, LR or PC.
uint32_t reg(Rng& r, uint32_t pc_percent = 8) {
  if (r.chance(pc_percent)) return 15;
  if (r.chance(10)) return 13 + r.below(2);
  return r.below(13);
}

uint32_t arm_cond(Rng& r) {
  if (r.chance(85)) return 0xE;
  if (r.chance(5)) return 0xF;
  return r.below(14);
}

uint32_t shift_amount(Rng& r) {
  static const uint32_t kEdges[] = {0, 1, 31};
  return r.chance(60) ? kEdges[r.below(3)] : r.below(32);
}

struct Corpus {
  std::vector<uint32_t> arm;
  std::vector<uint16_t> thumb;
};

void arm_data_processing(Rng& r, Corpus& c) {
  for (uint32_t op = 0; op < 16; ++op) {
    for (uint32_t s = 0; s < 2; ++s) {
      if (op >= 8 && op <= 11 && !s) continue;  // those are PSR transfers
      for (uint32_t form = 0; form < 12; ++form) {
        uint32_t w = (arm_cond(r) << 28) | (op << 21) | (s << 20) | (reg(r) << 16) | (reg(r, 12) << 12);
        if (form < 2) {
          w |= (1u << 25) | ((form == 0 ? 0 : 1 + r.below(15)) << 8) | r.below(256);
        } else if (form < 8) {
          w |= (shift_amount(r) << 7) | (r.below(4) << 5) | reg(r);
        } else {
          w |= (reg(r, 5) << 8) | ((form - 8) << 5) | (1u << 4) | reg(r);
        }
        c.arm.push_back(w);
      }
    }
    // Writes of r15, with and without S (exception returns and their User-mode form).
    for (uint32_t s = 0; s < 2; ++s) {
      if (op >= 8 && op <= 11) continue;
      c.arm.push_back(0xE0000000u | (op << 21) | (s << 20) | (14u << 16) | (15u << 12) | (1u << 25) | r.below(16));
      c.arm.push_back(0xE0000000u | (op << 21) | (s << 20) | (reg(r) << 16) | (15u << 12) | 14u);
    }
  }
  // TSTP/TEQP/CMPP/CMNP: rd 15 with the S bit.
  for (uint32_t op = 8; op < 12; ++op) c.arm.push_back(0xE0100000u | (op << 21) | (reg(r) << 16) | (15u << 12) | reg(r));
}

void arm_multiply(Rng& r, Corpus& c) {
  const uint32_t kOps[] = {0, 1, 4, 5, 6, 7};  // MUL MLA UMULL UMLAL SMULL SMLAL
  for (uint32_t op : kOps) {
    for (uint32_t s = 0; s < 2; ++s) {
      for (int k = 0; k < 6; ++k) {
        c.arm.push_back((arm_cond(r) << 28) | (op << 21) | (s << 20) | (reg(r, 3) << 16) | (reg(r, 3) << 12) |
                        (reg(r, 3) << 8) | 0x90u | reg(r, 3));
      }
    }
  }
}

void arm_single_transfer(Rng& r, Corpus& c) {
  for (uint32_t lb = 0; lb < 4; ++lb) {  // L and B bits
    for (uint32_t puw = 0; puw < 8; ++puw) {
      for (int form = 0; form < 5; ++form) {
        uint32_t w = (arm_cond(r) << 28) | (1u << 26) | ((puw >> 2) << 24) | (((puw >> 1) & 1) << 23) |
                     ((puw & 1) << 21) | ((lb >> 1) << 22) | ((lb & 1) << 20) | (reg(r, 6) << 16) |
                     (reg(r, 8) << 12);
        if (form == 0) {
          w |= 0;  // offset 0
        } else if (form == 1) {
          w |= r.below(4096);
        } else {
          w |= (1u << 25) | (shift_amount(r) << 7) | (r.below(4) << 5) | reg(r, 4);
        }
        c.arm.push_back(w);
      }
    }
  }
  // Halfword and signed transfers: STRH, LDRH, LDRSB, LDRSH.
  const uint32_t kForms[][2] = {{0, 1}, {1, 1}, {1, 2}, {1, 3}};  // L, SH
  for (const auto& f : kForms) {
    for (uint32_t puw = 0; puw < 8; ++puw) {
      for (int imm = 0; imm < 2; ++imm) {
        uint32_t w = (arm_cond(r) << 28) | ((puw >> 2) << 24) | (((puw >> 1) & 1) << 23) | ((puw & 1) << 21) |
                     (f[0] << 20) | (reg(r, 6) << 16) | (reg(r, 8) << 12) | (1u << 7) | (f[1] << 5) | (1u << 4);
        if (imm)
          w |= (1u << 22) | (r.below(16) << 8) | r.below(16);
        else
          w |= reg(r, 4);
        c.arm.push_back(w);
      }
    }
  }
  for (int k = 0; k < 16; ++k)  // SWP, SWPB
    c.arm.push_back((arm_cond(r) << 28) | (1u << 24) | ((k & 1) << 22) | (reg(r, 4) << 16) | (reg(r, 4) << 12) | 0x90u |
                    reg(r, 4));
}

void arm_block_transfer(Rng& r, Corpus& c) {
  for (uint32_t bits = 0; bits < 32; ++bits) {  // P U S W L
    for (int shape = 0; shape < 8; ++shape) {
      const uint32_t rn = shape < 4 ? (r.chance(40) ? 13 : r.below(13)) : r.below(15);
      uint32_t list;
      switch (shape) {
        case 0: list = 0; break;                                             // empty: r15 and 0x40
        case 1: list = 1u << rn; break;                                      // the base alone
        case 2: list = (1u << rn) | (0xFFFFu << (rn + 1) & r.next() & 0x7FFF); break;  // base lowest
        case 3: list = (1u << rn) | (((1u << rn) - 1) & (r.next() | 1u)); break;  // a lower one too
        case 4: list = 0x8000u | (r.next() & 0x7FFF); break;                 // with r15
        case 5: list = 0x8000u; break;
        default: list = r.next() & 0xFFFF; break;
      }
      list &= 0xFFFF;
      c.arm.push_back((arm_cond(r) << 28) | (4u << 25) | ((bits >> 4) << 24) | (((bits >> 3) & 1) << 23) |
                      (((bits >> 2) & 1) << 22) | (((bits >> 1) & 1) << 21) | ((bits & 1) << 20) | (rn << 16) | list);
    }
  }
}

void arm_control(Rng& r, Corpus& c) {
  const int32_t kOffsets[] = {-2, -1, 0, 1, 5, -40, 0x7FFFFF, -0x800000};
  for (int32_t off : kOffsets) {
    for (uint32_t link = 0; link < 2; ++link) c.arm.push_back((arm_cond(r) << 28) | (5u << 25) | (link << 24) | (uint32_t(off) & 0xFFFFFF));
  }
  for (uint32_t rm = 0; rm < 16; ++rm) c.arm.push_back((arm_cond(r) << 28) | 0x012FFF10u | rm);
  for (int k = 0; k < 4; ++k) c.arm.push_back((arm_cond(r) << 28) | (0xFu << 24) | (r.next() & 0xFFFFFF));
  for (uint32_t spsr = 0; spsr < 2; ++spsr) {
    for (int k = 0; k < 4; ++k) c.arm.push_back((arm_cond(r) << 28) | 0x010F0000u | (spsr << 22) | (reg(r, 4) << 12));
    for (uint32_t fields = 0; fields < 16; ++fields) {
      c.arm.push_back((arm_cond(r) << 28) | 0x0120F000u | (spsr << 22) | (fields << 16) | reg(r, 6));
      c.arm.push_back((arm_cond(r) << 28) | 0x0320F000u | (spsr << 22) | (fields << 16) | (r.below(16) << 8) |
                      r.below(256));
    }
  }
}

bool arm_usable(uint32_t w) {
  const armv4t::DecodedInsn d = armv4t::armv4t_decode_arm(w, 0);
  return !d.undefined && d.type != armv4t::kInsnUndefined && d.type != armv4t::kInsnBlx &&
         d.type <= armv4t::kInsnTypeLast;
}

bool thumb_usable(uint16_t h) {
  const armv4t::DecodedInsn d = armv4t::armv4t_decode_thumb(h, 0);
  return !d.undefined && d.type != armv4t::kInsnUndefined && d.type <= armv4t::kInsnTypeLast;
}

void thumb_all_formats(Rng& r, Corpus& c) {
  auto lo = [&] { return r.below(8); };
  auto list8 = [&] { return r.chance(20) ? 0u : r.chance(20) ? (1u << r.below(8)) : (r.next() & 0xFF); };
  for (uint32_t op = 0; op < 3; ++op)
    for (uint32_t k = 0; k < 6; ++k) c.thumb.push_back(uint16_t((op << 11) | (shift_amount(r) << 6) | (lo() << 3) | lo()));
  for (uint32_t op = 0; op < 4; ++op)
    for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0x1800 | (op << 9) | (lo() << 6) | (lo() << 3) | lo()));
  for (uint32_t op = 0; op < 4; ++op)
    for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0x2000 | (op << 11) | (lo() << 8) | r.below(256)));
  for (uint32_t op = 0; op < 16; ++op)
    for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0x4000 | (op << 6) | (lo() << 3) | lo()));
  for (uint32_t op = 0; op < 4; ++op)
    for (uint32_t h = 0; h < 4; ++h)
      for (int k = 0; k < 3; ++k) {
        const uint32_t rs = k == 0 ? 7 : lo(), rd = k == 1 ? 7 : lo();  // with H set: r15 and r14 appear
        if (op == 3 && (h & 2)) continue;                                // BLX register: not ARMv4T
        c.thumb.push_back(uint16_t(0x4400 | (op << 8) | (h << 6) | (rs << 3) | rd));
      }
  for (int k = 0; k < 6; ++k) c.thumb.push_back(uint16_t(0x4800 | (lo() << 8) | r.below(256)));
  for (uint32_t op = 0; op < 8; ++op)
    for (int k = 0; k < 3; ++k) c.thumb.push_back(uint16_t(0x5000 | (op << 9) | (lo() << 6) | (lo() << 3) | lo()));
  for (uint32_t op = 0; op < 4; ++op)
    for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0x6000 | (op << 11) | (r.below(32) << 6) | (lo() << 3) | lo()));
  for (uint32_t op = 0; op < 2; ++op)
    for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0x8000 | (op << 11) | (r.below(32) << 6) | (lo() << 3) | lo()));
  for (uint32_t op = 0; op < 2; ++op)
    for (int k = 0; k < 3; ++k) c.thumb.push_back(uint16_t(0x9000 | (op << 11) | (lo() << 8) | r.below(256)));
  for (uint32_t op = 0; op < 2; ++op)
    for (int k = 0; k < 3; ++k) c.thumb.push_back(uint16_t(0xA000 | (op << 11) | (lo() << 8) | r.below(256)));
  for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0xB000 | (r.below(2) << 7) | r.below(128)));
  for (uint32_t load = 0; load < 2; ++load)
    for (uint32_t rbit = 0; rbit < 2; ++rbit)
      for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0xB400 | (load << 11) | (rbit << 8) | list8()));
  for (uint32_t load = 0; load < 2; ++load)
    for (int k = 0; k < 8; ++k) {
      const uint32_t rb = lo();
      uint32_t list = list8();
      if (k < 2) list = 0;
      else if (k < 4) list |= 1u << rb;
      else if (k < 6) list = (list | (1u << rb)) & ~((1u << rb) - 1u);  // base lowest
      c.thumb.push_back(uint16_t(0xC000 | (load << 11) | (rb << 8) | (list & 0xFF)));
    }
  for (uint32_t cond = 0; cond < 14; ++cond) c.thumb.push_back(uint16_t(0xD000 | (cond << 8) | r.below(256)));
  c.thumb.push_back(uint16_t(0xD0FE));  // BEQ to itself
  for (int k = 0; k < 2; ++k) c.thumb.push_back(uint16_t(0xDF00 | r.below(256)));
  for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0xE000 | r.below(2048)));
  c.thumb.push_back(uint16_t(0xE7FE));  // B to itself
  for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0xF000 | r.below(2048)));
  for (int k = 0; k < 4; ++k) c.thumb.push_back(uint16_t(0xF800 | r.below(2048)));
}

bool write(const std::string& path, const std::string& text) {
  return guest_generator::generator_write_output("gen_differential", path, text);
}

}  // namespace

int main(int argc, char** argv) {
  guest_generator::GeneratorOptions options;
  std::string out_dir;
  uint64_t seed = 24;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--name" && i + 1 < argc) {
      options.name = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if ((arg == "--seed" || arg == "--files") && i + 1 < argc) {
      const auto v = common::parse_u64_base0(argv[++i]);
      if (!v || (arg == "--files" && (*v < 1 || *v > 256))) {
        std::fprintf(stderr, "gen_differential: invalid value for %s\n", arg.c_str());
        return 2;
      }
      if (arg == "--seed")
        seed = *v;
      else
        options.files = uint32_t(*v);
    } else {
      std::fprintf(stderr, "usage: gen_differential --name NAME --out DIR [--seed N] [--files K]\n");
      return 2;
    }
  }
  if (options.name.empty() || out_dir.empty()) {
    std::fprintf(stderr, "usage: gen_differential --name NAME --out DIR [--seed N] [--files K]\n");
    return 2;
  }

  Rng rng{seed};
  Corpus corpus;
  arm_data_processing(rng, corpus);
  arm_multiply(rng, corpus);
  arm_single_transfer(rng, corpus);
  arm_block_transfer(rng, corpus);
  arm_control(rng, corpus);
  for (int k = 0; k < 600; ++k) corpus.arm.push_back((rng.chance(85) ? 0xE0000000u : rng.next() << 28) | (rng.next() & 0x0FFFFFFF));
  thumb_all_formats(rng, corpus);
  for (int k = 0; k < 400; ++k) corpus.thumb.push_back(uint16_t(rng.next()));
  std::erase_if(corpus.arm, [](uint32_t w) { return !arm_usable(w); });
  std::erase_if(corpus.thumb, [](uint16_t h) { return !thumb_usable(h); });

  // One image: the ARM words from kArmBase, the Thumb halfwords from kThumbBase.
  options.base = kArmBase;
  options.direct_calls = false;  // every transfer goes through the dispatcher, which the test watches
  std::vector<uint8_t> image(kThumbBase - kArmBase + 2 * corpus.thumb.size(), 0);
  guest_generator::GeneratedSet set;
  for (size_t i = 0; i < corpus.arm.size(); ++i) {
    for (int b = 0; b < 4; ++b) image[4 * i + b] = uint8_t(corpus.arm[i] >> (8 * b));
    armv4t::FoundFunction f;
    f.start = f.load_address = kArmBase + uint32_t(4 * i);
    f.end = f.start + 4;
    set.functions.push_back({f, ""});
  }
  for (size_t i = 0; i < corpus.thumb.size(); ++i) {
    const size_t at = kThumbBase - kArmBase + 2 * i;
    image[at] = uint8_t(corpus.thumb[i]);
    image[at + 1] = uint8_t(corpus.thumb[i] >> 8);
    armv4t::FoundFunction f;
    f.start = f.load_address = kThumbBase + uint32_t(2 * i);
    f.end = f.start + 2;
    f.thumb = 1;
    set.functions.push_back({f, ""});
  }
  for (auto& g : set.functions) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%08X", g.found.thumb ? "tfunc" : "afunc", g.found.start);
    g.c_name = name;
  }
  std::string error;
  if (!guest_generator::generator_emit(image, options, set, error)) {
    std::fprintf(stderr, "gen_differential: %s\n", error.c_str());
    return 1;
  }
  const std::string ns = "gen_" + guest_generator::generator_identifier(options.name);
  std::string cases = "// Generated by gen_differential (seed " + std::to_string(seed) + "). Do not edit.\n";
  cases += "#include \"" + options.name + "_functions.h\"\n#include \"differential_corpus.h\"\n\n";
  cases += "namespace velmora {\n\nconst DifferentialCase kDifferentialCases[] = {\n";
  for (const auto& g : set.functions) {
    const uint32_t raw = g.found.thumb ? corpus.thumb[(g.found.start - kThumbBase) / 2]
                                       : corpus.arm[(g.found.start - kArmBase) / 4];
    char line[128];
    std::snprintf(line, sizeof line, "    {0x%08Xu, %s, 0x%08Xu, %s::%s},\n", g.found.start,
                  g.found.thumb ? "true" : "false", raw, ns.c_str(), g.c_name.c_str());
    cases += line;
  }
  cases += "};\nconst uint32_t kDifferentialCaseCount = " + std::to_string(set.functions.size()) +
           ";\n\n}  // namespace velmora\n";

  // The forms no corpus function has, in one unit compiled against the generated-code header
  // alone like every generated source: a resume switch with a block per unit and the mod
  // entry test, and the stops of an undefined instruction, BLX and a shift by register of
  // kind RRX. They are compiled, never run.
  std::string forms = "// Generated by gen_differential. Do not edit.\n#include \"" + options.name +
                      "_functions.h\"\n\nnamespace velmora {\nnamespace " + ns + " {\n\n";
  {
    armv4t::FoundFunction f;
    f.start = f.load_address = kArmBase;
    f.end = kArmBase + 12;
    f.labels = {kArmBase + 4, kArmBase + 8};
    const std::unordered_set<uint64_t> mod_keys = {armv4t::finder_key(f.start, 0)};
    forms += "void form_resume_and_mod_entry() {\n" +
             armv4t::arm_codegen_emit_function(f, image.data(), image.size(), kArmBase, {}, &mod_keys) + "}\n\n";
    armv4t::DecodedInsn undefined = armv4t::armv4t_decode_arm(0xE7F000F0u, kArmBase);
    armv4t::DecodedInsn blx = armv4t::armv4t_decode_arm(0xE12FFF10u, kArmBase + 4);
    blx.type = armv4t::kInsnBlx;
    armv4t::DecodedInsn rrx = armv4t::armv4t_decode_arm(0xE0810372u, kArmBase + 8);
    rrx.op2.shift.kind = armv4t::kShiftRrx;
    armv4t::EmitEnvironment env;
    forms += "void form_stops() {\n";
    for (const armv4t::DecodedInsn& d : {undefined, blx, rrx}) forms += armv4t::arm_codegen_emit_instruction(d, env);
    forms += "}\n";
  }
  forms += "\n}  // namespace " + ns + "\n}  // namespace velmora\n";

  const std::string stem = out_dir + "/" + options.name;
  if (!write(stem + "_forms.cpp", forms)) return 1;
  if (!write(stem + "_functions.h", set.declarations)) return 1;
  for (size_t k = 0; k < set.function_files.size(); ++k)
    if (!write(stem + "_functions_" + std::to_string(k) + ".cpp", set.function_files[k])) return 1;
  if (!write(stem + "_corpus.cpp", cases)) return 1;
  return 0;
}
