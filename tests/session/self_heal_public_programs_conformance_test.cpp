// Self-heal on the public test programs, with empty dispatch tables: velmora_run heals every
// function it meets with tcc, at once (VELMORA_SYNC_OVERLAY_HEAL) and in the background, and
// a second start loads them from the cache. Each run must end where forced interpretation
// ends: the same registers at the program's end loop, the same verdict, the same EWRAM and
// IWRAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <regex>

#include "session/session_process.h"
#include "test_support.h"

namespace {

using session_test::Env;
using session_test::RunResult;

struct Program {
  const char* name;  // gtest name
  const char* file;  // under the test programs folder
  uint32_t idle;     // the end loop (see the folder's README)
  int frames;
  int result_register;  // -1: the verdict is the failure record in EWRAM
  uint32_t expected;    // the verdict forced interpretation gives (see run_game_conformance_test)
};

const Program kPrograms[] = {
    {"Arm", "gba-tests/arm.gba", 0x08001EC4, 600, 12, 0},
    {"Thumb", "gba-tests/thumb.gba", 0x08000AAC, 600, 7, 0},
    // Test 5 is a simplification of the design: VRAM 0x18000-0x1FFFF does not mirror.
    {"Memory", "gba-tests/memory.gba", 0x080004C8, 600, 12, 5},
    {"Flash128", "gba-tests/save/flash128.gba", 0x08000C4C, 600, 12, 0},
    {"ThumbDataProcessing", "fuzzarm/THUMB_DataProcessing.gba", 0x080000F0, 3000, -1, 0},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.file; }

struct Outcome {
  RunResult result;
  std::string ewram, iwram;
};

Outcome run(const Program& p, const std::string& roms, const std::string& cache, Env env) {
  test_support::ScratchDir dir("selfheal_public");
  auto args = session_test::headless_args(roms + "/" + p.file, roms + "/free-bios/bios.bin", p.frames);
  char idle[16];
  std::snprintf(idle, sizeof idle, "0x%08X", p.idle);
  args.insert(args.end(), {"--break", idle, "--save", dir.file("run.sav")});
  env.push_back({"VELMORA_EWRAM_DUMP", dir.file("ewram.bin")});
  env.push_back({"VELMORA_IWRAM_DUMP", dir.file("iwram.bin")});
  env.push_back({"VELMORA_HEAL_CACHE", cache});
  Outcome o;
  o.result = session_test::run_velmora(dir.path.string(), args, env);
  o.ewram = session_test::slurp(dir.file("ewram.bin"));
  o.iwram = session_test::slurp(dir.file("iwram.bin"));
  return o;
}

// The program's own verdict: its result register, or its failure record's tag.
void expect_verdict(const Program& p, const Outcome& o) {
  ASSERT_EQ(o.result.reg(15), p.idle) << "the program did not reach its end loop\n" << o.result.out;
  if (p.result_register >= 0) {
    EXPECT_EQ(o.result.reg(p.result_register), p.expected) << "first failing test";
    return;
  }
  ASSERT_GE(o.ewram.size(), 4u);
  const std::string tag = o.ewram.substr(0, 4);
  EXPECT_NE(tag, "AAAA") << o.ewram.c_str();
  EXPECT_NE(tag, "TTTT") << o.ewram.c_str();
}

void expect_same_guest(const Outcome& got, const Outcome& want) {
  ASSERT_EQ(got.result.exit_code, 0) << got.result.err;
  EXPECT_EQ(got.result.regs, want.result.regs) << got.result.out;
  ASSERT_EQ(got.ewram.size(), 262144u);
  EXPECT_TRUE(got.ewram == want.ewram) << "EWRAM differs";
  EXPECT_TRUE(got.iwram == want.iwram) << "IWRAM differs";
}

// One number of the exit line "self_heal_coverage=... name=N ...", or -1.
long long coverage(const RunResult& r, const std::string& name) {
  const size_t at = r.out.find("self_heal_coverage=");
  if (at == std::string::npos) return -1;
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  std::smatch m;
  return std::regex_search(line, m, std::regex(" " + name + "=([0-9]+)")) ? std::stoll(m[1].str()) : -1;
}

int warm_loaded(const RunResult& r) {
  static const std::regex pattern("self_heal_recompile=ENABLED backend=tcc cache=\"[^\"]*\" warm_loaded=([0-9]+)");
  std::smatch m;
  return std::regex_search(r.out, m, pattern) ? std::stoi(m[1].str()) : -1;
}

class SelfHealPublicPrograms : public ::testing::TestWithParam<Program> {};

TEST_P(SelfHealPublicPrograms, HealedRunsEndWithTheInterpretersResults) {
  VELMORA_REQUIRE_TESTROMS(roms);
  const Program& p = GetParam();
  test_support::ScratchDir unused("selfheal_public_cache");
  const Outcome reference =
      run(p, roms, unused.path.string(), {{"VELMORA_FORCE_INTERP", "1"}, {"VELMORA_SELFHEAL_RECOMPILE", "0"}});
  ASSERT_EQ(reference.result.exit_code, 0) << reference.result.err;
  ASSERT_EQ(reference.result.regs.size(), 17u) << reference.result.out;
  expect_verdict(p, reference);

  const Env heal = {{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_HEAL_BACKEND", "tcc"}};
  Env sync = heal;
  sync.push_back({"VELMORA_SYNC_OVERLAY_HEAL", "1"});
  test_support::ScratchDir cache("selfheal_public_cache");
  {
    SCOPED_TRACE("synchronous, empty cache");
    const Outcome o = run(p, roms, cache.path.string(), sync);
    expect_same_guest(o, reference);
    expect_verdict(p, o);
    EXPECT_EQ(warm_loaded(o.result), 0) << o.result.out;
    EXPECT_GT(coverage(o.result, "healed_native"), 0) << o.result.out;
    EXPECT_EQ(coverage(o.result, "failed"), 0) << o.result.err;
    EXPECT_EQ(coverage(o.result, "interpreted_insns"), 0) << "every miss healed before it ran";
  }
  {
    SCOPED_TRACE("second start, from the cache");
    const Outcome o = run(p, roms, cache.path.string(), heal);
    expect_same_guest(o, reference);
    expect_verdict(p, o);
    EXPECT_GT(warm_loaded(o.result), 0) << o.result.out;
    EXPECT_GT(coverage(o.result, "native_calls"), 0) << o.result.out;
  }
  {
    SCOPED_TRACE("in the background, empty cache");
    test_support::ScratchDir fresh("selfheal_public_cache");
    const Outcome o = run(p, roms, fresh.path.string(), heal);
    expect_same_guest(o, reference);
    expect_verdict(p, o);
    EXPECT_EQ(coverage(o.result, "inflight"), 0) << o.result.out;
    EXPECT_EQ(coverage(o.result, "healed_native") + coverage(o.result, "failed"),
              coverage(o.result, "dispatch_misses"))
        << o.result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Session, SelfHealPublicPrograms, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
