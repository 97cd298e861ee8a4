// Overlay builds against a real guest image (call_return.gba): the source text, the cache
// names, compiling with tcc and g++, cache hits, failures, and the cache's trust rules (only
// libraries recorded in the manifest with their digest are ever opened).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "common/digest.h"
#include "platform/child_process.h"
#include "recompiler/overlay_build.h"
#include "recompiler/overlay_cache.h"
#include "recompiler/overlay_callbacks.h"
#include "recompiler/overlay_compiler.h"
#include "recompiler/overlay_source.h"
#include "support/scoped_env.h"
#include "test_support.h"

namespace {

using namespace armv4t;
namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr uint32_t kRom = 0x08000000u;
constexpr uint32_t kArmEntry = 0x080000F0u;    // start: ARM, ends in a BX to Thumb
constexpr uint32_t kThumbEntry = 0x08000104u;  // thumb_part
constexpr uint32_t kLeaf = 0x0800014Cu;        // leaf: ARM

struct OverlayBuild : ::testing::Test {
  test_support::ScratchDir dir{"overlay"};
  std::vector<uint8_t> rom = test_support::read_binary(std::string(VELMORA_BUILD_DIR) + "/tests/guest/call_return.gba");
  std::string folder;
  test_support::ScopedEnv tcc{"VELMORA_HEAL_TCC", nullptr};
  test_support::ScopedEnv cxx{"VELMORA_HEAL_CXX", nullptr};

  void SetUp() override {
    ASSERT_FALSE(rom.empty());
    folder = overlay_cache_folder(dir.file("cache"), 1);
    std::string why;
    ASSERT_TRUE(overlay_cache_prepare(dir.path.string(), folder, &why)) << why;
    overlay_callbacks_fill(g_overlay_callbacks);
  }

  HealRequest request(uint32_t pc, bool thumb, const std::vector<uint8_t>* image = nullptr) const {
    HealRequest r;
    r.pc = pc;
    r.thumb = thumb ? 1 : 0;
    r.image = image ? image->data() : rom.data();
    r.length = image ? image->size() : rom.size();
    r.base = kRom;
    return r;
  }
  bool build(const HealRequest& r, bool compile, std::string* error, OverlayBuildResult* out = nullptr,
             int backend = 1, const std::string& in = {}) {
    OverlayBuildResult result;
    return self_heal_build_overlay(r, in.empty() ? folder : in, &g_overlay_callbacks, compile, backend,
                                   out ? out : &result, error);
  }
  std::set<std::string> files(const std::string& in = {}) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(in.empty() ? folder : in)) names.insert(e.path().filename().string());
    return names;
  }
};

TEST(OverlayCacheNames, TheWarmLoadFilterTakesExactlyTheCacheShape) {
  struct Case {
    const char* name;
    bool match;
    uint32_t pc;
    bool thumb;
  };
  const Case cases[] = {
      {"08001234_0A1B2C3D_t.so", true, 0x08001234, true},
      {"00000020_9E93F76F_a.so", true, 0x20, false},
      {"0800abcd_0A1B2C3D_a.so", true, 0x0800ABCD, false},
      {"08001234_0A1B2C3D_t.SO", false, 0, false},
      {"08001234_0A1B2C3D_t.dll", false, 0, false},
      {"08001234_0A1B2C3D_x.so", false, 0, false},
      {"08001234-0A1B2C3D_t.so", false, 0, false},
      {"8001234_0A1B2C3D_t.so", false, 0, false},     // 21 characters
      {"080012345_0A1B2C3D_t.so", false, 0, false},   // 23 characters
      {"08001234_0A1B2C3D_t.so.tmp", false, 0, false},
      {"08001234_0A1B2C3D_t.c", false, 0, false},
  };
  for (const Case& c : cases) {
    uint32_t pc = 0;
    bool thumb = false;
    EXPECT_EQ(overlay_cache_file_name_matches(c.name, &pc, &thumb), c.match) << c.name;
    if (!c.match) continue;
    EXPECT_EQ(pc, c.pc) << c.name;
    EXPECT_EQ(thumb, c.thumb) << c.name;
  }
  EXPECT_EQ(overlay_cache_name(0x08000105, 0xDEADBEEF, true), "08000104_DEADBEEF_t");
  EXPECT_EQ(overlay_cache_folder("root", 0), "root/gcc/linux-x64/abi5-ram3");
}

