// Save states across processes: velmora_run saves the state of frame N (--exit-state), a new
// process loads it with --load-state and must go on exactly like the run that was never
// interrupted; bad state files are refused with one line before anything runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "gba/bus.h"
#include "session_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using session_test::RunResult;

// The container's sections by tag (the layout: "GBAS", version, 40-byte digest, count, then
// tag, length and payload per section).
struct Sections {
  // The first 52 bytes as read, with the file's own section count still in the last four. It stays
  // empty when the input is shorter than that.
  std::vector<uint8_t> header;
  // A list and not a map, so that sections keep the file's order and an edited state can be built
  // back in the same order.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
};

Sections parse_sections(const std::vector<uint8_t>& bytes) {
  Sections out;
  if (bytes.size() < 52) return out;
  out.header.assign(bytes.begin(), bytes.begin() + 52);
  uint32_t count = 0;
  std::memcpy(&count, &bytes[48], 4);
  size_t pos = 52;
  for (uint32_t i = 0; i < count && pos + 8 <= bytes.size(); ++i) {
    uint32_t len = 0;
    std::memcpy(&len, &bytes[pos + 4], 4);
    // Compares with the room that is left; the loop condition ensures that pos + 8 fits, so the
    // subtraction cannot wrap. A section that overruns the data ends the walk, and the ones before
    // it are kept.
    if (len > bytes.size() - pos - 8) break;
    out.list.emplace_back(std::string(reinterpret_cast<const char*>(&bytes[pos]), 4),
                          std::vector<uint8_t>(bytes.begin() + long(pos + 8), bytes.begin() + long(pos + 8 + len)));
    pos += 8 + len;
  }
  return out;
}

// Writes the count and lengths afresh from the list, so an edited state is still a well-formed
// container. With one of seven sections removed, the count becomes 6 and the reader gets as far as
// noticing the missing one instead of running off the end. Needs the full 52-byte header, since
// the count is written into it at byte 48.
std::vector<uint8_t> build_sections(const Sections& s) {
  std::vector<uint8_t> out = s.header;
  const uint32_t count = uint32_t(s.list.size());
  std::memcpy(&out[48], &count, 4);
  for (const auto& [tag, payload] : s.list) {
    out.insert(out.end(), tag.begin(), tag.end());
    const uint32_t len = uint32_t(payload.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&len);
    out.insert(out.end(), p, p + 4);
    out.insert(out.end(), payload.begin(), payload.end());
  }
  return out;
}

