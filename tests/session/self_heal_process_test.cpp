// Self-heal as the user meets it: velmora_run (no generated code) with the recompiler on,
// healing our guest programs into overlay libraries with tcc (one case with g++), at once and
// in the background, then starting again from the cache. Every run must end with the guest
// state of forced interpretation: the registers at the program's end loop, EWRAM and IWRAM.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "platform/program_lookup.h"
#include "session/session_process.h"
#include "test_support.h"

namespace {

using session_test::Env;
using session_test::RunResult;

constexpr const char* kIdle = "0x080000C0";  // the end loop of every guest program

struct Outcome {
  RunResult result;
  std::string ewram, iwram;
};

Outcome run(const std::string& program, const std::string& cache, Env env,
            const std::string& exe = session_test::velmora_run_path()) {
  test_support::ScratchDir dir("selfheal");
  const std::string rom = session_test::guest_image(program + ".gba");
  auto args = session_test::headless_args(rom, session_test::guest_image("test_bios.bin"), 600);
  args.insert(args.end(), {"--break", kIdle});
  env.push_back({"VELMORA_EWRAM_DUMP", dir.file("ewram.bin")});
  env.push_back({"VELMORA_IWRAM_DUMP", dir.file("iwram.bin")});
  env.push_back({"VELMORA_HEAL_CACHE", cache});
  Outcome o;
  o.result = session_test::run_velmora(dir.path.string(), args, env, exe);
  o.ewram = session_test::slurp(dir.file("ewram.bin"));
  o.iwram = session_test::slurp(dir.file("iwram.bin"));
  return o;
}

Outcome forced(const std::string& program) {
  test_support::ScratchDir cache("selfheal_unused");
  return run(program, cache.path.string(), {{"VELMORA_FORCE_INTERP", "1"}, {"VELMORA_SELFHEAL_RECOMPILE", "0"}});
}

// One number of the exit line "self_heal_coverage=... name=N ...".
uint64_t coverage(const RunResult& r, const std::string& name) {
  const std::regex pattern(" " + name + "=([0-9]+)");
  std::smatch m;
  const size_t at = r.out.find("self_heal_coverage=");
  if (at == std::string::npos) return ~uint64_t(0);
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  return std::regex_search(line, m, pattern) ? std::stoull(m[1].str()) : ~uint64_t(0);
}

int warm_loaded(const RunResult& r) {
  std::smatch m;
  static const std::regex pattern("self_heal_recompile=ENABLED backend=(tcc|gcc) cache=\"[^\"]*\" warm_loaded=([0-9]+)");
  return std::regex_search(r.out, m, pattern) ? std::stoi(m[2].str()) : -1;
}

void expect_same_guest(const Outcome& got, const Outcome& want) {
  ASSERT_EQ(got.result.exit_code, 0) << got.result.err;
  ASSERT_EQ(want.result.regs.size(), 17u) << want.result.out;
  EXPECT_EQ(got.result.regs, want.result.regs) << got.result.out;
  EXPECT_EQ(got.result.reg(15), 0x080000C0u) << "the run did not reach the end loop";
  ASSERT_EQ(got.ewram.size(), 262144u);
  EXPECT_TRUE(got.ewram == want.ewram) << "EWRAM differs";
  EXPECT_TRUE(got.iwram == want.iwram) << "IWRAM differs";
}

const Env kTcc = {{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_HEAL_BACKEND", "tcc"},
                  {"VELMORA_SELFHEAL_VERBOSE", "1"}};

Env with(Env env, std::initializer_list<std::pair<std::string, std::string>> more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

TEST(SelfHealProcess, HealedProgramsGiveTheInterpretersResultsAtOnceInTheBackgroundAndFromTheCache) {
  // timer_counter and dma_behaviour run their checks from code they copy to IWRAM: RAM heals.
  // empty_register_list returns 80,000 times by an empty-list load of sp.
  for (const char* program :
       {"call_return", "thumb_alu", "interworking", "swi_return", "timer_counter", "empty_register_list"}) {
    SCOPED_TRACE(program);
    const Outcome reference = forced(program);
    test_support::ScratchDir cache("selfheal_cache");

    const Outcome sync = run(program, cache.path.string(),
                             with(kTcc, {{"VELMORA_SYNC_OVERLAY_HEAL", "1"}, {"VELMORA_RAM_OVERLAY_HEAL", "1"}}));
    expect_same_guest(sync, reference);
    EXPECT_EQ(warm_loaded(sync.result), 0) << sync.result.out;
    EXPECT_NE(sync.result.err.find("-> native via tcc"), std::string::npos) << sync.result.err;
    EXPECT_EQ(sync.result.err.find("FAILED"), std::string::npos) << sync.result.err;
    EXPECT_GT(coverage(sync.result, "healed_native"), 0u) << sync.result.out;
    EXPECT_GT(coverage(sync.result, "native_calls"), 0u) << sync.result.out;
    EXPECT_EQ(coverage(sync.result, "interpreted_insns"), 0u) << sync.result.out;

    // The next start loads what the first one built, before the first dispatch.
    const Outcome warm = run(program, cache.path.string(), kTcc);
    expect_same_guest(warm, reference);
    EXPECT_GT(warm_loaded(warm.result), 0) << warm.result.out;
    EXPECT_GT(coverage(warm.result, "native_calls"), 0u) << warm.result.out;

    // In the background, from an empty cache: shutdown builds what is still queued.
    test_support::ScratchDir fresh("selfheal_cache");
    const Outcome async = run(program, fresh.path.string(), kTcc);
    expect_same_guest(async, reference);
    EXPECT_EQ(coverage(async.result, "inflight"), 0u) << async.result.out;
    EXPECT_EQ(coverage(async.result, "healed_native") + coverage(async.result, "failed"),
              coverage(async.result, "dispatch_misses"))
        << async.result.out;
  }
}

// A routine healed from IWRAM is checked against the bytes there before every call: when
// other code is copied over it, that code is healed anew and runs, never the stale one.
TEST(SelfHealProcess, CodeCopiedOverAHealedRamRoutineRunsAsCopied) {
  const Outcome reference = forced("iwram_swap");
  ASSERT_EQ(reference.result.reg(12), 0u) << "verdict of the forced run";
  test_support::ScratchDir cache("selfheal_cache");
  const Outcome healed = run("iwram_swap", cache.path.string(),
                             with(kTcc, {{"VELMORA_SYNC_OVERLAY_HEAL", "1"}, {"VELMORA_RAM_OVERLAY_HEAL", "1"}}));
  expect_same_guest(healed, reference);
  EXPECT_EQ(healed.result.reg(12), 0u) << "the check that failed";
  const std::regex line("self_heal: HEALED RAM 0x03000000 \\(arm\\) -> native via tcc \\(crc=([0-9A-F]{8})");
  std::vector<std::string> crcs;
  for (auto it = std::sregex_iterator(healed.result.err.begin(), healed.result.err.end(), line);
       it != std::sregex_iterator(); ++it)
    crcs.push_back((*it)[1].str());
  ASSERT_EQ(crcs.size(), 3u) << healed.result.err;  // A, B, then A again
  EXPECT_NE(crcs[0], crcs[1]);
  EXPECT_EQ(crcs[0], crcs[2]);

  // The next start loads the cartridge and BIOS functions, never the IWRAM ones.
  int rom_libraries = 0, ram_libraries = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(cache.path)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".so") continue;
    (name.rfind("03", 0) == 0 ? ram_libraries : rom_libraries) += 1;
  }
  EXPECT_EQ(ram_libraries, 2);
  const Outcome warm = run("iwram_swap", cache.path.string(), with(kTcc, {{"VELMORA_RAM_OVERLAY_HEAL", "1"}}));
  expect_same_guest(warm, reference);
  EXPECT_EQ(warm_loaded(warm.result), rom_libraries) << warm.result.out;
}

// Code in EWRAM and IWRAM written while it runs (code_in_ram): a healed routine that stores
// over an instruction ahead of itself goes on with the new instruction, as the interpreter
// does. The next start heals the work-RAM routines again and loads none of them.
TEST(SelfHealProcess, RamCodeRewrittenWhileItRunsGoesOnFromTheNewBytes) {
  const Outcome reference = forced("code_in_ram");
  ASSERT_EQ(reference.result.reg(12), 0u) << "verdict of the forced run";
  test_support::ScratchDir cache("selfheal_cache");
  const Env ram = with(kTcc, {{"VELMORA_RAM_OVERLAY_HEAL", "1"}});
  const Outcome healed = run("code_in_ram", cache.path.string(), with(ram, {{"VELMORA_SYNC_OVERLAY_HEAL", "1"}}));
  expect_same_guest(healed, reference);
  EXPECT_EQ(healed.result.reg(12), 0u) << "the check that failed";
  EXPECT_NE(healed.result.err.find("HEALED RAM 0x02010000 (arm)"), std::string::npos) << healed.result.err;
  EXPECT_NE(healed.result.err.find("HEALED RAM 0x03001000 (thumb)"), std::string::npos) << healed.result.err;

  int rom_libraries = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(cache.path)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".so" && name.rfind("02", 0) != 0 && name.rfind("03", 0) != 0) ++rom_libraries;
  }
  const Outcome warm = run("code_in_ram", cache.path.string(), ram);
  expect_same_guest(warm, reference);
  EXPECT_EQ(warm_loaded(warm.result), rom_libraries) << warm.result.out;
  EXPECT_NE(warm.result.err.find("HEALED RAM 0x02010000 (arm)"), std::string::npos) << "healed again, not loaded";
}

