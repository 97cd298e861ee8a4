// The preflight BIOS and ROM check, in-process with stand-in dumps and their digests.
#include <gtest/gtest.h>

#include <fstream>

#include "apps/lumetide/shell_test_identity.h"
#include "shell/preflight.h"
#include "test_support.h"

using namespace velmora;
using Args = std::vector<std::string>;

namespace {

using test_support::write_binary;

// Members initialise in declaration order, so bios and rom must stay above the digests computed
// from them.
struct PreflightFixture : ::testing::Test {
  test_support::ScratchDir dir{"preflight"};
  std::vector<uint8_t> bios = shell_test_identity::bios_image();
  std::vector<uint8_t> rom = shell_test_identity::rom_image();
  std::string bios_sha1 = shell_test_identity::sha1_hex(bios);
  std::string rom_sha1 = shell_test_identity::sha1_hex(rom);
  RunOptions options;
  std::string message;
  // RunOptions holds a bare pointer into rom_sha1, so that string must outlive every check; a test
  // that swaps the digest has to keep its own string alive too.
  void SetUp() override { options.expected_rom_sha1 = rom_sha1.c_str(); }
  std::string program() const { return dir.file("lumetide"); }
  // True means the start must stop and message holds the reason; false means it may go on, with
  // args possibly extended in place.
  bool check(Args& args) { return preflight_check(args, options, bios_sha1, &message); }
};

}  // namespace

TEST_F(PreflightFixture, DefaultNamesBesideTheProgramPassAndAreAppended) {
  write_binary(dir.file("bios/gba_bios.bin"), bios);
  write_binary(dir.file("Morvessa - Lumetide (USA).gba"), rom);
  Args args = {program(), "--window"};
  ASSERT_FALSE(check(args)) << message;
  // The user's own arguments keep their place; the ROM, the BIOS and the digest follow in that
  // order.
  EXPECT_EQ(args, (Args{program(), "--window", "--rom", dir.file("Morvessa - Lumetide (USA).gba"),
                        "--bios", dir.file("bios/gba_bios.bin"), "--rom-sha1", rom_sha1}));
}

TEST_F(PreflightFixture, UpperCaseExpectedDigestMatchesAndIsPassedAsStored) {
  write_binary(dir.file("b.bin"), bios);
  write_binary(dir.file("r.gba"), rom);
  std::string upper = rom_sha1;
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  options.expected_rom_sha1 = upper.c_str();
  Args args = {program(), "--bios", dir.file("b.bin"), "--rom", dir.file("r.gba")};
  ASSERT_FALSE(check(args)) << message;
  // The digest is appended last, so back() is its value: the comparison ignores case, but the
  // stored spelling is handed on.
  EXPECT_EQ(args.back(), upper);
}

// The scratch folder holds no dumps, so without -h this would stop at the missing BIOS. The four
// arguments stay four, with nothing appended.
TEST_F(PreflightFixture, HelpSkipsEverything) {
  Args args = {program(), "--frames", "3", "-h"};
  EXPECT_FALSE(check(args));
  EXPECT_EQ(args.size(), 4u);
  EXPECT_TRUE(message.empty());
}

