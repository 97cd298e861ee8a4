// finder_coverage ROM --bios BIOS [--frames N] [--intro] [--scan-bios] [--bios-seed ADDR]...
//                 [finder options]
// Runs a cartridge program headless through the session on the reference interpreter for N
// frames (default 300), recording every instruction address the interpreter executes, then
// runs the function finder over the ROM (and, with --scan-bios, over the BIOS from its reset,
// SWI and IRQ vectors) and reports how many executed addresses lie outside every function
// found, by region. Code run from RAM or VRAM lies outside a cartridge scan unless --copy
// mappings place it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/digest.h"
#include "common/file_io.h"
#include "finder_options.h"
#include "recompiler/finder.h"
#include "runtime/dispatch.h"
#include "session/run_game.h"

namespace {

// The instruction addresses the interpreter ran, keyed as the finder keys code.
std::set<std::pair<uint32_t, bool>>* g_executed = nullptr;

// Asked before every instruction the session would run natively: record it and have the
// interpreter run it, so every executed address passes here.
bool record_and_interpret(uint32_t pc, bool thumb) {
  g_executed->insert({pc, thumb});
  return true;
}

void usage() {
  std::fprintf(stderr,
               "usage: finder_coverage ROM --bios BIOS [--frames N] [--intro] [--scan-bios] "
               "[--bios-seed ADDR[:arm|thumb]]... [finder options]\n%s",
               finder_tools::kFinderOptionsUsage);
}

std::string sha1_hex(const std::vector<uint8_t>& bytes) {
  uint8_t d[20];
  common::sha1(bytes.data(), bytes.size(), d);
  return common::to_hex(d, sizeof d);
}

const char* region_of(uint32_t pc) {
  switch (pc >> 24) {
    case 0x00: return "bios";
    case 0x02: return "ewram";
    case 0x03: return "iwram";
    case 0x06: return "vram";
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: return "cartridge";
    default: return "other";
  }
}

bool read_image(const std::string& path, std::vector<uint8_t>& out) {
  std::string error;
  if (common::read_file(path, out, finder_tools::kMaxImageBytes, &error) && !out.empty()) return true;
  std::fprintf(stderr, "finder_coverage: %s\n", error.empty() ? (path + " is empty").c_str() : error.c_str());
  return false;
}

// Runs the program in a scratch folder (the session writes its remembered-path files there).
int run_program(const std::string& rom, const std::string& bios, const std::vector<uint8_t>& rom_bytes, int frames,
                bool intro) {
  namespace fs = std::filesystem;
  const fs::path here = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("velmora_finder_coverage_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  ::setenv("VELMORA_MISS_FRAG", "NUL", 1);
  ::setenv("VELMORA_COVERAGE_JSON", "NUL", 1);
  std::vector<std::string> args = {"finder_coverage", "--rom", rom, "--rom-sha1", sha1_hex(rom_bytes), "--bios", bios,
                                   intro ? "--no-bios-skip-intro" : "--bios-skip-intro", "--no-window", "--quiet",
                                   "--frames", std::to_string(frames)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  velmora::g_runtime_interp_hook = record_and_interpret;
  const int rc = velmora::run_game(static_cast<int>(args.size()), argv.data(), velmora::RunOptions{});
  velmora::g_runtime_interp_hook = nullptr;
  fs::current_path(here);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rom_path, bios_path;
  int frames = 300;
  bool intro = false, scan_bios = false;
  finder_tools::FinderOptions options;
  std::vector<armv4t::FinderSeed> bios_seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string error;
    if (finder_tools::parse_finder_option(argc, argv, i, options, error)) continue;
    if (!error.empty()) {
      std::fprintf(stderr, "finder_coverage: %s\n", error.c_str());
      return 2;
    }
    if (arg == "--bios" && i + 1 < argc) {
      bios_path = argv[++i];
    } else if (arg == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (arg == "--intro") {
      intro = true;
    } else if (arg == "--scan-bios") {
      scan_bios = true;
    } else if (arg == "--bios-seed" && i + 1 < argc) {
      const auto v = std::strtoul(argv[++i], nullptr, 0);
      armv4t::FinderSeed s;
      s.pc = static_cast<uint32_t>(v) & ~1u;
      s.thumb = (std::string(argv[i]).find(":thumb") != std::string::npos || (v & 1u)) ? 1 : 0;
      bios_seeds.push_back(s);
    } else if (arg[0] != '-' && rom_path.empty()) {
      rom_path = arg;
    } else {
      std::fprintf(stderr, "finder_coverage: unknown argument %s\n", arg.c_str());
      usage();
      return 2;
    }
  }
  if (rom_path.empty() || bios_path.empty() || frames < 1) {
    usage();
    return 2;
  }
  rom_path = std::filesystem::absolute(rom_path).string();
  bios_path = std::filesystem::absolute(bios_path).string();
  std::vector<uint8_t> rom, bios;
  if (!read_image(rom_path, rom) || !read_image(bios_path, bios)) return 1;

  std::set<std::pair<uint32_t, bool>> executed;
  g_executed = &executed;
  const int rc = run_program(rom_path, bios_path, rom, frames, intro);
  if (rc != 0) std::fprintf(stderr, "finder_coverage: the session ended with %d\n", rc);

  armv4t::EmitContext cart = finder_tools::make_finder_context(rom, options);
  cart.jump_table_report = false;
  armv4t::finder_run(cart, options.max_functions);
  armv4t::EmitContext bios_ctx = armv4t::emit_context_init(bios.data(), bios.size(), 0);
  if (scan_bios) {
    for (uint32_t vector : {0x00u, 0x08u, 0x18u}) {
      armv4t::FinderSeed s;
      s.pc = vector;
      armv4t::finder_add_seed(bios_ctx, s);
    }
    for (const armv4t::FinderSeed& s : bios_seeds) armv4t::finder_add_seed(bios_ctx, s);
    bios_ctx.jump_table_report = false;
    armv4t::finder_run(bios_ctx, options.max_functions);
  }

  std::map<std::string, std::pair<size_t, size_t>> by_region;  // executed, uncovered
  std::vector<std::pair<uint32_t, bool>> uncovered;
  for (const auto& [pc, thumb] : executed) {
    const bool in_bios = pc < 0x4000;
    const armv4t::EmitContext& ctx = in_bios ? bios_ctx : cart;
    const bool covered = armv4t::finder_covers(ctx, pc, thumb ? 1 : 0);
    auto& counts = by_region[region_of(pc)];
    ++counts.first;
    if (!covered) {
      ++counts.second;
      uncovered.push_back({pc, thumb});
    }
  }
  std::printf("program=%s frames=%d functions=%zu", std::filesystem::path(rom_path).filename().c_str(), frames,
              cart.functions.size());
  if (scan_bios) std::printf(" bios_functions=%zu", bios_ctx.functions.size());
  std::printf("\nexecuted=%zu uncovered=%zu\n", executed.size(), uncovered.size());
  for (const auto& [region, counts] : by_region)
    std::printf("  %-9s executed=%zu uncovered=%zu\n", region.c_str(), counts.first, counts.second);
  for (size_t i = 0; i < uncovered.size() && i < 12; ++i)
    std::printf("  uncovered 0x%08X %s\n", uncovered[i].first, uncovered[i].second ? "thumb" : "arm");
  return rc == 0 ? 0 : 1;
}
