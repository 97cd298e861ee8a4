#include "finder_options.h"

#include <cstring>
#include <optional>
#include <sstream>

#include "common/env.h"

namespace finder_tools {

const char* const kFinderOptionsUsage =
    "  --base ADDR              guest address of the image's first byte (default 0x08000000)\n"
    "  --seed ADDR[:arm|thumb][:NAME]  a seed (default: the base, ARM); repeatable\n"
    "  --strict-seed ADDR[:arm|thumb]  a seed whose scan is discarded if it meets an excluded range\n"
    "  --keep ADDR[:arm|thumb]  a keep seed: never clipped, a label when inside another function\n"
    "  --drop ADDR              remove the function that starts at ADDR from the result\n"
    "  --exclude START:END      an excluded range (END exclusive)\n"
    "  --copy RUN:LOAD:SIZE     code that runs at RUN whose bytes lie at LOAD in the image\n"
    "  --pointer-range LOW:HIGH examine tables of code pointers into [LOW, HIGH)\n"
    "  --no-literal-pointers    do not seed code pointers loaded from literal pools\n"
    "  --label-every            label every instruction\n"
    "  --no-jt                  discover no jump tables (as VELMORA_NO_JT)\n"
    "  --max N                  function limit outside the seeds' closure (default 1048576)\n";

namespace {

std::optional<uint32_t> parse_u32(const std::string& text) {
  const auto v = common::parse_u64_base0(text);
  if (!v || *v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) out.push_back(part);
  if (!text.empty() && text.back() == sep) out.push_back("");
  return out;
}

// ADDR[:arm|thumb][:NAME]
bool parse_seed(const std::string& text, bool allow_name, armv4t::FinderSeed& seed) {
  const std::vector<std::string> parts = split(text, ':');
  if (parts.empty() || parts.size() > (allow_name ? 3u : 2u)) return false;
  const auto pc = parse_u32(parts[0]);
  if (!pc) return false;
  seed.pc = *pc;
  seed.thumb = (*pc & 1u) ? 1 : 0;
  seed.pc &= ~1u;
  if (parts.size() >= 2 && !parts[1].empty()) {
    if (parts[1] == "thumb") {
      seed.thumb = 1;
    } else if (parts[1] == "arm") {
      seed.thumb = 0;
    } else {
      return false;
    }
  }
  if (parts.size() == 3) seed.name = parts[2];
  return true;
}

bool parse_numbers(const std::string& text, size_t count, std::vector<uint32_t>& out) {
  const std::vector<std::string> parts = split(text, ':');
  if (parts.size() != count) return false;
  out.clear();
  for (const std::string& p : parts) {
    const auto v = parse_u32(p);
    if (!v) return false;
    out.push_back(*v);
  }
  return true;
}

}  // namespace

bool parse_finder_option(int argc, char** argv, int& i, FinderOptions& o, std::string& error) {
  error.clear();
  const std::string name = argv[i];
  auto flag = [&](const char* f) { return name == f; };
  if (flag("--no-literal-pointers")) return o.literal_pointers = false, true;
  if (flag("--label-every")) return o.label_every = true, true;
  if (flag("--no-jt")) return o.no_jump_tables = true, true;
  static const char* const kValued[] = {"--base", "--seed", "--strict-seed", "--keep",         "--drop",
                                        "--exclude", "--copy", "--pointer-range", "--max"};
  bool valued = false;
  for (const char* v : kValued) valued = valued || name == v;
  if (!valued) return false;
  if (i + 1 >= argc) {
    error = name + " needs a value";
    return false;
  }
  const std::string value = argv[++i];
  std::vector<uint32_t> n;
  armv4t::FinderSeed seed;
  if (flag("--base") && parse_numbers(value, 1, n)) {
    o.base = n[0];
  } else if (flag("--seed") && parse_seed(value, true, seed)) {
    o.seeds.push_back(seed);
  } else if (flag("--strict-seed") && parse_seed(value, false, seed)) {
    seed.strict = true;
    o.seeds.push_back(seed);
  } else if (flag("--keep") && parse_seed(value, false, seed)) {
    seed.keep = true;
    o.seeds.push_back(seed);
  } else if (flag("--drop") && parse_numbers(value, 1, n)) {
    o.drops.push_back(n[0]);
  } else if (flag("--exclude") && parse_numbers(value, 2, n) && n[0] < n[1]) {
    o.excluded.push_back({n[0], n[1], "command line"});
  } else if (flag("--copy") && parse_numbers(value, 3, n)) {
    o.copies.push_back({n[0], n[1], n[2]});
  } else if (flag("--pointer-range") && parse_numbers(value, 2, n) && n[0] < n[1]) {
    o.pointer_low = n[0];
    o.pointer_high = n[1];
  } else if (flag("--max") && parse_numbers(value, 1, n)) {
    o.max_functions = n[0];
  } else {
    error = "invalid value for " + name + ": " + value;
    return false;
  }
  return true;
}

armv4t::EmitContext make_finder_context(const std::vector<uint8_t>& image, const FinderOptions& o) {
  armv4t::EmitContext ctx = armv4t::emit_context_init(image.data(), image.size(), o.base);
  ctx.copies = o.copies;
  ctx.excluded = o.excluded;
  ctx.drop_set.insert(o.drops.begin(), o.drops.end());
  ctx.pointer_code_low = o.pointer_low;
  ctx.pointer_code_high = o.pointer_high;
  ctx.literal_pointer_seeds = o.literal_pointers;
  ctx.label_every_instruction = o.label_every;
  if (o.no_jump_tables) ctx.no_jump_tables = true;
  if (o.seeds.empty()) {
    armv4t::FinderSeed s;
    s.pc = o.base;
    armv4t::finder_add_seed(ctx, s);
  }
  for (const armv4t::FinderSeed& s : o.seeds) armv4t::finder_add_seed(ctx, s);
  return ctx;
}

}  // namespace finder_tools
