// ROM patch formats (IPS, IPS32, BPS) and the patched-ROM cache of the model.
#include "launcher/patch_formats.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>

#include "launcher/media_selection.h"
#include "launcher/rom_patch.h"
#include "launcher_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using launcher_test::LauncherFixture;
namespace fs = std::filesystem;

// Builds IPS, IPS32 and BPS patches byte by byte from small encoders, runs them through the patch
// reader and compares the resulting images. The first tests call the reader directly with valid,
// damaged and oversized input. The later fixtures go through the launcher model, where a patch
// file and a verified ROM become a cached image or a separate MSU-1 ROM. There the model's status
// text, its paths and the files left on disk are checked together, since a failure must leave all
// three consistent.
Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The left side is taken by value, so a chain of pieces grows one temporary and the named inputs
// stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Big-endian with a chosen width, as IPS stores offsets and sizes: be(0x100, 3) gives 00 01 00.
// Bits above the width are dropped.
Bytes be(uint64_t value, int bytes) {
  Bytes out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
  return out;
}

// The three checksums at the end of a BPS patch are stored low byte first.
Bytes le32(uint32_t value) { return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}; }

// A BPS variable-length number.
Bytes number(uint64_t n) {
  Bytes out;
  for (;;) {
    const uint8_t x = n & 0x7F;
    n >>= 7;
    if (n == 0) {
      // The high bit marks the last byte, so values up to 127 take one byte: 4 becomes 0x84.
      out.push_back(0x80 | x);
      return out;
    }
    out.push_back(x);
    // Taking one off for each continued byte gives a value just one spelling. For 128 the first
    // byte is 0x00 and n drops from 1 to 0, so the second is 0x80.
    --n;
  }
}

// The low two bits hold the command (0 source read, 1 target read, 2 source copy, 3 target copy)
// and the rest the length minus one. action(1, 6) is (5 << 2) | 1 = 21, written as 0x95. The
// length must be at least 1, or the subtraction wraps.
Bytes action(uint64_t command, uint64_t length) { return number(((length - 1) << 2) | command); }

// The size test comes first so that memcmp does not read past a short buffer.
bool starts_with_bps(const Bytes& b) { return b.size() >= 4 && std::memcmp(b.data(), "BPS1", 4) == 0; }

uint32_t crc(const Bytes& b) { return common::crc32(b.data(), b.size()); }

// A BPS patch around the given actions, with correct checksums.
Bytes bps(const Bytes& source, uint64_t target_size, const Bytes& actions, uint32_t target_crc) {
  // The third number is the metadata length, zero here. The target checksum comes from the caller,
  // so a row can pass a wrong one inside an otherwise valid patch.
  Bytes p = text_bytes("BPS1") + number(source.size()) + number(target_size) + number(0) + actions +
            le32(crc(source)) + le32(target_crc);
  // The patch checksum covers everything before it, the other two checksums included, so it has to
  // be added last.
  return p + le32(crc(p));
}

// The image stays empty when the patch is refused, whatever the reader left in its output.
struct Outcome {
  bool ok;
  Bytes image;
};

Outcome apply_patch(const Bytes& source, const Bytes& patch) {
  // Starting from null lets the free below run on the failure path too, even if no buffer was
  // handed out.
  uint8_t* out = nullptr;
  uint64_t len = 0;
  const bool ok = patch_apply(source.empty() ? nullptr : source.data(), source.size(),
                              patch.data(), patch.size(), &out, &len);
  Outcome o{ok, {}};
  // The bytes are copied before the buffer is released, so an Outcome owns its image.
  if (ok) o.image.assign(out, out + len);
  std::free(out);
  return o;
}

