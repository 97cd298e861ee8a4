// The widescreen sidecar end to end on our test engine (tests/guest/ws_engine.inc), as
// processes: the engine under a 320-pixel view with the sidecar armed from the engine's
// symbol list, the same engine drawing the wider world into a 64-column map itself
// (ws_engine_wide, the reference) and the engine without the sidecar. Shared by the bridged
// run (velmora_run) and the native one (velmora_run_native).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "session/session_process.h"

namespace ws_engine_run {

// The engine's records (ws_engine.inc) and the blocks a refresh draws for its camera (20, 15):
// 13 metatile rows by 4 + 5 columns, each four cache slots.
inline constexpr int kBlocksOutsideTheView = 13 * 9;
inline constexpr int kMarginPixelsPerFrame = 80 * 160;

// A label's address from ws_engine's symbol list (nm -n); 0 when it is missing.
inline uint32_t symbol(const std::string& name) {
  std::ifstream in(session_test::guest_image("ws_engine.sym"));
  std::string address, type, label;
  while (in >> address >> type >> label)
    if (label == name) return uint32_t(std::stoul(address, nullptr, 16));
  return 0;
}

inline std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// The pixels of a 24-bit bottom-up BMP as rows of RGB values, top row first; empty when the
// file is shorter than the picture.
inline std::vector<std::vector<uint32_t>> bmp_pixels(const std::string& path, int width, int height) {
  const std::vector<uint8_t> bmp = test_support::read_binary(path);
  std::vector<std::vector<uint32_t>> rows(size_t(height), std::vector<uint32_t>(size_t(width), 0u));
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  if (bmp.size() < 54 + stride * size_t(height)) return {};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = bmp.data() + 54 + stride * size_t(height - 1 - y) + size_t(x) * 3;
      rows[size_t(y)][size_t(x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  return rows;
}

struct SidecarOutcome {
  session_test::RunResult run;
  std::string report;  // the verify report
};

// A headless run of `program` in `dir` for 10 frames under the 320-pixel view, dumping its
// last frame to `bmp`; with the sidecar armed when `sidecar_report` names its report file.
inline session_test::RunResult run(const test_support::ScratchDir& dir, const std::string& driver,
                                   const std::string& program, const std::string& bmp,
                                   const std::string& sidecar_report = "") {
  session_test::Env env = {{"VELMORA_WS_WIP", "1"}, {"VELMORA_WIDESCREEN", "40"}};
  if (!sidecar_report.empty()) {
    const session_test::Env sidecar = {
        {"VELMORA_WS_SIDECAR", "1"},
        {"VELMORA_WS_SC_PAINTBLOCK", hex(symbol("paint_block") | 1)},
        {"VELMORA_WS_SC_TILEMAP_PTRS", "0x03000200"},
        {"VELMORA_WS_SC_MAPHEADER", "0x03000210"},
        {"VELMORA_WS_SC_STATEREC", "0x03000220"},
        {"VELMORA_WS_SC_ROAMLOOP", hex(symbol("roam_loop") | 1)},
        {"VELMORA_WS_SC_CURCOORDS", "0x03000230"},
        {"VELMORA_WS_SC_CENTERY", "10"},
        {"VELMORA_WS_SC_ACTIVE", "1"},
        {"VELMORA_WS_SC_DUMP", sidecar_report},
    };
    env.insert(env.end(), sidecar.begin(), sidecar.end());
  }
  auto args = session_test::headless_args(session_test::guest_image(program),
                                          session_test::guest_image("test_bios.bin"), 10);
  args.insert(args.end(), {"--dump-bmp", bmp});
  return session_test::run_velmora(dir.path.string(), args, env, driver);
}

// The sidecar run under `driver` and what holds on every path: the armed line; each block
// outside the view drawn once by the first refresh, none cut short (the guest is halted in
// its VBlank wait between frames); the margins supplied in the frames of the run, not only in
// the final composition; and the dumped frame equal to the reference's, whose margins the
// plain run does not have.
inline SidecarOutcome check_sidecar_run(const test_support::ScratchDir& dir, const std::string& driver) {
  SidecarOutcome o;
  o.run = run(dir, driver, "ws_engine.gba", dir.file("sidecar.bmp"), "sc.txt");
  EXPECT_EQ(o.run.exit_code, 0) << o.run.err;
  EXPECT_EQ(session_test::count_lines_with(o.run.err, "[ws-sidecar] armed: PaintBlockAt=" + hex(symbol("paint_block")) +
                                                          " tilemap_ptrs=0x03000200 cache=64x32\n"),
            1u)
      << o.run.err;
  o.report = session_test::slurp(dir.file("sc.txt"));
  const std::string calls = " active_calls=" + std::to_string(kBlocksOutsideTheView) +
                            " cache_filled=" + std::to_string(4 * kBlocksOutsideTheView) + "/2048 extra_px=40\n";
  EXPECT_NE(o.report.find(calls), std::string::npos) << o.report;
  std::smatch m;
  const bool hits = std::regex_search(o.report, m, std::regex(R"(provider_hits=(\d+) pillarbox=0\n)"));
  EXPECT_TRUE(hits) << o.report;
  if (hits) {
    EXPECT_GE(std::stoi(m[1].str()), 9 * kMarginPixelsPerFrame) << o.report;
  }

  EXPECT_EQ(run(dir, session_test::velmora_run_path(), "ws_engine_wide.gba", dir.file("wide.bmp")).exit_code, 0);
  EXPECT_EQ(run(dir, session_test::velmora_run_path(), "ws_engine.gba", dir.file("plain.bmp")).exit_code, 0);
  const auto with_sidecar = bmp_pixels(dir.file("sidecar.bmp"), 320, 160);
  const auto reference = bmp_pixels(dir.file("wide.bmp"), 320, 160);
  const auto plain = bmp_pixels(dir.file("plain.bmp"), 320, 160);
  if (with_sidecar.empty() || reference.empty() || plain.empty()) {
    ADD_FAILURE() << "a frame dump is missing";
    return o;
  }
  // The whole frame matches the engine drawing the wider world itself; without the sidecar
  // the same view shows wrapped and empty columns in both margins.
  int differences = 0, margin_differences = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint32_t want = reference[size_t(y)][size_t(x)];
      if (with_sidecar[size_t(y)][size_t(x)] != want && differences++ == 0)
        ADD_FAILURE() << "first difference from the reference at " << x << "," << y;
      const bool margin = x < 40 || x >= 280;
      if (!margin) {
        EXPECT_EQ(plain[size_t(y)][size_t(x)], want) << x << "," << y;
      } else {
        margin_differences += plain[size_t(y)][size_t(x)] != want;
      }
    }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(margin_differences, 80 * 160 / 4) << "the plain run's margins are not the world's";
  return o;
}

}  // namespace ws_engine_run