TEST_F(PreflightFixture, StopsWithOneMessagePerFault) {
  write_binary(dir.file("good_bios.bin"), bios);
  write_binary(dir.file("good.gba"), rom);
  std::vector<uint8_t> long_rom = rom;
  // One byte too many is enough for the size refusal.
  long_rom.push_back(0);
  write_binary(dir.file("long.gba"), long_rom);
  std::vector<uint8_t> other_code = rom;
  // This also changes the digest, so the game code message in the table proves the code is checked
  // before the SHA-1.
  other_code[0xAC] = 'X';
  write_binary(dir.file("code.gba"), other_code);
  std::vector<uint8_t> other_digest = rom;
  // Flips one bit outside the game code at 0xAC to 0xAF, leaving size and code right so that only
  // the digest can fail.
  other_digest[0x1000] ^= 1;
  write_binary(dir.file("digest.gba"), other_digest);
  write_binary(dir.file("short_bios.bin"), std::vector<uint8_t>(100, 1));
  uint8_t digest[20];
  common::sha1(other_digest.data(), other_digest.size(), digest);
  const std::string other_sha1 = common::to_hex(digest, 20);

  struct Case {
    Args args;
    std::string message;
  };
  // None of the files above has a default name, so a case that omits an option finds nothing
  // beside the program to fall back on.
  const std::vector<Case> cases = {
      {{}, "[lmt] Retail GBA BIOS required: select it in the launcher or pass --bios."},
      {{"--bios", dir.file("short_bios.bin")},
       "[lmt] BIOS identity rejected: BIOS size mismatch: expected 16384 bytes, got 100"},
      // A later --bios replaces an earlier one.
      {{"--bios", dir.file("good_bios.bin"), "--bios", dir.file("short_bios.bin")},
       "[lmt] BIOS identity rejected: BIOS size mismatch: expected 16384 bytes, got 100"},
      {{"--bios", dir.file("good_bios.bin")},
       "[lmt] ROM required: select it in the launcher or pass --rom."},
      {{"--bios", dir.file("good_bios.bin"), "--rom", dir.file("missing.gba")},
       "[lmt] Expected the 8 MiB USA KW7E ROM; select it in the launcher or pass --rom."},
      {{"--bios", dir.file("good_bios.bin"), "--rom", dir.file("long.gba")},
       "[lmt] Expected the 8 MiB USA KW7E ROM; select it in the launcher or pass --rom."},
      {{"--bios", dir.file("good_bios.bin"), "--rom", dir.file("code.gba")},
       "[lmt] Game code mismatch at 0xAC; expected 'KW7E'."},
      {{"--bios", dir.file("good_bios.bin"), "--rom", dir.file("digest.gba")},
       "[lmt] ROM SHA-1 mismatch; expected " + rom_sha1 + ", got " + other_sha1 + "."},
      // The value-less option in last place is ignored.
      {{"--bios", dir.file("good_bios.bin"), "--rom"},
       "[lmt] ROM required: select it in the launcher or pass --rom."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Args args = {program()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A refused start must leave the arguments as they were, with no partly appended options.
    const Args before = args;
    // Keeps the previous case's text from satisfying this one.
    message.clear();
    EXPECT_TRUE(check(args));
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(args, before);
  }
}

TEST_F(PreflightFixture, RememberedBiosComesBeforeDefaultNames) {
  // bios.cfg names a file that is gone while a good default lies beside the program.
  write_binary(dir.file("gba_bios.bin"), bios);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // check reads it.
  std::ofstream(dir.file("bios.cfg")) << dir.file("gone.bin") << "\n";
  Args args = {program()};
  EXPECT_TRUE(check(args));
  // The ending is the system's own error text, so this match depends on the platform's wording.
  EXPECT_EQ(message, "[lmt] BIOS identity rejected: open failed: " + dir.file("gone.bin") + " (No such file or directory)");
}

TEST_F(PreflightFixture, MissingExpectedDigestRefusesClearly) {
  write_binary(dir.file("b.bin"), bios);
  write_binary(dir.file("r.gba"), rom);
  // Both dumps are good, so only the absent digest can cause the refusal.
  options.expected_rom_sha1 = nullptr;
  Args args = {program(), "--bios", dir.file("b.bin"), "--rom", dir.file("r.gba")};
  EXPECT_TRUE(check(args));
  EXPECT_EQ(message, "[lmt] This build carries no expected ROM SHA-1; the ROM cannot be verified.");
  // Nor does an empty retail BIOS digest accept any 16 KiB file.
  options.expected_rom_sha1 = rom_sha1.c_str();
  // Calls preflight_check directly because check() would pass the fixture's BIOS digest.
  EXPECT_TRUE(preflight_check(args, options, "", &message));
  // rfind from position 0 is a prefix test; the rest of the wording is left open.
  EXPECT_EQ(message.rfind("[lmt] BIOS identity rejected: ", 0), 0u);
}