// The whole overlay text of a known Thumb function, MOVS R0,#5 then BX LR. The same eight
// bytes read as ARM are LDRBMI R2,[R0,-R5]! then BX LR: another text of the same PC.
const uint8_t kTwoModeImage[] = {0x05, 0x20, 0x70, 0x47, 0x1E, 0xFF, 0x2F, 0xE1};
const char kThumbOverlayGolden[] = R"(// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.
// function 0x08000000 mode=thumb end=0x08000004
#include "overlay_runtime_arm.h"

#ifdef _WIN32
#define OVL_DLLEXPORT __declspec(dllexport)
#else
#define OVL_DLLEXPORT __attribute__((visibility("default")))
#endif
#ifdef __cplusplus
#define OVL_EXPORT extern "C" OVL_DLLEXPORT
#else
#define OVL_EXPORT OVL_DLLEXPORT
#endif

const GbaOverlayCallbacks* g_ovl = 0;
OVL_EXPORT uint32_t overlay_abi(void) { return 5u; }
OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }

OVL_EXPORT void func_08000000(void) {
    if (gba_mod_function_entry(0x08000000u, 1u, &g_cpu)) return;
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);
    /* 08000000  08000000 T movs r0,#0x5 */
    g_cpu.R[15] = 0x08000000u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000000 = 1u;
    _cyc_08000000 = 1u;
    uint32_t _r_08000000;
    _r_08000000 = 0x00000005u;
    arm_set_nzc_logic(_r_08000000, cpsr_c());
    g_cpu.R[0] = _r_08000000;
    g_cpu.R[15] = 0x08000002u;
    runtime_tick(_cyc_08000000);
    /* 08000002  08000002 T bx r14 */
    g_cpu.R[15] = 0x08000002u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000002 = 1u;
    _cyc_08000002 = 3u;
    uint32_t _bxt_08000002 = g_cpu.R[14];
    if (!(_bxt_08000002 & 1u)) _bxt_08000002 &= ~3u;
    g_cpu.R[15] = _bxt_08000002 & ~1u;
    if (_bxt_08000002 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;
    runtime_tick(_cyc_08000002);
    if (runtime_call_should_return(g_cpu.R[15])) return;
    VELMORA_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000002);
    g_cpu.R[15] = 0x08000004u;
    runtime_tick(_cyc_08000002);
    /* fall-through to 0x08000004 */
    g_cpu.R[15] = 0x08000004u;
    runtime_dispatch(0x08000004u);
    return;
}
)";

TEST_F(OverlayBuild, AThumbFunctionsTextIsTheRecordedOneAndBothCompilersBuildIt) {
  uint32_t end = 0;
  const std::string thumb =
      self_heal_emit_overlay_source(kRom, true, kTwoModeImage, sizeof kTwoModeImage, kRom, &end);
  EXPECT_EQ(thumb, kThumbOverlayGolden);
  EXPECT_EQ(end, kRom + 4);
  uint32_t arm_end = 0;
  const std::string arm =
      self_heal_emit_overlay_source(kRom, false, kTwoModeImage, sizeof kTwoModeImage, kRom, &arm_end);
  ASSERT_FALSE(arm.empty());
  EXPECT_EQ(arm_end, kRom + 8);
  EXPECT_NE(arm, thumb);
  EXPECT_NE(arm.find("A ldrbmi r2,[r0,-r5]!"), std::string::npos) << arm;

  const std::string source = dir.file("golden.c");
  std::ofstream(source) << thumb;
  for (int backend : {1, 0}) {
    const std::string name = self_heal_backend_name(backend);
    const std::string compiler = self_heal_compiler(backend);
    if (compiler.empty()) {
      ADD_FAILURE() << name << " is not installed";
      continue;
    }
    const std::string out = dir.file("golden-" + name + ".so");
    const std::string log = dir.file("golden-" + name + ".log");
    EXPECT_EQ(self_heal_run_compiler(self_heal_compiler_args(backend, compiler, out, source), log, nullptr), 0)
        << test_support::read_text(log);
    EXPECT_TRUE(fs::exists(out)) << name;
  }
}