TEST(LauncherPatchFormats, HandBuiltCases) {
  const Bytes src = text_bytes("ABCD");
  const Bytes target = text_bytes("ABCDXYZZZZ");
  Bytes corrupted = bps(src, target.size(),
                        action(0, 4) + action(1, 6) + text_bytes("XYZZZZ"), crc(target));
  // Byte 8 is the second action: four magic bytes, three one-byte numbers and the first action
  // come before it. The flip turns 0x95 into 0x94, a source read instead of a target read, and the
  // patch checksum no longer matches.
  corrupted[8] ^= 0x01;
  const Bytes rle_target = text_bytes("ABQQQQQ");
  // The expected image is compared just for rows that must succeed, so failing rows leave it
  // empty.
  struct Row {
    const char* name;
    Bytes source;
    Bytes patch;
    bool ok;
    Bytes expected;
  };
  // An IPS record with size zero is a run: a two-byte count and one fill byte follow. Copy offsets
  // in BPS keep the sign in the low bit, so 2 << 1 is +2 and (1 << 1) | 1 is -1. In the repeating
  // copy the output is at 3 and reading starts at 2, so each step reads the Q just written;
  // starting at 3 would read a byte not yet written. The IPS32 run starts at the limit minus one
  // and is two long, so it ends one byte too far.
  const Row rows[] = {
      {"ips empty patch copies", src, text_bytes("PATCHEOF"), true, src},
      {"ips empty source", {}, text_bytes("PATCHEOF"), true, {}},
      {"ips record past the end zero-fills the gap", src,
       text_bytes("PATCH") + be(6, 3) + be(2, 2) + text_bytes("QR") + text_bytes("EOF"), true,
       text_bytes("ABCD") + Bytes{0, 0} + text_bytes("QR")},
      {"ips run record", src, text_bytes("PATCH") + be(1, 3) + be(0, 2) + be(2, 2) + Bytes{'z'} +
                                  text_bytes("EOF"),
       true, text_bytes("AzzD")},
      {"ips without end marker", src, text_bytes("PATCH") + be(0, 3) + be(1, 2) + text_bytes("x"),
       true, text_bytes("xBCD")},
      {"ips cut inside a record", src, text_bytes("PATCH") + be(0, 3) + be(4, 2) + text_bytes("xy"),
       false, {}},
      {"ips cut inside a run", src, text_bytes("PATCH") + be(0, 3) + be(0, 2) + be(2, 2), false,
       {}},
      {"ips offset spelling EOF ends the patch", src,
       text_bytes("PATCH") + text_bytes("EOF") + be(1, 2) + text_bytes("x"), true, src},
      {"ips32 record", src, text_bytes("IPS32") + be(2, 4) + be(1, 2) + text_bytes("!") +
                                text_bytes("EEOF"),
       true, text_bytes("AB!D")},
      {"ips32 offset over the cap", src,
       text_bytes("IPS32") + be(0x10000000, 4) + be(1, 2) + text_bytes("!") + text_bytes("EEOF"),
       false, {}},
      {"ips32 run over the cap", src,
       text_bytes("IPS32") + be(kPatchOutputLimit - 1, 4) + be(0, 2) + be(2, 2) + Bytes{1} +
           text_bytes("EEOF"),
       false, {}},
      {"three bytes go to ips and fail", src, text_bytes("BPS"), false, {}},
      {"bps magic alone", src, text_bytes("BPS1"), false, {}},
      {"unknown magic", src, text_bytes("HELLO WORLD"), false, {}},
      {"bps source read and target read", src,
       bps(src, target.size(), action(0, 4) + action(1, 6) + text_bytes("XYZZZZ"), crc(target)),
       true, target},
      {"bps for another source", text_bytes("ABCE"),
       bps(src, target.size(), action(0, 4) + action(1, 6) + text_bytes("XYZZZZ"), crc(target)),
       false, {}},
      {"bps with one corrupted byte", src, corrupted, false, {}},
      {"bps wrong target checksum", src,
       bps(src, target.size(), action(0, 4) + action(1, 6) + text_bytes("XYZZZZ"), 0), false, {}},
      {"bps target copy one behind repeats the last byte", src,
       bps(src, 7, action(0, 2) + action(1, 1) + text_bytes("Q") + action(3, 4) + number(2 << 1),
           crc(rle_target)),
       true, rle_target},
      {"bps target copy at the output position", src,
       bps(src, 7, action(0, 2) + action(1, 1) + text_bytes("Q") + action(3, 4) + number(3 << 1),
           crc(rle_target)),
       false, {}},
      {"bps source copy backwards past the start", src,
       bps(src, 2, action(2, 2) + number((1 << 1) | 1), crc(text_bytes("AB"))), false, {}},
      {"bps source copy", src, bps(src, 2, action(2, 2) + number(2 << 1), crc(text_bytes("CD"))),
       true, text_bytes("CD")},
      {"bps actions stop short of the footer", src,
       bps(src, 4, action(0, 4) + Bytes{0x80}, crc(src)), false, {}},
      {"bps target size over the cap", src,
       bps(src, kPatchOutputLimit + 1, action(0, 4), crc(src)), false, {}},
      {"bps empty target", src, bps(src, 0, Bytes{}, crc(Bytes{})), true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = apply_patch(row.source, row.patch);
    EXPECT_EQ(o.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(o.image, row.expected);
    }
  }
}

// The peak of this process's address space in KiB, from /proc/self/status.
uint64_t peak_address_space_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The number starts after the seven characters of "VmPeak:"; strtoull skips the blanks and stops
  // at the unit.
  while (std::getline(status, line))
    if (line.rfind("VmPeak:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10);
  // Zero means the line was not found; the probe asserts a value above zero so that this cannot
  // pass as a measurement.
  return 0;
}

// Run by the next test in a fresh process (whose peak starts low): a 30-byte patch that
// declares the largest image while its one action writes four bytes.
TEST(LauncherPatchFormats, DISABLED_ShortBpsPatchMemoryProbe) {
  const Bytes src = text_bytes("ABCD");
  const Bytes patch = bps(src, kPatchOutputLimit, action(0, 4), crc(src));
  // Read after the patch is built, so that the difference covers the call to the reader alone.
  const uint64_t before = peak_address_space_kib();
  ASSERT_GT(before, 0u);
  // The patch must fail, because its action yields 4 bytes where the header declares
  // kPatchOutputLimit.
  EXPECT_FALSE(apply_patch(src, patch).ok);
  // The peak does not fall when memory is released, so even a large buffer freed before the return
  // would show here. The bound is 16 MiB.
  EXPECT_LT(peak_address_space_kib() - before, 16u * 1024) << "KiB set aside for a 4-byte output";
}

// The child runs this same test binary again, because exec replaces the address space and with it
// the peak left by earlier tests. The filter spells out the probe's name, so rename the two
// together: a run that selects no test can also exit with 0.
TEST(LauncherPatchFormats, ABpsPatchSetsAsideOnlyWhatItsActionsWrite) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // If exec returns, it has failed. _exit then ends the child with 127 without running the exit
  // handlers or flushing the buffers it copied from the parent.
  if (child == 0) {
    ::execl("/proc/self/exe", "patch_probe", "--gtest_also_run_disabled_tests",
            "--gtest_filter=LauncherPatchFormats.DISABLED_ShortBpsPatchMemoryProbe", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this is asserted before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// No outcome is expected for a single input; the test fails if the reader crashes, passes the size
// limit or refuses everything.
TEST(LauncherPatchFormats, DamagedAndRandomPatchesRunClean) {
  // The fixed seed gives the same 2000 inputs on each run, so a failure can be repeated.
  std::mt19937 rng(31);
  const Bytes src = launcher_test::synthetic_rom(4096, 7);
  Bytes bps_target(src.begin(), src.begin() + 64);
  // This byte matches the literal zero in the BPS seed. Its actions read 3 source bytes, write
  // that zero and copy 60 bytes from source offset 4, which makes 64.
  bps_target[3] = 0;
  const Bytes seeds[] = {
      text_bytes("PATCH") + be(0x10, 3) + be(4, 2) + text_bytes("abcd") + be(0x40, 3) + be(0, 2) +
          be(9, 2) + Bytes{7} + text_bytes("EOF"),
      text_bytes("IPS32") + be(0x20, 4) + be(2, 2) + text_bytes("xy") + text_bytes("EEOF"),
      bps(src, bps_target.size(),
          action(0, 3) + action(1, 1) + Bytes{0} + action(2, 60) + number(4 << 1),
          crc(bps_target)),
      text_bytes("BPS1"),
  };
  // Seed 2 is the full BPS patch. It must apply undamaged, or the loop would just test an early
  // refusal.
  ASSERT_TRUE(apply_patch(src, seeds[2]).ok);
  int accepted = 0;
  for (int i = 0; i < 2000; ++i) {
    // The seeds take turns, so each one is the start of 500 inputs.
    Bytes patch = seeds[size_t(i) % 4];
    const int flips = 1 + int(rng() % 3);
    // The first five bytes are spared to keep the magic, so the damage lands behind it. The size
    // test also keeps the modulus above zero and skips the four-byte seed.
    for (int k = 0; k < flips && patch.size() > 5; ++k)
      patch[5 + rng() % (patch.size() - 5)] = uint8_t(rng());
    // The cut can fall anywhere from an empty patch to the full length.
    if (rng() % 3 == 0) patch.resize(rng() % (patch.size() + 1));
    if (rng() % 3 == 0)
      for (uint32_t k = rng() % 40; k > 0; --k) patch.push_back(uint8_t(rng()));
    // Half the BPS inputs get fresh checksums, so the action reader sees the damage.
    if (patch.size() >= 19 && starts_with_bps(patch) && rng() % 2 == 0) {
      // The last four bytes are the patch's own checksum, which is replaced by one over the
      // damaged rest. The minimum of 19 is 4 magic bytes, 3 numbers of at least one byte and 12
      // checksum bytes.
      patch.resize(patch.size() - 4);
      patch = patch + le32(crc(patch));
    }
    const Outcome o = apply_patch(src, patch);
    if (o.ok) {
      ++accepted;
      EXPECT_LE(o.image.size(), kPatchOutputLimit);
    }
  }
  EXPECT_GT(accepted, 0);  // damage inside record data still applies
}

// Starts with a verified ROM and a valid IPS patch on disk but not yet selected, so each test
// decides when and how the patch path reaches the model.
class LauncherPatch : public LauncherFixture {
 public:
  std::string patch_path;
  Bytes patch;
  std::unique_ptr<LauncherModel> model;

  void SetUp() override {
    LauncherFixture::SetUp();
    // One record writes "LMT!" at offset 0x100, which keeps the expected image easy to build by
    // hand.
    patch = text_bytes("PATCH") + be(0x100, 3) + be(4, 2) + text_bytes("LMT!") + text_bytes("EOF");
    patch_path = path_in_work("fix.ips");
    launcher_test::write_bytes(patch_path, patch);
    model = make_model(write_rom().c_str());
    // Patching is refused for an unverified ROM, so a setup without a match would make the later
    // tests fail for the wrong reason.
    ASSERT_TRUE(model_media_digest_ok(model.get()));
  }

  std::vector<std::string> cache_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(cache_dir)) names.push_back(e.path().filename());
    return names;
  }
};

TEST_F(LauncherPatch, PreparedImageLandsInTheCache) {
  // Setting a path also switches patching on, as the next check shows.
  model_set_rom_patch_path(model.get(), patch_path.c_str());
  EXPECT_EQ(model->settings.rom_patch_enabled, 1);
  // The second round prepares the same patch again and must end with the same name, content and
  // checksums, and still one file in the cache.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(model_apply_rom_patch(model.get())) << model->rom_patch_status;
    EXPECT_STREQ(model->rom_patch_status, "Patch prepared and checksum-verified.");
    // The name joins the SHA-1 of the ROM and that of the patch file, so a change to either one
    // leads to another cache entry.
    const std::string expected =
        cache_dir + "/" + rom_sha1 + "-" + launcher_test::sha1_hex(patch) + ".gba";
    EXPECT_EQ(std::string(model_play_media_path(model.get())), expected);
    Bytes image = rom;
    std::memcpy(image.data() + 0x100, "LMT!", 4);
    EXPECT_EQ(test_support::read_binary(expected), image);
    const std::string sha1 = model->settings.patched_rom_sha1;
    EXPECT_EQ(sha1, launcher_test::sha1_hex(image));
    EXPECT_EQ(sha1.find_first_not_of("0123456789abcdef"), std::string::npos);
    char crc_text[11];
    std::snprintf(crc_text, sizeof crc_text, "%08x", common::crc32(image.data(), image.size()));
    EXPECT_STREQ(model->settings.patched_rom_crc32, crc_text);
    EXPECT_EQ(std::string(model->settings.patch_source_path), std::string(model->media_path));
    EXPECT_EQ(cache_entries().size(), 1u);
  }
  // Another selection forgets the prepared image.
  model_set_media_path(model.get(), model->media_path);
  EXPECT_EQ(std::string(model_play_media_path(model.get())), std::string(model->media_path));
}

TEST_F(LauncherPatch, CacheNames) {
  // b stands in for a patch digest of the usual 40 characters.
  const std::string a = rom_sha1, b(40, 'b');
  // A slash at the end of the folder is not doubled. The ROM's extension is kept, but a missing or
  // overlong one becomes ".rom".
  EXPECT_EQ(rom_patch_cache_path("cache/", "/r/game.gba", a.c_str(), b.c_str()),
            "cache/" + a + "-" + b + ".gba");
  EXPECT_EQ(rom_patch_cache_path("cache", "/r/dump", a.c_str(), b.c_str()),
            "cache/" + a + "-" + b + ".rom");
  EXPECT_EQ(rom_patch_cache_path("cache", "/r/dump.verylongextension", a.c_str(), b.c_str()),
            "cache/" + a + "-" + b + ".rom");
  // With 450 characters for the folder the full path would be 536 long; the result is empty, not a
  // shortened path that names another file.
  EXPECT_EQ(rom_patch_cache_path(std::string(450, 'c').c_str(), "g.gba", a.c_str(), b.c_str()), "");
  // The marker goes before the extension, or at the end when there is none.
  EXPECT_EQ(msu1_output_path("C:\\roms\\game.sfc"), "C:\\roms\\game.msu1.sfc");
  EXPECT_EQ(msu1_output_path("/roms/game"), "/roms/game.msu1");
}

TEST_F(LauncherPatch, FailuresKeepLauncherOpenAndLeaveNoTemporary) {
  struct Row {
    const char* name;
    // A plain function pointer, so the setup lambdas cannot capture and get the fixture as an
    // argument.
    void (*setup)(LauncherPatch&);
    const char* status;
  };
  const Row rows[] = {
      {"no patch path", [](LauncherPatch& t) { t.model->settings.rom_patch_enabled = 1; },
       "Patch file or cache directory is unavailable."},
      {"bad patch",
       [](LauncherPatch& t) {
         launcher_test::write_text(t.patch_path, "PATCH\x00\x00");
         model_set_rom_patch_path(t.model.get(), t.patch_path.c_str());
       },
       "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"missing patch",
       [](LauncherPatch& t) { model_set_rom_patch_path(t.model.get(), "/no/such/patch.ips"); },
       "Could not read the source ROM or patch file."},
      {"other patch release",
       [](LauncherPatch& t) {
         t.model->offer.rom_patch_expected_sha1 = "0000000000000000000000000000000000000000";
         model_set_rom_patch_path(t.model.get(), t.patch_path.c_str());
       },
       "This executable was built for a different patch release."},
      {"cache folder gone",
       [](LauncherPatch& t) {
         // A plain file in place of the folder makes writing fail whatever rights the test runs
         // with, which removing permissions would not do for root.
         fs::remove_all(t.cache_dir);
         launcher_test::write_text(t.cache_dir, "a file where the folder was");
         model_set_rom_patch_path(t.model.get(), t.patch_path.c_str());
       },
       "Could not write the patched-ROM cache."},
      {"unverified ROM",
       [](LauncherPatch& t) {
         // This content does not match the expected game, so the ROM check fails before the patch
         // is looked at.
         launcher_test::write_text(t.path_in_work("other.gba"), "other");
         model_set_media_path(t.model.get(), t.path_in_work("other.gba").c_str());
         model_set_rom_patch_path(t.model.get(), t.patch_path.c_str());
       },
       "The source ROM must verify before applying a patch."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new fixture by hand. The order leaves a finished SetUp behind, which the
    // framework's own TearDown then matches.
    TearDown();
    // One row leaves a plain file under this name, and it has to go before the next setup.
    fs::remove_all(cache_dir);
    SetUp();
    row.setup(*this);
    EXPECT_FALSE(model_apply_rom_patch(model.get()));
    EXPECT_STREQ(model->rom_patch_status, row.status);
    EXPECT_STREQ(model->patched_media_path, "");
    // The whole scratch tree is searched, so a temporary file left outside the cache is found as
    // well.
    for (const auto& e : fs::recursive_directory_iterator(scratch.path))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

TEST_F(LauncherPatch, PatchingOffPlaysTheSelectedRom) {
  model_set_rom_patch_path(model.get(), patch_path.c_str());
  // The path setter has switched patching on, so this toggle switches it off while the path stays
  // selected.
  model_toggle_rom_patch(model.get());
  EXPECT_EQ(model->settings.rom_patch_enabled, 0);
  // With patching off the call succeeds without preparing an image, and the selected ROM is what
  // gets played.
  EXPECT_TRUE(model_apply_rom_patch(model.get()));
  EXPECT_STREQ(model->settings.patched_rom_sha1, "");
  EXPECT_EQ(std::string(model->settings.patch_source_path), std::string(model->media_path));
  EXPECT_EQ(std::string(model_play_media_path(model.get())), std::string(model->media_path));
  model_clear_rom_patch(model.get());
  // With no patch path the toggle is refused: the setting stays 0 and the status says why.
  model_toggle_rom_patch(model.get());
  EXPECT_EQ(model->settings.rom_patch_enabled, 0);
  EXPECT_STREQ(model->rom_patch_status, "Select a patch file first.");
}

// The MSU-1 offer: shown for a checked ROM, applied once into "<rom>.msu1.<ext>" which then
// becomes the selection, or declined; a write cut short says so.
class LauncherMsu1 : public LauncherFixture {
 public:
  std::string msu_patch;
  std::unique_ptr<LauncherModel> model;
  void SetUp() override {
    LauncherFixture::SetUp();
    msu_patch = path_in_work("msu1.ips");
    launcher_test::write_bytes(msu_patch, text_bytes("PATCH") + be(0x10, 3) + be(2, 2) +
                                              text_bytes("MU") + text_bytes("EOF"));
    descriptor.msu1_option = 1;
    descriptor.msu1_patch_path = msu_patch.c_str();
    descriptor.has_expected_crc32 = 1;
    // The expected checksum is taken from the fixture's ROM, so the file written below passes the
    // check that the offer depends on.
    descriptor.expected_crc32 = common::crc32(rom.data(), rom.size());
    model = make_model(write_rom().c_str());
    model_update_msu1_offer(model.get());
  }
};

TEST_F(LauncherMsu1, OfferApplyAndDecline) {
  ASSERT_EQ(model->msu1_patch_offer, 1);
  const std::string out = path_in_work("game.msu1.gba");
  model_apply_msu1_patch(model.get());
  Bytes image = rom;
  image[0x10] = 'M';
  image[0x11] = 'U';
  EXPECT_EQ(test_support::read_binary(out), image);
  EXPECT_EQ(std::string(model->media_path), out);
  EXPECT_EQ(model->msu1_patch_done, 1);
  // Asking again after the patch was applied must not bring the offer back for the new selection.
  model_update_msu1_offer(model.get());
  EXPECT_EQ(model->msu1_patch_offer, 0) << "applied once";

  // The same ROM content under another name, in a model of its own, so the offer starts out open
  // again.
  auto declined = make_model(write_rom("other.gba").c_str());
  model_update_msu1_offer(declined.get());
  ASSERT_EQ(declined->msu1_patch_offer, 1);
  model_decline_msu1_patch(declined.get());
  // The refusal has to survive a new evaluation of the offer, and no output file may appear.
  model_update_msu1_offer(declined.get());
  EXPECT_EQ(declined->msu1_patch_offer, 0);
  EXPECT_FALSE(fs::exists(path_in_work("other.msu1.gba")));

  // A ROM that fails its check gets no offer.
  launcher_test::write_text(path_in_work("bad.gba"), "not the game");
  auto bad = make_model(path_in_work("bad.gba").c_str());
  model_update_msu1_offer(bad.get());
  EXPECT_EQ(bad->msu1_patch_offer, 0);
}

TEST_F(LauncherMsu1, ShortWriteIsReportedAsSuch) {
  ASSERT_EQ(model->msu1_patch_offer, 1);
  // A file-size limit below the image cuts the write short (the signal is ignored, so the
  // write fails with EFBIG instead).
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // The default action of SIGXFSZ ends the process, so it is ignored before the limit is lowered.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit changes; the hard limit stays, so the old value can be restored without
  // special rights.
  small.rlim_cur = 4096;  // room for the captured message, not for the image
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  model_apply_msu1_patch(model.get());
  const std::string err = testing::internal::GetCapturedStderr();
  // The limit and handler are put back before the checks, so that failure messages and later tests
  // can write normally.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(err.find("launcher: short write to " + path_in_work("game.msu1.gba")), std::string::npos)
      << err;
  // The cut file is removed; left in place, it could be mistaken for a complete patched ROM.
  EXPECT_FALSE(fs::exists(path_in_work("game.msu1.gba")));
  EXPECT_EQ(model->msu1_patch_done, 0);
  EXPECT_EQ(model->msu1_patch_offer, 1) << "the offer stays for another try";
}

}  // namespace
