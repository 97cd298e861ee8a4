// The dispatch-miss registry, the jump-table grouping and the two reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge_fixture.h"
#include "common/env.h"
#include "recompiler/dispatch_miss.h"
#include "test_support.h"

namespace {

using armv4t::MissEntry;
using armv4t::MissRange;

// A file that cannot be opened gives an empty string instead of an error, so a report that was
// never written shows up as a failed comparison or search in the caller.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The miss registry, the identity texts and the self-heal services outlive a single test, so each
// test that inspects them starts here. Without this, misses recorded by an earlier test would
// change the counts and the FULLY_STATIC verdict of the next.
void reset() {
  armv4t::dispatch_miss_clear();
  armv4t::dispatch_miss_set_identity(nullptr, nullptr, nullptr);
  armv4t::dispatch_miss_set_self_heal(armv4t::SelfHealServices{});
}

// Ranges are half-open index pairs into the entry list, with a flag for runs long enough to be
// candidates. In the first case the gaps are 64, 128 and 320 bytes, so entries 0 to 2 join as {0,
// 3, true} and the last stands alone as {3, 4, false}. In the Thumb case the gaps are 64, 4 and
// 124, so only the change of mode can split the run.
TEST(DispatchMiss, GroupsTightSameModeRunsAsJumpTableCandidates) {
  struct Case {
    const char* name;
    std::vector<MissEntry> entries;
    std::vector<MissRange> ranges;
  };
  const Case cases[] = {
      {"three within 128 bytes, then a gap of 320",
       {{0x08001000, false, 1}, {0x08001040, false, 1}, {0x080010C0, false, 1}, {0x08001200, false, 1}},
       {{0, 3, true}, {3, 4, false}}},
      {"a Thumb miss splits the run",
       {{0x08001000, false, 1}, {0x08001040, false, 1}, {0x08001044, true, 1}, {0x080010C0, false, 1}},
       {{0, 2, false}, {2, 3, false}, {3, 4, false}}},
      {"gap of exactly 128 still joins", {{0x100, true, 1}, {0x180, true, 1}, {0x200, true, 1}}, {{0, 3, true}}},
      {"empty", {}, {}},
  };
  for (const Case& k : cases) {
    // 128 is the widest gap in bytes that still joins two neighbours, and 3 the number of misses a
    // run needs to become a candidate.
    const std::vector<MissRange> got = armv4t::dispatch_miss_group_ranges(k.entries, 128, 3);
    // Must stop the test on a mismatch, because the loop below indexes the expected ranges by the
    // size of the result.
    ASSERT_EQ(got.size(), k.ranges.size()) << k.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, k.ranges[i].first) << k.name;
      EXPECT_EQ(got[i].end, k.ranges[i].end) << k.name;
      EXPECT_EQ(got[i].candidate, k.ranges[i].candidate) << k.name;
    }
  }
}

// Compares the whole text, so field order, escaping and number format are all pinned: a new or
// moved field has to be changed here too.
TEST(DispatchMiss, CoverageJsonListsEachPcOnceWithItsCount) {
  reset();
  // The quote inside the title checks the escaping; it has to come out as \" for the JSON to stay
  // parseable.
  armv4t::dispatch_miss_set_identity("MORV\"ESSA", "KW7E", "ab12");
  // Five records of one PC collapse into a single entry with "bridged":5, so distinct_misses ends
  // at 2 although six misses are recorded.
  for (int i = 0; i < 5; ++i) armv4t::dispatch_miss_record(0x08001000, false);
  armv4t::dispatch_miss_record(0x08001041, true);  // bit 0 ignored
  // Interpreted instructions are a separate total: the 77 appears in interpreted_insns and leaves
  // the per-PC counts alone.
  armv4t::dispatch_miss_add_bridged(77);
  EXPECT_EQ(armv4t::dispatch_miss_coverage_json(),
            "{\"ok\":true,\"program\":\"MORV\\\"ESSA\",\"code\":\"KW7E\",\"sha1\":\"ab12\",\"coverage\":\"NOT_STATIC\","
            "\"enabled\":false,\"distinct_misses\":2,\"interpreted_insns\":77,\"healed_native\":0,\"native_calls\":0,"
            "\"inflight\":0,\"failed\":0,\"jump_table_candidate_regions\":0,\"misses\":["
            "{\"pc\":\"0x08001000\",\"mode\":\"arm\",\"bridged\":5,\"healed\":false,\"native_calls\":0,"
            "\"jump_table_candidate\":false},"
            "{\"pc\":\"0x08001040\",\"mode\":\"thumb\",\"bridged\":1,\"healed\":false,\"native_calls\":0,"
            "\"jump_table_candidate\":false}]}");
}