TEST_F(OverlayBuild, SourceExportsTheAbiAndTheFunctionAndCompilesWithTccAndGxx) {
  uint32_t end = 0;
  const std::string thumb = self_heal_emit_overlay_source(kThumbEntry, true, rom.data(), rom.size(), kRom, &end);
  ASSERT_FALSE(thumb.empty());
  EXPECT_GT(end, kThumbEntry);
  for (const char* expected : {"#include \"overlay_runtime_arm.h\"", "overlay_abi(void) { return 5u; }",
                               "overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }",
                               "OVL_EXPORT void func_08000104(void) {", "mode=thumb"})
    EXPECT_NE(thumb.find(expected), std::string::npos) << expected << "\n" << thumb;
  const std::string arm = self_heal_emit_overlay_source(kThumbEntry, false, rom.data(), rom.size(), kRom, nullptr);
  EXPECT_NE(arm, thumb);  // the ARM reading of the same bytes is another function, or none

  const std::string source = dir.file("thumb.c");
  std::ofstream(source) << thumb;
  for (int backend : {1, 0}) {
    const std::string compiler = self_heal_compiler(backend);
    if (compiler.empty()) {
      ADD_FAILURE() << self_heal_backend_name(backend) << " is not installed";
      continue;
    }
    const std::string out = dir.file(std::string(self_heal_backend_name(backend)) + ".so");
    const std::string log = dir.file(std::string(self_heal_backend_name(backend)) + ".log");
    EXPECT_EQ(self_heal_run_compiler(self_heal_compiler_args(backend, compiler, out, source), log, nullptr), 0)
        << test_support::read_binary(log).size();
    EXPECT_TRUE(fs::exists(out)) << self_heal_backend_name(backend);
  }
}

TEST_F(OverlayBuild, BuildsOnceThenLoadsFromTheCacheWithoutCompiling) {
  std::string error;
  OverlayBuildResult first;
  ASSERT_TRUE(build(request(kArmEntry, false), true, &error, &first)) << error;
  EXPECT_EQ(first.pc, kArmEntry);
  EXPECT_GT(first.end, kArmEntry);
  EXPECT_NE(first.function, nullptr);
  const std::string stem = overlay_cache_name(kArmEntry, first.crc, false);
  const auto after_build = files();
  EXPECT_EQ(after_build, (std::set<std::string>{stem + ".c", stem + ".log", stem + ".so", kOverlayManifestName,
                                                 kOverlayManifestLock}));
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/" + stem + ".c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "cache files are private";

  // A compiler that always fails proves the second build compiles nothing.
  tcc.set(std::string("/bin/false"));
  OverlayBuildResult again;
  EXPECT_TRUE(build(request(kArmEntry, false), true, &error, &again)) << error;
  EXPECT_EQ(again.crc, first.crc);
  EXPECT_TRUE(build(request(kArmEntry, false), false, &error)) << error;  // load-only finds it too
  EXPECT_EQ(files(), after_build);

  // Load-only without a library writes nothing.
  EXPECT_FALSE(build(request(kLeaf, false), false, &error));
  EXPECT_EQ(error, "no cached DLL (load-only)");
  EXPECT_EQ(files(), after_build);
}

TEST_F(OverlayBuild, AFailingCompilerLeavesSourceAndLogAndItsExitText) {
  tcc.set(std::string("/bin/false"));
  std::string error;
  ASSERT_FALSE(build(request(kLeaf, false), true, &error));
  uint32_t end = 0;
  self_heal_emit_overlay_source(kLeaf, false, rom.data(), rom.size(), kRom, &end);
  const std::string stem =
      overlay_cache_name(kLeaf, common::crc32(rom.data() + (kLeaf - kRom), end - kLeaf), false);
  EXPECT_EQ(error, "tcc exit 1 compiling " + folder + "/" + stem + ".c \xE2\x80\x94 see " + folder + "/" + stem + ".log");
  const auto names = files();
  EXPECT_TRUE(names.count(stem + ".c"));
  EXPECT_TRUE(names.count(stem + ".log"));
  for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  EXPECT_FALSE(names.count(stem + ".so"));

  tcc.set(dir.file("no-such-compiler"));
  ASSERT_FALSE(build(request(kLeaf, false), true, &error));
  EXPECT_NE(error.find("tcc exit -1 compiling"), std::string::npos) << error;
}

