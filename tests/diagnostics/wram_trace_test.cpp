// The write trace: which memories a window registers, the first comparison that only primes,
// changes that revert in between, and the exact JSON lines.
#include "diagnostics/wram_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/text.h"
#include "gba/bus.h"
#include "test_support.h"

namespace {

// Returns the whole trace as one string, so the tests compare exact bytes, line ends included.
std::string text_of(const std::string& path) {
  const auto bytes = test_support::read_binary(path);
  return std::string(bytes.begin(), bytes.end());
}

struct Window {
  const char* lo;  // nullptr: unset
  const char* hi;
  std::vector<uint32_t> bases;  // registered blocks
};

TEST(WramTrace, WindowDecidesWhichMemoriesAreWatched) {
  // A memory is registered when the window touches at least one of its bytes, and both ends are
  // inclusive: 0x0203FFFF to 0x0203FFFF still selects EWRAM. A window that touches none, or whose
  // low end lies above its high end, registers nothing, yet starting still succeeds.
  const Window cases[] = {
      {nullptr, nullptr, {0x02000000, 0x03000000, 0x04000000, 0x05000000, 0x06000000, 0x07000000}},
      {"0x03007F00", "0x03007FFF", {0x03000000}},                 // last 256 bytes of IWRAM
      {"0x0203FF00", "0x0300000F", {0x02000000, 0x03000000}},     // across both work RAMs
      {"0x0203FFFF", "0x0203FFFF", {0x02000000}},                 // one byte, the last of EWRAM
      {"0x07000400", "0xFFFFFFFF", {}},                           // past the end of OAM
      {"0x05000000", "0x04FFFFFF", {}},                           // empty window
  };
  test_support::ScratchDir dir("wram_trace");
  auto bus = std::make_unique<gba::GbaBus>();
  test_support::ScopedEnvs env;
  for (const Window& c : cases) {
    SCOPED_TRACE(std::string(c.lo ? c.lo : "-") + ".." + (c.hi ? c.hi : "-"));
    env.set("VELMORA_WRAM_TRACE", dir.file("t.jsonl"));
    if (c.lo) env.set("VELMORA_WRAM_TRACE_LO", c.lo); else env.unset("VELMORA_WRAM_TRACE_LO");
    if (c.hi) env.set("VELMORA_WRAM_TRACE_HI", c.hi); else env.unset("VELMORA_WRAM_TRACE_HI");
    // A fresh trace for each row, so that the regions compared below come from this window alone.
    velmora::WramTrace t;
    ASSERT_TRUE(velmora::wram_trace_start_from_env(t, *bus));
    std::vector<uint32_t> bases;
    for (const auto& r : t.regions) bases.push_back(r.base);
    EXPECT_EQ(bases, c.bases);
  }
}

TEST(WramTrace, FirstCallPrimesAndLinesAreExact) {
  test_support::ScratchDir dir("wram_trace");
  auto bus = std::make_unique<gba::GbaBus>();
  velmora::WramTrace t;
  // The trace is put together by hand here, without the environment, so that a single region and a
  // two-byte window are enough to predict the whole output.
  t.file.reset(std::fopen(dir.file("t.jsonl").c_str(), "w"));
  t.lo = 0x03000010;
  t.hi = 0x03000011;
  velmora::wram_trace_begin(t, 0x03000000, bus->iwram, sizeof bus->iwram);

  bus->iwram[0x10] = 0x5A;  // before the first comparison: only primes the shadow
  velmora::wram_trace_frame(t);
  EXPECT_EQ(text_of(dir.file("t.jsonl")), "");

  // The old value in the expected line is 0x5a and not 0x00, which shows that the first comparison
  // took over the memory as it stood then, not as it was when the trace began.
  bus->iwram[0x10] = 0xA5;  // inside the window
  bus->iwram[0x11] = 0x01;  // inside
  bus->iwram[0x12] = 0x77;  // outside: followed, never written
  bus->iwram[0x20] = 0x33;  // changes and changes back: no line
  bus->iwram[0x20] = 0x00;
  velmora::wram_trace_frame(t);
  bus->iwram[0x11] = 0x00;
  velmora::wram_trace_frame(t);
  // The file is read while the trace still holds it open, so the lines must have been flushed by
  // the time wram_trace_frame returns.
  EXPECT_EQ(text_of(dir.file("t.jsonl")),
            "{\"f\":1,\"adr\":\"0x03000010\",\"old\":\"0x5a\",\"val\":\"0xa5\"}\n"
            "{\"f\":1,\"adr\":\"0x03000011\",\"old\":\"0x00\",\"val\":\"0x01\"}\n"
            "{\"f\":2,\"adr\":\"0x03000011\",\"old\":\"0x01\",\"val\":\"0x00\"}\n");
  // The priming call counts as frame 0, which is why the first lines carry frame 1 and three calls
  // leave the counter at 3.
  EXPECT_EQ(t.frame, 3u);
}

TEST(WramTrace, DefaultWindowReportsEveryMemory) {
  test_support::ScratchDir dir("wram_trace");
  auto bus = std::make_unique<gba::GbaBus>();
  test_support::ScopedEnvs env;
  env.set("VELMORA_WRAM_TRACE", dir.file("all.jsonl"));
  velmora::WramTrace t;
  ASSERT_TRUE(velmora::wram_trace_start_from_env(t, *bus));
  // The variable is needed only for starting: the calls that follow work from the trace object and
  // go on writing.
  env.unset("VELMORA_WRAM_TRACE");
  velmora::wram_trace_frame(t);
  // Touches the last byte of EWRAM and of the I/O registers and the first byte of OAM, so a region
  // whose size or base is off by one would lose a line. Changes found in one comparison come out
  // in ascending address order and share a frame number.
  bus->ewram[0x3FFFF] = 1;
  bus->io.regs[0x3FF] = 2;
  bus->oam[0] = 3;
  velmora::wram_trace_frame(t);
  EXPECT_EQ(text_of(dir.file("all.jsonl")),
            "{\"f\":1,\"adr\":\"0x0203ffff\",\"old\":\"0x00\",\"val\":\"0x01\"}\n"
            "{\"f\":1,\"adr\":\"0x040003ff\",\"old\":\"0x00\",\"val\":\"0x02\"}\n"
            "{\"f\":1,\"adr\":\"0x07000000\",\"old\":\"0x00\",\"val\":\"0x03\"}\n");
}

TEST(WramTrace, UnsetWritesNothingAndAnUnwritablePathSaysSo) {
  test_support::ScratchDir dir("wram_trace");
  auto bus = std::make_unique<gba::GbaBus>();
  test_support::ScopedEnvs env;
  env.unset("VELMORA_WRAM_TRACE");
  velmora::WramTrace off;
  EXPECT_FALSE(velmora::wram_trace_start_from_env(off, *bus));
  velmora::wram_trace_frame(off);  // no file: nothing happens

  // The parent directory does not exist and is not created, so opening the file fails whatever the
  // user's permissions are.
  const std::string bad = dir.file("missing/t.jsonl");
  env.set("VELMORA_WRAM_TRACE", bad);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(velmora::wram_trace_start_from_env(off, *bus));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[velmora:runtime] could not open WRAM trace " + bad + "; the trace is off\n");
  env.unset("VELMORA_WRAM_TRACE");
  // A failed start leaves the file empty, the same state in which wram_trace_frame did nothing
  // above, so a caller may go on calling it each frame.
  EXPECT_FALSE(off.file);
}

}  // namespace