// With nothing recorded the summary line still goes to stdout, but no proposal file is created.
TEST(DispatchMiss, NothingMissedIsFullyStaticAndWritesNoProposal) {
  reset();
  test_support::ScratchDir dir("dispatch_miss_static");
  EXPECT_NE(armv4t::dispatch_miss_coverage_json().find("\"coverage\":\"FULLY_STATIC\""), std::string::npos);
  testing::internal::CaptureStdout();
  armv4t::dispatch_miss_write_proposal(dir.file("misses.toml.frag").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("misses.toml.frag")));
}

// Natively healed code counts against full static coverage even when this run recorded no miss.
// The proposal is built from misses, so there is still nothing to write.
TEST(DispatchMiss, CachedOverlaysAloneAreNotStaticButProposeNothing) {
  reset();
  armv4t::SelfHealServices heal{};
  // Supplies fixed totals through the out-parameters; the 2, 9, 0 and 1 must reappear in the
  // summary line below.
  heal.stats = [](uint64_t* healed, uint64_t* calls, uint64_t* inflight, uint64_t* failed) {
    *healed = 2, *calls = 9, *inflight = 0, *failed = 1;
  };
  armv4t::dispatch_miss_set_self_heal(heal);
  test_support::ScratchDir dir("dispatch_miss_cached");
  EXPECT_NE(armv4t::dispatch_miss_coverage_json().find("\"coverage\":\"NOT_STATIC\""), std::string::npos);
  testing::internal::CaptureStdout();
  armv4t::dispatch_miss_write_proposal(dir.file("misses.toml.frag").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "self_heal_coverage=NOT_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=2 native_calls=9 "
            "inflight=0 failed=1\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("misses.toml.frag")));
}

TEST(DispatchMiss, ProposalFragmentFlagsTheCandidateRun) {
  reset();
  armv4t::dispatch_miss_set_identity("TITLE\nline", "KW7E", "");
  for (uint32_t pc : {0x08001000u, 0x08001040u, 0x080010C0u}) armv4t::dispatch_miss_record(pc, false);
  // This PC lies 320 bytes past the last of the three above, so it stays out of their run.
  // Recorded twice, it reads x2, while dispatch_misses counts distinct PCs and stays at 4.
  armv4t::dispatch_miss_record(0x08001200, false);
  armv4t::dispatch_miss_record(0x08001200, false);
  test_support::ScratchDir dir("dispatch_miss_frag");
  const std::string path = dir.file("misses.toml.frag");
  testing::internal::CaptureStdout();
  armv4t::dispatch_miss_write_proposal(path.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("self_heal_coverage=NOT_STATIC dispatch_misses=4 "), std::string::npos);
  EXPECT_NE(out.find("  1 jump-table candidate region(s) flagged"), std::string::npos);
  EXPECT_NE(out.find("    bridged 0x08001200 (arm) x2\n"), std::string::npos);

  const std::string frag = slurp(path);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(frag.rfind("# vantrel_master_misses.toml.frag — AUTO-GENERATED proposal.\n", 0), 0u);
  // The title's line break cannot start a line of its own; an empty text reads "(unknown)".
  EXPECT_NE(frag.find("#\n# game:  TITLE?line\n# code:  KW7E\n# sha1:  (unknown)\n\n"), std::string::npos);
  EXPECT_NE(frag.find("# ── JUMP-TABLE CANDIDATE: 3 consecutive arm misses in [0x08001000, 0x080010C0] ──\n"),
            std::string::npos);
  EXPECT_NE(frag.find("[[extra_func]]\naddr = 0x08001040\nmode = \"arm\"\nnote = \"proposed from self-heal "
                      "miss-log; bridged x1; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])\"\n\n"),
            std::string::npos);
  EXPECT_NE(frag.find("[[extra_func]]\naddr = 0x08001200\nmode = \"arm\"\nnote = \"proposed from self-heal "
                      "miss-log; bridged x2\"\n\n"),
            std::string::npos);
  // A run of one miss gets no candidate heading.
  EXPECT_EQ(frag.find("CANDIDATE: 1 "), std::string::npos);

  // The write leaves no temporary file beside the proposal, neither when it succeeds nor
  // when the target cannot be replaced (a folder standing at its name).
  const std::string blocked = dir.file("blocked.frag");
  // A folder at the target's name makes the final replacement fail even though the parent folder
  // is writable.
  std::filesystem::create_directory(blocked);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  armv4t::dispatch_miss_write_proposal(blocked.c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not open " + blocked), std::string::npos);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before the exact comparison,
  // which would expose any leftover temporary file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"blocked.frag", "misses.toml.frag"}));
}

TEST(DispatchMiss, ReportFilesAndTheDiscardTarget) {
  reset();
  armv4t::dispatch_miss_record(0x08000000, true);
  test_support::ScratchDir dir("dispatch_miss_files");
  const std::string path = dir.file("coverage.json");
  ASSERT_TRUE(armv4t::dispatch_miss_write_coverage(path.c_str()));
  // The file holds the same JSON as the in-memory report, plus one closing newline.
  EXPECT_EQ(slurp(path), armv4t::dispatch_miss_coverage_json() + "\n");

  EXPECT_FALSE(armv4t::dispatch_miss_write_coverage(nullptr));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(armv4t::dispatch_miss_write_coverage(dir.file("no/such/folder/c.json").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("self_heal: could not open"), std::string::npos);

  // "NUL" and the null device write nothing and delete nothing.
  const auto cwd = std::filesystem::current_path();
  const std::filesystem::path work = dir.path / "work";
  std::filesystem::create_directories(work);
  // On a POSIX system "NUL" is an ordinary file name, so a real write would create it in the
  // current folder. Working in an empty folder makes such a file visible to the is_empty check.
  std::filesystem::current_path(work);
  EXPECT_TRUE(armv4t::dispatch_miss_write_coverage("NUL"));
  testing::internal::CaptureStdout();
  armv4t::dispatch_miss_write_proposal("NUL");
  armv4t::dispatch_miss_write_proposal("/dev/null");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(armv4t::dispatch_miss_write_coverage("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_empty(work));
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  std::filesystem::current_path(cwd);
  // Replacing the device by renaming a temporary file over it would leave a regular file here, and
  // deleting it would leave nothing; either fails this check.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(DispatchMiss, TraceDumpOnlyOnTheFirstMissOfTheNamedPc) {
  reset();
  test_support::ScopedEnv trace("VELMORA_TRACE_ON_DISPATCH_MISS", "0x08001000");
  struct Case {
    uint32_t pc;
    bool dumped;
  };
  // The order matters, since the registry is not cleared between cases: the third record repeats a
  // PC that is already known and therefore dumps nothing.
  const Case cases[] = {{0x08002000, false}, {0x08001000, true}, {0x08001000, false}};
  for (const Case& k : cases) {
    testing::internal::CaptureStderr();
    armv4t::dispatch_miss_record(k.pc, false);
    const bool dumped =
        testing::internal::GetCapturedStderr().find("runtime_trace: dispatch-miss trace for pc=") != std::string::npos;
    EXPECT_EQ(dumped, k.dumped) << std::hex << k.pc;
  }
  // The value 1 names no particular PC; the first miss at a new address then dumps as well.
  trace.set("1");
  testing::internal::CaptureStderr();
  armv4t::dispatch_miss_record(0x08003000, false);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("trace for pc=0x08003000"), std::string::npos);
}

TEST(DispatchMiss, MissPathRecordsThenBridges) {
  auto c = bridge_test::make_console();
  reset();
  c->arm(0x03000200, {0xE2800001, 0xE12FFF1E});  // add r0, r0, #1; bx lr
  // The bx lr returns to this address. Its bit 0 is clear, so the guest stays in ARM state and the
  // PC must end at exactly this value.
  velmora::g_cpu.R[14] = 0x08000040;
  velmora::runtime_dispatch(0x03000200);
  EXPECT_EQ(velmora::g_cpu.R[15], 0x08000040u);
  EXPECT_EQ(velmora::g_cpu.R[0], 1u);
  const std::vector<MissEntry> entries = armv4t::dispatch_miss_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].pc, 0x03000200u);
  EXPECT_EQ(entries[0].count, 1u);
  // The total counts instructions, not misses: the add and the bx make 2 for a single recorded
  // miss. It also shows that interpretation stopped at the return and did not run on from the
  // return address.
  EXPECT_EQ(armv4t::dispatch_miss_bridged_total(), 2u);
}

TEST(DispatchMiss, StrictStaticMakesAMissFatal) {
  // The threadsafe style runs the test again in a fresh child process instead of continuing from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs only in the child, so the strict setting never reaches this process. The
  // cache reset has to follow the environment change and precede the dispatch, so that a value
  // cached earlier cannot hide the setting.
  EXPECT_DEATH(
      {
        auto c = bridge_test::make_console();
        test_support::ScopedEnv strict("VELMORA_STRICT_STATIC", "1");
        common::env_cache_reset();
        velmora::runtime_dispatch(0x08000000);
      },
      "STRICT_STATIC dispatch miss for pc=0x08000000 \\(arm\\)");
}

}  // namespace
