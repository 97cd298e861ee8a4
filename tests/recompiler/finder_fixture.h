// Shared helpers of the function finder's tests: the fixture image built from
// tests/guest/finder_cases.s with its symbol list, address expressions ("label+0x8"), and a
// compact form of the finder's result that gtest can compare and print.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "recompiler/finder.h"
#include "test_support.h"

namespace finder_test {

inline std::string guest_file(const std::string& file) {
  return std::string(VELMORA_BUILD_DIR) + "/tests/guest/" + file;
}

// name -> address from the nm listing beside a guest image.
inline std::map<std::string, uint32_t> read_symbols(const std::string& path) {
  std::map<std::string, uint32_t> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) out[name] = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
  }
  return out;
}

struct GuestImage {
  std::vector<uint8_t> bytes;
  std::map<std::string, uint32_t> symbols;

  // "label", "label+0x10" or "0x08001000".
  uint32_t at(const std::string& expr) const {
    const size_t plus = expr.find('+');
    const std::string head = expr.substr(0, plus);
    uint32_t value;
    if (head.rfind("0x", 0) == 0) {
      value = static_cast<uint32_t>(std::stoul(head, nullptr, 16));
    } else {
      const auto it = symbols.find(head);
      if (it == symbols.end()) {
        ADD_FAILURE() << "no symbol " << head;
        return 0;
      }
      value = it->second;
    }
    if (plus != std::string::npos) value += static_cast<uint32_t>(std::stoul(expr.substr(plus + 1), nullptr, 0));
    return value;
  }
};

// Loads <name>.gba and <name>.sym; empty bytes when the guest programs were not built.
inline GuestImage load_guest(const std::string& name) {
  GuestImage g;
  const std::string image = guest_file(name + ".gba");
  if (!std::filesystem::exists(image)) return g;
  g.bytes = test_support::read_binary(image);
  g.symbols = read_symbols(guest_file(name + ".sym"));
  return g;
}

#define FINDER_REQUIRE_GUEST(var, name)                                              \
  const finder_test::GuestImage var = finder_test::load_guest(name);                 \
  if (var.bytes.empty()) GTEST_SKIP() << "guest program not built: " << (name)

// One function of a result, as the tests compare it.
struct Extent {
  uint32_t start;
  int thumb;
  uint32_t end;
  bool operator==(const Extent&) const = default;
};

inline void PrintTo(const Extent& e, std::ostream* os) {
  char text[48];
  std::snprintf(text, sizeof text, "{0x%08X %s end 0x%08X}", e.start, e.thumb ? "T" : "A", e.end);
  *os << text;
}

inline std::vector<Extent> extents(const armv4t::EmitContext& ctx) {
  std::vector<Extent> out;
  for (const armv4t::FoundFunction& f : ctx.functions) out.push_back({f.start, f.thumb, f.end});
  return out;
}

inline const armv4t::FoundFunction* find(const armv4t::EmitContext& ctx, uint32_t start, int thumb) {
  return armv4t::finder_function_at(ctx, start, static_cast<uint8_t>(thumb));
}

inline armv4t::FinderSeed seed(uint32_t pc, int thumb, bool strict = false, bool keep = false) {
  armv4t::FinderSeed s;
  s.pc = pc;
  s.thumb = static_cast<uint8_t>(thumb);
  s.strict = strict;
  s.keep = keep;
  return s;
}

// A context over the image at 0x08000000 that collects its log lines.
inline armv4t::EmitContext context_for(const GuestImage& g, std::vector<std::string>* log) {
  armv4t::EmitContext ctx = armv4t::emit_context_init(g.bytes.data(), g.bytes.size(), 0x08000000);
  ctx.no_jump_tables = false;
  ctx.jump_table_report = true;
  ctx.log = [log](const std::string& line) {
    if (log) log->push_back(line);
  };
  return ctx;
}

}  // namespace finder_test