TEST_F(OverlayBuild, CacheNameFollowsTheFunctionsBytesOnlyAndBadRequestsWriteNothing) {
  std::string error;
  OverlayBuildResult base_result, inside, outside;
  ASSERT_TRUE(build(request(kLeaf, false), true, &error, &base_result)) << error;
  std::vector<uint8_t> changed = rom;
  changed[kLeaf - kRom + 4 * 0 + 0] ^= 0x01;  // the first instruction's low byte: another register
  ASSERT_TRUE(build(request(kLeaf, false, &changed), true, &error, &inside)) << error;
  EXPECT_NE(inside.crc, base_result.crc);
  std::vector<uint8_t> elsewhere = rom;
  elsewhere[base_result.end - kRom + 0x10] ^= 0xFF;
  ASSERT_TRUE(build(request(kLeaf, false, &elsewhere), true, &error, &outside)) << error;
  EXPECT_EQ(outside.crc, base_result.crc);

  const auto before = files();
  HealRequest outside_image = request(kRom + uint32_t(rom.size()), false);
  EXPECT_FALSE(build(outside_image, true, &error));
  EXPECT_EQ(error, "overlay PC is outside the supplied code image");
  HealRequest empty = request(kLeaf, false);
  empty.image = nullptr;
  EXPECT_FALSE(build(empty, true, &error));
  EXPECT_EQ(error, "no code image for the overlay function");
  // An ARM word cut by the end of the image: the finder finds no function there.
  const std::vector<uint8_t> cut = {0x1E, 0xFF, 0x2F, 0xE1, 0x00, 0x00};
  EXPECT_FALSE(build(request(kRom + 4, false, &cut), true, &error));
  EXPECT_EQ(error, "function finder found no entry at the miss PC");
  EXPECT_EQ(files(), before);
}