// Everything the guest can observe: every section but the session's run counters (META),
// and without the cartridge clock's reading of the host's wall time (BUS0 holds the memories
// and a few flags, then the clock, whose 8-byte time sits at offset 33 of its part).
constexpr size_t kBusClockTime = gba::kBusSnapshotCoreBytes + 33;
// Returns a map so that two states can be compared tag by tag. A file too short for a header gives
// an empty map, which callers must rule out before comparing, as two empty maps would agree.
std::map<std::string, std::vector<uint8_t>> guest_sections(const std::string& path) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (auto& [tag, payload] : parse_sections(test_support::read_binary(path)).list) {
    if (tag == "META") continue;
    if (tag == "BUS0" && payload.size() >= kBusClockTime + 8)
      std::fill(payload.begin() + long(kBusClockTime), payload.begin() + long(kBusClockTime + 8), 0);
    out[tag] = payload;
  }
  return out;
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are written out before the next process is started.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class LoadStateProcess : public ::testing::Test {
 protected:
  // The program is run from a copy so that files named after it, such as game.suspend.pending,
  // land in the scratch folder and not beside the built image.
  void SetUp() override { fs::copy_file(session_test::guest_image("vblank_wait.gba"), dir_.file("game.gba")); }

  // A headless run of `frames` frames with an SRAM battery save of its own.
  RunResult run(int frames, const std::string& save, std::vector<std::string> extra) {
    std::vector<std::string> a = session_test::headless_args(dir_.file("game.gba"), bios_, frames);
    // Save and state names are relative to the scratch folder the program runs in, while the tests
    // open the same files through file().
    a.insert(a.end(), {"--save", save});
    a.insert(a.end(), extra.begin(), extra.end());
    return session_test::run_velmora(dir_.path.string(), a, {{"VELMORA_SAVE_TYPE", "sram"}});
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

  std::string bios_ = session_test::guest_image("test_bios.bin");
  test_support::ScratchDir dir_{"load_state"};
};

TEST_F(LoadStateProcess, LoadedStateGoesOnLikeTheUninterruptedRun) {
  // Uninterrupted: frames 30 and 40.
  RunResult a40;
  for (const char* tag : {"a30", "a40"}) {
    const int frames = std::atoi(tag + 1);
    const std::string t = tag;
    const RunResult r = run(frames, t + ".sav", {"--exit-state", t + ".state", "--dump-png", t + ".png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Keeps the result of the last round, the 40-frame run, for the register comparison at the
    // end.
    a40 = r;
  }
  // Interrupted at frame 20, then a new process for 10 and 20 more frames.
  const RunResult b = run(20, "b.sav", {"--exit-state", "b.state"});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  // The frame count given here is counted from the load: 20 saved frames plus 10 make frame 30,
  // plus 20 make frame 40. Each run has a battery save file of its own, so agreement must come
  // from the loaded state.
  const RunResult first = run(10, "c30.sav", {"--load-state", "b.state", "--exit-state", "c30.state", "--dump-png", "c30.png"});
  const RunResult second = run(20, "c40.sav", {"--load-state", "b.state", "--exit-state", "c40.state", "--dump-png", "c40.png"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find("savestate_loaded path=\"b.state\" pc=0x"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(" frame=20\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(" ppu_frames=40 "), std::string::npos) << second.out;

  for (const char* at : {"30", "40"}) {
    SCOPED_TRACE(std::string("frame ") + at);
    const auto want = guest_sections(file(std::string("a") + at + ".state"));
    const auto got = guest_sections(file(std::string("c") + at + ".state"));
    // Seven sections less META. Without this check an unreadable state would leave nothing to
    // compare and the loop would pass.
    ASSERT_EQ(want.size(), 6u);
    for (const auto& [tag, payload] : want) EXPECT_TRUE(got.count(tag) && got.at(tag) == payload) << tag;
    EXPECT_EQ(test_support::read_binary(file(std::string("a") + at + ".png")),
              test_support::read_binary(file(std::string("c") + at + ".png")));
    EXPECT_EQ(test_support::read_binary(file(std::string("a") + at + ".sav")),
              test_support::read_binary(file(std::string("c") + at + ".sav")));
  }
  // Two empty register sets would compare equal, so the comparison needs this first.
  ASSERT_FALSE(a40.regs.empty());
  EXPECT_EQ(second.regs, a40.regs);
  // The guest moved on between frame 20 and 40 (its frame counter lives in work RAM).
  EXPECT_NE(guest_sections(file("b.state")).at("BUS0"), guest_sections(file("a40.state")).at("BUS0"));
}

TEST_F(LoadStateProcess, BadStateFilesAreRefusedBeforeAnythingRuns) {
  ASSERT_EQ(run(5, "b.sav", {"--exit-state", "good.state"}).exit_code, 0);
  const std::vector<uint8_t> good = test_support::read_binary(file("good.state"));
  const Sections sections = parse_sections(good);
  ASSERT_EQ(sections.list.size(), 7u);

  // Works on a copy, so a case built with it differs from the good state in its one edit.
  auto edit = [&](std::function<void(Sections&)> f) {
    Sections c = sections;
    f(c);
    return build_sections(c);
  };
  auto section = [](Sections& c, const std::string& tag) -> std::vector<uint8_t>& {
    for (auto& [t, payload] : c.list)
      if (t == tag) return payload;
    throw std::runtime_error("no section " + tag);
  };
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;
  };
  // The short and long cases still have matching lengths in the file, because build_sections
  // writes them again, so the refusal must come from the check of the section's own payload. The
  // truncated case cuts the file in half and fails earlier, while the container is walked.
  std::vector<Case> cases = {
      {"magic", [&] { auto b = good; b[0] = 'X'; return b; }(), "snapshot: bad magic (not a GBAS file)"},
      {"version", edit([](Sections& c) { c.header[4] = 3; }), "snapshot: version mismatch (file v3, runtime v2)"},
      {"digest", edit([](Sections& c) { c.header[8] ^= 1; }),
       "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
      {"missing", edit([](Sections& c) { c.list.erase(c.list.begin() + 5); }), "snapshot: missing required section"},
      {"short", edit([&](Sections& c) { section(c, "PPU0").pop_back(); }), "snapshot: bad PPU0 section: PPU0: payload is"},
      {"long", edit([&](Sections& c) { section(c, "IO_0").push_back(0); }), "snapshot: bad IO_0 section: "},
      {"range", edit([&](Sections& c) { std::memset(section(c, "PPU0").data(), 0xFF, 4); }),
       "snapshot: bad PPU0 section: PPU0: line out of range"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)),
       "snapshot: section overruns file"},
      {"empty", {}, "snapshot: empty/unreadable: "},
  };
  // The battery save that each refused run must leave alone.
  const std::vector<uint8_t> keep(32768, 0x5C);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name + ".state";
    write_file(file(name), c.bytes);
    write_file(file("keep.sav"), keep);
    const RunResult r = run(5, "keep.sav", {"--load-state", name, "--exit-state", "after.state"});
    EXPECT_EQ(r.exit_code, 1);
    const std::string prefix = "[velmora:runtime] --load-state \"" + name + "\" failed: " + c.reason;
    const size_t at = r.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The search goes on after the first match, so a second report of the same failure is caught.
    EXPECT_EQ(r.err.find("--load-state", at + prefix.size()), std::string::npos) << "more than one line";
    EXPECT_EQ(r.out.find("savestate_loaded"), std::string::npos);
    EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "the run went on";
    EXPECT_EQ(test_support::read_binary(file(name)), c.bytes);
    EXPECT_EQ(test_support::read_binary(file("keep.sav")), keep);
    EXPECT_FALSE(fs::exists(file("after.state")));
  }

  const RunResult missing = run(5, "keep.sav", {"--load-state", "nowhere.state"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("[velmora:runtime] --load-state \"nowhere.state\" failed: snapshot: cannot open for read: "
                             "nowhere.state\n"),
            std::string::npos)
      << missing.err;
}

TEST_F(LoadStateProcess, NormalEndRemovesAStaleSuspendMarker) {
  { std::ofstream(file("game.suspend.pending")) << "12\n"; }
  // The marker stands beside the game as if an earlier process had left it; a run that reaches its
  // frame limit must clear it, though it loads no state.
  const RunResult r = run(2, "g.sav", {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(file("game.suspend.pending")));
}

}  // namespace