// Each function is tried once per warm load, in the gcc folder first: with a good gcc copy
// and an altered tcc copy of every function, all of them load.
TEST(SelfHealProcess, TheWarmLoadTakesTheGccCopyBeforeTheTccCopy) {
  const Outcome reference = forced("call_return");
  test_support::ScratchDir tcc_cache("selfheal_cache"), gcc_cache("selfheal_cache");
  const Outcome tcc = run("call_return", tcc_cache.path.string(), with(kTcc, {{"VELMORA_SYNC_OVERLAY_HEAL", "1"}}));
  expect_same_guest(tcc, reference);
  const Outcome gcc = run("call_return", gcc_cache.path.string(),
                          {{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_HEAL_BACKEND", "gcc"},
                           {"VELMORA_SYNC_OVERLAY_HEAL", "1"}});
  expect_same_guest(gcc, reference);
  // Both folders in one cache; every tcc library altered after its digest was recorded.
  namespace fs = std::filesystem;
  fs::path rom_folder;
  for (const auto& e : fs::directory_iterator(tcc_cache.path)) rom_folder = e.path();
  ASSERT_FALSE(rom_folder.empty());
  fs::rename(gcc_cache.path / rom_folder.filename() / "gcc", rom_folder / "gcc");
  int altered = 0;
  for (const auto& e : fs::recursive_directory_iterator(rom_folder / "tcc")) {
    if (e.path().extension() != ".so") continue;
    std::ofstream(e.path(), std::ios::app | std::ios::binary) << "altered";
    ++altered;
  }
  ASSERT_GT(altered, 0);
  const Outcome both = run("call_return", tcc_cache.path.string(), kTcc);
  expect_same_guest(both, reference);
  EXPECT_EQ(warm_loaded(both.result), altered) << both.result.out;

  // Without the gcc copies every altered library is refused, each in a line of its own and
  // counted in the start-up line; the run heals them again.
  fs::remove_all(rom_folder / "gcc");
  for (const auto& e : fs::recursive_directory_iterator(rom_folder / "tcc")) {
    if (e.path().extension() != ".so") continue;
    std::ofstream(e.path(), std::ios::app | std::ios::binary) << "altered";
  }
  const Outcome refused = run("call_return", tcc_cache.path.string(), kTcc);
  expect_same_guest(refused, reference);
  EXPECT_EQ(warm_loaded(refused.result), 0) << refused.result.out;
  EXPECT_NE(refused.result.out.find("warm_refused=" + std::to_string(altered)), std::string::npos)
      << refused.result.out;
  EXPECT_EQ(session_test::count_lines_with(refused.result.err, "self_heal: warm load refused 0x"), size_t(altered))
      << refused.result.err;
}

TEST(SelfHealProcess, GxxBuildsTheOverlaysToo) {
  const Outcome reference = forced("call_return");
  test_support::ScratchDir cache("selfheal_cache");
  const Outcome gxx = run("call_return", cache.path.string(),
                          {{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_HEAL_BACKEND", "gcc"},
                           {"VELMORA_SYNC_OVERLAY_HEAL", "1"}, {"VELMORA_SELFHEAL_VERBOSE", "1"}});
  expect_same_guest(gxx, reference);
  EXPECT_NE(gxx.result.out.find("/gcc/linux-x64/abi5-ram3\""), std::string::npos) << gxx.result.out;
  EXPECT_NE(gxx.result.err.find("-> native via gcc"), std::string::npos) << gxx.result.err;
  EXPECT_GT(coverage(gxx.result, "native_calls"), 0u) << gxx.result.out;
}

TEST(SelfHealProcess, AFailingCompilerReportsEachFunctionOnceAndTheInterpreterCarriesOn) {
  const Outcome reference = forced("call_return");
  for (const char* sync : {"1", "0"}) {
    SCOPED_TRACE(std::string("sync=") + sync);
    test_support::ScratchDir cache("selfheal_cache");
    const Outcome failing = run("call_return", cache.path.string(),
                                with(kTcc, {{"VELMORA_HEAL_TCC", "/bin/false"}, {"VELMORA_SYNC_OVERLAY_HEAL", sync}}));
    expect_same_guest(failing, reference);
    const std::regex line("self_heal: (sync )?compile FAILED for (0x[0-9A-F]{8}) \\((arm|thumb)\\): tcc exit 1 compiling ");
    std::multiset<std::string> keys;
    for (auto it = std::sregex_iterator(failing.result.err.begin(), failing.result.err.end(), line);
         it != std::sregex_iterator(); ++it)
      keys.insert((*it)[2].str() + (*it)[3].str());
    EXPECT_FALSE(keys.empty()) << failing.result.err;
    for (const std::string& key : keys) EXPECT_EQ(keys.count(key), 1u) << key;
    EXPECT_EQ(coverage(failing.result, "healed_native"), 0u);
    EXPECT_EQ(coverage(failing.result, "failed"), keys.size());
  }
}

// Every failed heal says why in one line with its PC and mode, whatever the cause: a PC with
// no code image to heal from (code in IWRAM with RAM heals off), a compiler that exits with an
// error (the line names the source and the log, which are kept), a library the loader refuses.
TEST(SelfHealProcess, EveryFailedHealSaysWhyInALineOfItsOwn) {
  test_support::ScratchDir tools("selfheal_tools");
  // A compiler that writes something that is not a library and says it succeeded.
  const std::string junk = tools.file("junk_cc.sh");
  {
    std::ofstream script(junk);
    script << "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && echo junk > \"$2\"; shift; done\nexit 0\n";
  }
  std::filesystem::permissions(junk, std::filesystem::perms::owner_all);
  const std::string tail = " - staying on the interpreter bridge this session\\.";
  struct Row {
    const char* cause;
    const char* program;
    Env env;
    std::string line;  // a regular expression for one of the lines
    int log_group;     // the group of `line` that names the compiler's log, or 0
  };
  const Row rows[] = {
      {"no code image", "code_in_ram", with(kTcc, {{"VELMORA_SYNC_OVERLAY_HEAL", "1"}}),
       "self_heal: heal FAILED for 0x03001000 \\(arm\\): code in IWRAM is healed only with "
       "VELMORA_RAM_OVERLAY_HEAL=1" + tail, 0},
      {"compiler exit", "call_return", with(kTcc, {{"VELMORA_HEAL_TCC", "/bin/false"}, {"VELMORA_SYNC_OVERLAY_HEAL", "1"}}),
       "self_heal: sync compile FAILED for 0x[0-9A-F]{8} \\((arm|thumb)\\): tcc exit 1 compiling (\\S+\\.c) "
       "\xE2\x80\x94 see (\\S+\\.log)" + tail, 3},
      {"loader refused", "call_return", with(kTcc, {{"VELMORA_HEAL_TCC", junk}}),
       "self_heal: compile FAILED for 0x[0-9A-F]{8} \\((arm|thumb)\\): dlopen\\(\\S+\\.so\\) failed: .+" + tail, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cause);
    const Outcome reference = forced(row.program);
    test_support::ScratchDir cache("selfheal_cache");
    const Outcome failing = run(row.program, cache.path.string(), row.env);
    expect_same_guest(failing, reference);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(failing.result.err, m, std::regex(row.line))) << failing.result.err;
    if (row.log_group) {
      EXPECT_TRUE(std::filesystem::exists(m[row.log_group].str())) << "the log named: " << m[row.log_group].str();
    }
    // One line for each failed heal (VELMORA_SELFHEAL_VERBOSE is on: none is left out).
    size_t lines = 0;
    for (const char* what : {"heal", "sync compile", "compile"})
      lines += session_test::count_lines_with(failing.result.err, std::string("self_heal: ") + what + " FAILED for 0x");
    EXPECT_EQ(lines, coverage(failing.result, "failed")) << failing.result.err;
    EXPECT_GT(coverage(failing.result, "failed"), 0u) << failing.result.out;
  }
}

// Without VELMORA_SELFHEAL_VERBOSE the failed-heal lines are capped as noisy warnings are:
// only the failures whose count is a power of two print, and the second says so.
TEST(SelfHealProcess, FailedHealLinesPrintAtPowerOfTwoCountsWithoutVerbose) {
  const Outcome reference = forced("code_in_ram");
  test_support::ScratchDir cache("selfheal_cache");
  const Outcome quiet = run("code_in_ram", cache.path.string(),
                            {{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_HEAL_BACKEND", "tcc"},
                             {"VELMORA_SYNC_OVERLAY_HEAL", "1"}});
  expect_same_guest(quiet, reference);
  ASSERT_EQ(coverage(quiet.result, "failed"), 3u) << quiet.result.out;
  EXPECT_EQ(session_test::count_lines_with(quiet.result.err, "self_heal: heal FAILED for 0x"), 2u) << quiet.result.err;
  EXPECT_NE(quiet.result.err.find("(failed heal 2: without VELMORA_SELFHEAL_VERBOSE=1 only power-of-two counts are "
                                  "printed)\n"),
            std::string::npos)
      << quiet.result.err;
}

TEST(SelfHealProcess, SwitchedOffItSaysSoInOneLineAndBuildsNothing) {
  const Outcome reference = forced("call_return");
  struct Case {
    Env env;
    const char* line;
  };
  const Case cases[] = {
      {{{"VELMORA_SELFHEAL_RECOMPILE", "false"}},
       "self_heal_recompile=DISABLED (VELMORA_SELFHEAL_RECOMPILE=0 - pure Stage-1 interpreter bridge this session)\n"},
      {{{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_HEAL_BACKEND", "tcc"}, {"VELMORA_HEAL_TCC", "no-such-tcc-here"}},
       "self_heal_recompile=DISABLED (no tcc compiler found: install tcc or set VELMORA_HEAL_TCC or VELMORA_HEAL_CXX - "
       "pure Stage-1 interpreter bridge this session)\n"},
      {{{"VELMORA_SELFHEAL_RECOMPILE", "1"}, {"VELMORA_HEAL_BACKEND", "tcc"}, {"VELMORA_HEAL_TCC", "/no/such/tcc"}},
       "self_heal_recompile=DISABLED (no tcc compiler found: install tcc or set VELMORA_HEAL_TCC or VELMORA_HEAL_CXX - "
       "pure Stage-1 interpreter bridge this session)\n"},
  };
  for (const Case& c : cases) {
    test_support::ScratchDir cache("selfheal_cache");
    const Outcome off = run("call_return", cache.path.string(), c.env);
    expect_same_guest(off, reference);
    EXPECT_NE(off.result.out.find(c.line), std::string::npos) << off.result.out;
    EXPECT_EQ(off.result.out.find("self_heal_recompile=ENABLED"), std::string::npos);
    EXPECT_EQ(coverage(off.result, "healed_native"), 0u);
  }
}

// Left automatic, the compiler is the program's own tcc (overlay_toolchain/tcc/tcc beside it,
// which the build places), else a gcc-style compiler on PATH, else tcc from PATH. The driver
// also runs as a copy in a folder of its own, with and without that file.
TEST(SelfHealProcess, LeftAutomaticItTakesTheToolchainsTccElseACompilerOnPath) {
  namespace fs = std::filesystem;
  const std::string tcc = platform::find_program("tcc");
  if (tcc.empty()) GTEST_SKIP() << "no tcc installed";
  EXPECT_TRUE(fs::exists(std::string(VELMORA_BUILD_DIR) + "/bin/overlay_toolchain/tcc/tcc"))
      << "the build places the toolchain's tcc beside the programs";
  const Outcome reference = forced("call_return");
  test_support::ScratchDir moved("selfheal_moved"), tcc_only("selfheal_path");
  const std::string moved_exe = moved.file("velmora_run");
  fs::copy_file(session_test::velmora_run_path(), moved_exe);
  fs::create_symlink(tcc, tcc_only.file("tcc"));
  const fs::path toolchain = moved.path / "overlay_toolchain" / "tcc";
  struct Case {
    const char* name;
    std::string exe;
    bool toolchain;    // overlay_toolchain/tcc/tcc beside the moved driver
    std::string path;  // PATH, or empty to keep the test's
    const char* backend;
  };
  const Case cases[] = {
      {"as built", session_test::velmora_run_path(), false, "", "tcc"},
      {"moved without its toolchain", moved_exe, false, "", "gcc"},
      {"moved with the toolchain's tcc", moved_exe, true, "", "tcc"},
      {"moved, PATH with tcc alone", moved_exe, false, tcc_only.path.string(), "tcc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(moved.path / "overlay_toolchain");
    if (c.toolchain) {
      fs::create_directories(toolchain);
      fs::create_symlink(tcc, toolchain / "tcc");
    }
    Env env = {{"VELMORA_SELFHEAL_RECOMPILE", "1"},      {"VELMORA_HEAL_BACKEND", session_test::kUnsetValue},
               {"VELMORA_HEAL_TCC", session_test::kUnsetValue}, {"VELMORA_HEAL_CXX", session_test::kUnsetValue},
               {"VELMORA_SELFHEAL_VERBOSE", "1"}};
    if (!c.path.empty()) env.push_back({"PATH", c.path});
    test_support::ScratchDir cache("selfheal_cache");
    const Outcome got = run("call_return", cache.path.string(), env, c.exe);
    expect_same_guest(got, reference);
    EXPECT_NE(got.result.out.find(std::string("self_heal_recompile=ENABLED backend=") + c.backend + " "),
              std::string::npos)
        << got.result.out;
    EXPECT_NE(got.result.err.find(std::string("-> native via ") + c.backend + " "), std::string::npos)
        << got.result.err;
  }
}

}  // namespace