// The automatic backend choice probes PATH: its absolute entries in order, and in each of
// them g++, gcc, cc and clang in that order.
TEST(OverlayCompilerProbe, PathEntriesInOrderAndInEachTheCompilersInOrder) {
  test_support::ScratchDir dir("path_probe");
  const auto tool = [&](const std::string& folder, const std::string& name, mode_t mode = 0755) {
    fs::create_directories(dir.path / folder);
    const std::string path = (dir.path / folder / name).string();
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
    return path;
  };
  const std::string all = (dir.path / "all").string();
  for (const char* name : {"clang", "cc", "gcc", "g++"}) tool("all", name);
  const std::string late = (dir.path / "late").string(), plain = (dir.path / "plain").string();
  tool("late", "clang");
  const std::string late_cc = tool("late", "cc");
  tool("plain", "gcc", 0644);  // not executable
  const std::string plain_clang = tool("plain", "clang");
  const std::string empty = (dir.path / "empty").string();
  fs::create_directories(empty);
  const std::string relative = fs::relative(all, fs::current_path()).string();
  ASSERT_NE(relative[0], '/');
  struct Case {
    std::string path, found;
  };
  const Case cases[] = {
      {all, all + "/g++"},
      {late + ":" + all, late_cc},            // the first entry with one wins, cc before clang
      {empty + ":" + all, all + "/g++"},
      {plain, plain_clang},                   // a file that cannot run is no compiler
      {"::" + empty + ":" + late, late_cc},   // empty entries are skipped
      {relative + ":" + empty, ""},           // a relative entry is never tried
      {empty, ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(self_heal_path_probe(c.path.c_str()), c.found) << c.path;
  EXPECT_EQ(self_heal_path_probe(nullptr), "");
}

TEST_F(OverlayBuild, PlantedOrAlteredLibrariesAreNeverOpened) {
  std::string error;
  OverlayBuildResult built;
  ASSERT_TRUE(build(request(kArmEntry, false), true, &error, &built)) << error;
  const std::string stem = overlay_cache_name(kArmEntry, built.crc, false);

  // A library with a constructor, planted under the right name of another function.
  uint32_t end = 0;
  self_heal_emit_overlay_source(kLeaf, false, rom.data(), rom.size(), kRom, &end);
  const std::string leaf = overlay_cache_name(kLeaf, common::crc32(rom.data() + (kLeaf - kRom), end - kLeaf), false);
  const std::string marker = dir.file("constructor-ran");
  const std::string planted_source = dir.file("planted.c");
  std::ofstream(planted_source) << "#include <stdio.h>\n__attribute__((constructor)) static void run(void) {"
                                   " FILE* f = fopen(\"" << marker << "\", \"w\"); if (f) fclose(f); }\n"
                                   "unsigned overlay_abi(void) { return 5u; }\n"
                                   "void overlay_init(const void* cb) { (void)cb; }\n"
                                   "void func_0800014C(void) {}\n";
  const std::string planted = folder + "/" + leaf + ".so";
  ASSERT_EQ(platform::run_child_logged({self_heal_compiler(1), "-shared", "-o", planted, planted_source},
                                       dir.file("planted.log"), nullptr),
            0);
  EXPECT_FALSE(build(request(kLeaf, false), false, &error));
  EXPECT_NE(error.find("not in the cache manifest"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(marker)) << "the planted library's constructor ran";
  // With compiling allowed the planted file is replaced by a real build.
  EXPECT_TRUE(build(request(kLeaf, false), true, &error)) << error;
  EXPECT_FALSE(fs::exists(marker));

  // A recorded library whose bytes changed afterwards.
  {
    std::fstream f(folder + "/" + stem + ".so", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0, std::ios::end);
    f << "tail";
  }
  EXPECT_FALSE(build(request(kArmEntry, false), false, &error));
  EXPECT_NE(error.find("does not match its digest"), std::string::npos) << error;

  // A folder others may write is refused.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(overlay_cache_prepare(dir.path.string(), folder, &error));
  EXPECT_NE(error.find("writable by other users"), std::string::npos) << error;
}

// The manifest grows by one record per library (a heal costs the same however many came
// before), the last record of a name counts, a record cut short spoils only itself, and the
// start-up check compacts stale records and refuses a manifest others could change.
TEST_F(OverlayBuild, TheManifestGrowsByOneRecordPerLibraryAndIsCheckedAtStart) {
  const std::string manifest = folder + "/" + kOverlayManifestName;
  auto commit = [&](const std::string& name, const std::string& bytes) {
    const std::string temporary = folder + "/" + name + ".tmp";
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::string error;
    EXPECT_TRUE(overlay_cache_commit(folder, temporary, folder + "/" + name, &error)) << error;
  };
  auto trusted = [&](const std::string& name) {
    std::string why;
    return overlay_cache_trusted(folder, name, &why);
  };
  commit("08000000_00000001_a.so", "first build");
  const std::string one = read_text(manifest);
  commit("08000010_00000002_a.so", "another");
  const std::string two = read_text(manifest);
  EXPECT_EQ(two.substr(0, one.size()), one) << "a commit rewrote the records before it";
  EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2);
  commit("08000000_00000001_a.so", "rebuilt");  // the same name again: its last record counts
  EXPECT_TRUE(trusted("08000000_00000001_a.so"));
  EXPECT_TRUE(trusted("08000010_00000002_a.so"));

  // A record cut short by a crash, then a new one: only the cut one is lost.
  { std::ofstream(manifest, std::ios::app) << "0123456789abcdef"; }
  commit("08000020_00000003_a.so", "after the crash");
  EXPECT_TRUE(trusted("08000020_00000003_a.so"));
  EXPECT_TRUE(trusted("08000000_00000001_a.so"));

  // At start-up: stale records (a second one for a name, one for a library now gone) go.
  fs::remove(folder + "/08000010_00000002_a.so");
  std::string why;
  ASSERT_TRUE(overlay_cache_prepare(dir.path.string(), folder, &why)) << why;
  const std::string compacted = read_text(manifest);
  EXPECT_EQ(std::count(compacted.begin(), compacted.end(), '\n'), 2) << compacted;
  EXPECT_TRUE(trusted("08000000_00000001_a.so"));
  EXPECT_TRUE(trusted("08000020_00000003_a.so"));

  // A manifest others may write, or one that is a link, is refused with the reason.
  ASSERT_EQ(::chmod(manifest.c_str(), 0664), 0);
  EXPECT_FALSE(overlay_cache_prepare(dir.path.string(), folder, &why));
  EXPECT_NE(why.find(manifest), std::string::npos) << why;
  ASSERT_EQ(::chmod(manifest.c_str(), 0600), 0);
  fs::rename(manifest, folder + "/elsewhere");
  fs::create_symlink(folder + "/elsewhere", manifest);
  EXPECT_FALSE(overlay_cache_prepare(dir.path.string(), folder, &why));
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

TEST_F(OverlayBuild, ALibraryOfAnotherAbiIsRejectedAndDeleted) {
  uint32_t end = 0;
  self_heal_emit_overlay_source(kLeaf, false, rom.data(), rom.size(), kRom, &end);
  const std::string stem = overlay_cache_name(kLeaf, common::crc32(rom.data() + (kLeaf - kRom), end - kLeaf), false);
  struct Case {
    const char* abi_export;
    const char* expected;
  };
  const Case cases[] = {
      {"unsigned overlay_abi(void) { return 4u; }\n", "4"},
      {"", "0"},  // no overlay_abi at all
  };
  int round = 0;
  for (const Case& c : cases) {
    ++round;
    const std::string source = dir.file("old.c");
    std::ofstream(source) << c.abi_export << "void overlay_init(const void* cb) { (void)cb; }\nvoid func_0800014C(void) {}\n";
    const std::string temporary = folder + "/old.so.tmp";
    ASSERT_EQ(platform::run_child_logged({self_heal_compiler(1), "-shared", "-o", temporary, source},
                                         dir.file("old" + std::to_string(round) + ".log"), nullptr),
              0);
    std::string error;
    ASSERT_TRUE(overlay_cache_commit(folder, temporary, folder + "/" + stem + ".so", &error)) << error;
    EXPECT_FALSE(build(request(kLeaf, false), false, &error));
    EXPECT_EQ(error, "ABI mismatch in " + folder + "/" + stem + ".so (dll=" + c.expected +
                         " runtime=5) \xE2\x80\x94 rejecting + deleting stale cache entry");
    EXPECT_FALSE(fs::exists(folder + "/" + stem + ".so")) << "the stale library stays";
  }
  // A library without the function's export is refused but kept.
  const std::string source = dir.file("noexport.c");
  std::ofstream(source) << "unsigned overlay_abi(void) { return 5u; }\nvoid overlay_init(const void* cb) { (void)cb; }\n";
  const std::string temporary = folder + "/noexport.so.tmp";
  ASSERT_EQ(platform::run_child_logged({self_heal_compiler(1), "-shared", "-o", temporary, source},
                                       dir.file("noexport.log"), nullptr),
            0);
  std::string error;
  ASSERT_TRUE(overlay_cache_commit(folder, temporary, folder + "/" + stem + ".so", &error)) << error;
  EXPECT_FALSE(build(request(kLeaf, false), false, &error));
  EXPECT_EQ(error, "no func_0800014C export in " + folder + "/" + stem + ".so");
  EXPECT_TRUE(fs::exists(folder + "/" + stem + ".so"));
}

TEST_F(OverlayBuild, TwoThreadsBuildingOneNameBothLoadIt) {
  bool ok[2] = {false, false};
  std::string errors[2];
  std::thread a([&] { ok[0] = build(request(kThumbEntry, true), true, &errors[0]); });
  std::thread b([&] { ok[1] = build(request(kThumbEntry, true), true, &errors[1]); });
  a.join();
  b.join();
  EXPECT_TRUE(ok[0]) << errors[0];
  EXPECT_TRUE(ok[1]) << errors[1];
  size_t libraries = 0;
  for (const std::string& name : files()) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) ++libraries;
  }
  EXPECT_EQ(libraries, 1u);
  std::string error;
  EXPECT_TRUE(build(request(kThumbEntry, true), false, &error)) << error;
}

}  // namespace
