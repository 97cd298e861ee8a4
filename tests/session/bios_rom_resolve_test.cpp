/*
 * Checks how a BIOS or ROM image is located, verified and remembered, using real files in scratch
 * folders and scripted dialogs. A resolve tries the configured path first, then the path stored in
 * a .cfg file in the program's folder, and then a file dialog; a candidate has to pass
 * verify_game_file before it is used. Storing the path is a separate step, game_file_remember,
 * which the caller runs after it has accepted the result. The dialog table is shared by the whole
 * process, so a test that replaces it must put the earlier one back.
 */
#include "session/config/bios_rom_resolve.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "common/digest.h"
#include "session/config/game_config.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

// Byte i is i * 7 + seed, cut to 8 bits: seed 1 gives 1, 8, 15 and so on. Two seeds below 256
// differ at every position, so files of equal size with different seeds have different contents
// and fail only the digest check.
std::vector<uint8_t> pattern_bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed);
  return v;
}

// An existing file is replaced, and an empty vector still creates the file, at 0 bytes. The stream
// closes on return, so the code under test sees the whole content.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Binary mode keeps \r and \n as stored, which the exact comparisons need. A missing file reads as
// an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns the 20 digest bytes into 40 hex digits, in the same letter case as the sha1 field of a
// check, so the two can be compared directly.
std::string sha1_hex(const std::vector<uint8_t>& bytes) {
  uint8_t d[20];
  common::sha1(bytes.data(), bytes.size(), d);
  return common::to_hex(d, 20);
}

std::string upper(std::string s) {
  // The cast matters because toupper is undefined for negative values other than EOF, and a plain
  // char may be negative.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Answers dialogs from a script and records what was asked; restores the real table after.
struct ScriptedDialogs {
  // Used up from the front, one answer for each open_file call.
  std::deque<platform::DialogAnswer> answers;
  std::vector<platform::FileDialogRequest> requests;
  std::vector<platform::MessageRequest> messages;
  platform::FileDialogTable previous;

  // Both callbacks capture this, so the object must stay at the same address while its table is
  // installed; a copy would leave the callbacks writing to the first object.
  ScriptedDialogs() {
    platform::FileDialogTable t;
    t.open_file = [this](const platform::FileDialogRequest& r) {
      requests.push_back(r);
      // An exhausted script answers as a cancel, which ends the resolver's retry loop instead of
      // letting it ask forever.
      if (answers.empty()) return platform::DialogAnswer{platform::DialogStatus::kCancelled, ""};
      platform::DialogAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
    t.message_box = [this](const platform::MessageRequest& r) {
      messages.push_back(r);
      return platform::DialogStatus::kChosen;
    };
    previous = platform::file_dialog_set_table(t);
  }
  // Runs also when a failed ASSERT leaves the test early, so the scripted callbacks don't outlive
  // the object they point to.
  ~ScriptedDialogs() { platform::file_dialog_set_table(previous); }
  void pick(const std::string& path) {
    answers.push_back({platform::DialogStatus::kChosen, path});
  }
};

// A scratch program folder with a good BIOS and the request that expects it.
struct BiosFixture {
  // Has to stay the first member: the paths below are built from it, and members are initialised
  // in the order they are declared.
  ScratchDir dir{"resolve"};
  // 16384 bytes is the exact size the BIOS request expects, so this file passes the size check as
  // well as the digest check.
  std::vector<uint8_t> good = pattern_bytes(16384, 1);
  std::string good_path = dir.file("gba_bios.bin");
  // Only the folder part counts, since that is where bios.cfg is looked for. The program file
  // itself is not created.
  std::string argv0 = dir.file("lumetide");
  std::string cfg_file = dir.file("bios.cfg");
  GameConfig cfg;
  GameFileRequest req;
  BiosFixture() {
    write_bytes(good_path, good);
    // Must come before the request is built, because bios_file_request copies the expected digest
    // out of the configuration.
    cfg.bios_sha1 = sha1_hex(good);
    req = bios_file_request(cfg);
  }
};

TEST(GameFileVerify, FailureReports) {
  BiosFixture f;
  const std::string empty = f.dir.file("empty.bin");
  write_bytes(empty, {});
  const std::string short_file = f.dir.file("short.bin");
  // One byte under the expected 16384, and the long file below is one byte over, so a check that
  // only sets a minimum or a maximum would let one of them through.
  write_bytes(short_file, pattern_bytes(16383, 2));
  const std::string long_file = f.dir.file("long.bin");
  write_bytes(long_file, pattern_bytes(16385, 2));
  // On Linux a folder can be opened for reading and only the read fails, so it needs a report of
  // its own.
  fs::create_directories(f.dir.path / "folder.bin");

  struct Case {
    std::string path;
    std::string report;
  };
  const Case cases[] = {
      {f.dir.file("missing.bin"), "open failed: " + f.dir.file("missing.bin") + " (No such file or directory)"},
      {f.dir.file("folder.bin"), "open failed: " + f.dir.file("folder.bin") + " (is a directory)"},
      {empty, "read failed: " + empty + " (the file is empty: 0 bytes)"},
      {short_file, "GBA BIOS size mismatch: got 16383 bytes, expected 16384 bytes."},
      {long_file, "GBA BIOS size mismatch: got 16385 bytes, expected 16384 bytes."},
  };
  for (const Case& c : cases) {
    const GameFileCheck check = verify_game_file(c.path, f.req);
    EXPECT_FALSE(check.ok) << c.path;
    EXPECT_EQ(check.report, c.report);
    // The path is filled in on failure too, so a caller can name the file that was refused.
    EXPECT_EQ(check.path, c.path);
  }
  // An empty file fails the same way when any size is accepted.
  GameFileRequest any = f.req;
  // An expected size of 0 switches the size comparison off, yet the empty file must still be
  // refused.
  any.expected_size = 0;
  EXPECT_EQ(verify_game_file(empty, any).report, "read failed: " + empty + " (the file is empty: 0 bytes)");
}

TEST(GameFileVerify, DigestsAndMismatchTexts) {
  BiosFixture f;
  const uint32_t crc = common::crc32(f.good.data(), f.good.size());

  GameFileCheck ok = verify_game_file(f.good_path, f.req);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.sha1, sha1_hex(f.good));
  EXPECT_EQ(ok.crc32, crc);
  EXPECT_EQ(ok.data, f.good);
  EXPECT_TRUE(ok.warning.empty());

  GameFileRequest upper_case = f.req;
  // Hex digits are compared without regard to case, so a digest written in capitals in a
  // configuration still matches.
  upper_case.expected_sha1 = upper(f.req.expected_sha1);
  upper_case.expected_crc32 = crc;
  EXPECT_TRUE(verify_game_file(f.good_path, upper_case).ok);
  EXPECT_TRUE(verify_game_file(f.good_path, upper_case).warning.empty());

  // SHA-1 wrong, CRC not compared: no "expected" line under the CRC.
  GameFileRequest wrong_sha = f.req;
  wrong_sha.expected_sha1 = std::string(40, 'a');
  const std::string sha_text = "GBA BIOS hash mismatch:\n  SHA-1 got " + ok.sha1 +
                               "\n        expected " + std::string(40, 'a') + "\n  CRC32 got " +
                               format_crc32_hex(crc);
  // Without strict, a digest mismatch leaves ok true and puts the text in warning. With strict,
  // set below, the same text becomes the report of a failure and loses the closing "proceeding
  // anyway" part.
  GameFileCheck lenient = verify_game_file(f.good_path, wrong_sha);
  EXPECT_TRUE(lenient.ok);
  EXPECT_EQ(lenient.warning, sha_text +
                                 "\n\nThis is not the recompiled-against image. Behavior is "
                                 "undefined; proceeding anyway.");
  wrong_sha.strict = true;
  GameFileCheck strict = verify_game_file(f.good_path, wrong_sha);
  EXPECT_FALSE(strict.ok);
  EXPECT_EQ(strict.report, sha_text);

  // CRC wrong, SHA-1 right: both lines appear.
  GameFileRequest wrong_crc = f.req;
  // Flipping the lowest bit guarantees a value that differs from the real CRC.
  wrong_crc.expected_crc32 = crc ^ 1;
  wrong_crc.strict = true;
  EXPECT_EQ(verify_game_file(f.good_path, wrong_crc).report,
            "GBA BIOS hash mismatch:\n  SHA-1 got " + ok.sha1 + "\n        expected " +
                f.req.expected_sha1 + "\n  CRC32 got " + format_crc32_hex(crc) +
                "\n        expected " + format_crc32_hex(crc ^ 1));

  // A digest of another length never matches.
  GameFileRequest truncated = f.req;
  // The 39 digits left are a correct prefix of the real digest, so a comparison limited to the
  // shorter length would accept them.
  truncated.expected_sha1 = f.req.expected_sha1.substr(0, 39);
  truncated.strict = true;
  EXPECT_FALSE(verify_game_file(f.good_path, truncated).ok);

  // The value is padded with zeros to eight digits: 35AB becomes 000035AB.
  EXPECT_EQ(format_crc32_hex(0x35AB), "000035AB");
}

TEST(GameFileResolve, ExplicitPathIsUsedAndRemembered) {
  BiosFixture f;
  ScriptedDialogs dialogs;
  const GameFileCheck r = resolve_game_file(f.good_path, f.req, f.argv0);
  EXPECT_TRUE(r.ok) << r.report;
  EXPECT_EQ(r.path, f.good_path);
  EXPECT_TRUE(r.came_from.empty()) << "named on the command line";
  // Remembered only once the run accepts the file (its later checks may still refuse it).
  EXPECT_FALSE(fs::exists(f.cfg_file));
  // A temporary a killed write of the remembered file left goes with the next write.
  const pid_t child = ::fork();
  // The child exits at once and is reaped, which yields a process id that belonged to a real
  // process but is no longer running. The leftover temporary is named after it, so it looks like
  // the work of a dead writer.
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and the flushing of stdio buffers the child inherited, which
  // would otherwise repeat the parent's test output.
  if (child == 0) ::_exit(0);
  // Until it is waited for, the ended child stays in the process table and its id still counts as
  // existing.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string stale = f.cfg_file + ".tmp." + std::to_string(child) + ".0";
  std::ofstream(stale) << "/half/a/pa";
  game_file_remember(r);
  EXPECT_EQ(read_all(f.cfg_file), f.good_path + "\n");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(dialogs.requests.empty());

  // A digest mismatch on an explicit or a remembered path passes, with the warning as one line
  // on standard error (no box: the player did not pick it just now).
  GameFileRequest other = f.req;
  other.expected_sha1 = std::string(40, '0');
  other.expected_crc32 = 0x11111111;
  // This is the warning text with its line breaks and indents folded into single blanks, after the
  // request's name and a colon.
  const std::string line = "GBA BIOS: GBA BIOS hash mismatch: SHA-1 got " + sha1_hex(f.good) + " expected " +
                           std::string(40, '0') + " CRC32 got " +
                           format_crc32_hex(common::crc32(f.good.data(), f.good.size())) +
                           " expected 11111111 This is not the recompiled-against image. Behavior is undefined; "
                           "proceeding anyway.\n";
  for (const bool remembered : {false, true}) {
    SCOPED_TRACE(remembered ? "remembered" : "explicit");
    testing::internal::CaptureStderr();
    // The remembered round gives a missing path, so the resolver falls back to the good path that
    // game_file_remember stored in bios.cfg above. That call has to come before this loop.
    const GameFileCheck w = resolve_game_file(remembered ? f.dir.file("missing.bin") : f.good_path, other, f.argv0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.path, f.good_path);
    EXPECT_FALSE(w.warning.empty());
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST(GameFileResolve, RememberedPathWhenTheConfiguredOneFails) {
  BiosFixture f;
  ScriptedDialogs dialogs;
  // A stored path may end in \r\n, as an editor on Windows would leave it; both characters must be
  // dropped before the path is opened.
  const std::string stored = f.good_path + "\r\n";
  write_bytes(f.cfg_file, std::vector<uint8_t>(stored.begin(), stored.end()));

  // A missing configured path and a wrong-sized one both give way to the remembered path.
  const std::string wrong = f.dir.file("wrong.bin");
  write_bytes(wrong, pattern_bytes(100, 3));
  for (const std::string& configured : {f.dir.file("missing.bin"), wrong}) {
    const GameFileCheck r = resolve_game_file(configured, f.req, f.argv0);
    EXPECT_TRUE(r.ok) << r.report;
    EXPECT_EQ(r.path, f.good_path);
    EXPECT_EQ(r.came_from, f.cfg_file + ", remembered from an earlier run");
    // The origin line names both where the path came from and the option that overrides it, so a
    // player can see why a file they did not name is in use.
    EXPECT_EQ(game_file_origin_line(r, "GBA BIOS", "--bios"),
              "GBA BIOS: " + f.good_path + " (from " + f.cfg_file + ", remembered from an earlier run; --bios names another)");
    game_file_remember(r);
    // The path is already the stored one, so the file keeps even its \r\n; a rewrite would have
    // left a plain \n.
    EXPECT_EQ(read_all(f.cfg_file), stored);  // not rewritten
  }
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST(GameFileResolve, ExplicitCommandLinePathIsNeverReplaced) {
  BiosFixture f;
  ScriptedDialogs dialogs;
  // A good remembered path is on hand, so the failures below show that explicit_required stops the
  // fallback, not that there was nothing to fall back to.
  write_bytes(f.cfg_file, std::vector<uint8_t>(f.good_path.begin(), f.good_path.end()));
  GameFileRequest req = f.req;
  req.explicit_required = true;

  const std::string missing = f.dir.file("typo.bin");
  GameFileCheck r = resolve_game_file(missing, req, f.argv0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.report, "GBA BIOS: file not found: " + missing);

  const std::string wrong = f.dir.file("wrong.bin");
  write_bytes(wrong, pattern_bytes(100, 3));
  r = resolve_game_file(wrong, req, f.argv0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.report, "GBA BIOS size mismatch: got 100 bytes, expected 16384 bytes.");
  EXPECT_TRUE(dialogs.requests.empty());

  // The flag follows the option that set the path.
  GameConfig cfg;
  EXPECT_FALSE(bios_file_request(cfg).explicit_required);
  // The two flags are independent settings; each request reads the one for its own file.
  cfg.bios_path_from_cli = true;
  cfg.rom_path_from_cli = true;
  EXPECT_TRUE(bios_file_request(cfg).explicit_required);
  EXPECT_TRUE(rom_file_request(cfg).explicit_required);
}

TEST(GameFileResolve, DialogRetriesUntilAFilePasses) {
  BiosFixture f;
  ScriptedDialogs dialogs;
  const std::string wrong = f.dir.file("wrong.bin");
  // 16000 bytes fails the size check, which is a hard error, so this pick brings up an error box
  // and a second dialog.
  write_bytes(wrong, pattern_bytes(16000, 3));
  const std::string other = f.dir.file("other.bin");
  // The size is right and only the contents differ, so this pick is accepted with a warning, as
  // the request is not strict.
  const std::vector<uint8_t> other_bytes = pattern_bytes(16384, 9);
  write_bytes(other, other_bytes);
  dialogs.pick(wrong);
  dialogs.pick(other);

  // With no configured path and no bios.cfg yet, the resolver goes straight to the dialog.
  const GameFileCheck r = resolve_game_file("", f.req, f.argv0);
  ASSERT_TRUE(r.ok) << r.report;
  EXPECT_EQ(r.path, other);
  EXPECT_TRUE(r.came_from.empty()) << "the player chose it";
  game_file_remember(r);
  EXPECT_EQ(read_all(f.cfg_file), other + "\n");

  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].title, "Select your GBA BIOS dump (gba_bios.bin)");
  ASSERT_EQ(dialogs.requests[0].filters.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].filters[0].description, "GBA BIOS (*.bin;*.BIN)");
  EXPECT_EQ(dialogs.requests[0].filters[0].patterns, (std::vector<std::string>{"*.bin", "*.BIN"}));

  // One box for each pick: an error for the refused file, then a warning for the accepted one.
  // Unlike explicit or remembered paths, a file picked just now gets its warning in a box.
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0].title, "GBA BIOS");
  EXPECT_EQ(dialogs.messages[0].icon, platform::MessageIcon::kError);
  EXPECT_EQ(dialogs.messages[0].text,
            "GBA BIOS size mismatch: got 16000 bytes, expected 16384 bytes.\n\n"
            "Please pick a different file.");
  EXPECT_EQ(dialogs.messages[1].icon, platform::MessageIcon::kWarning);
  EXPECT_EQ(dialogs.messages[1].text, r.warning);
  EXPECT_NE(r.warning.find("hash mismatch"), std::string::npos);
}

TEST(GameFileResolve, CancelledOrUnavailableDialog) {
  BiosFixture f;
  {
    ScriptedDialogs dialogs;  // answers nothing: cancel
    const GameFileCheck r = resolve_game_file("", f.req, f.argv0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.report, "GBA BIOS: no file selected (dialog cancelled).");
    EXPECT_FALSE(fs::exists(f.cfg_file));
  }
  {
    ScriptedDialogs dialogs;
    dialogs.pick(f.dir.file("vanished.bin"));  // a path that does not exist is a cancel
    EXPECT_FALSE(resolve_game_file("", f.req, f.argv0).ok);
    // A single request shows that the missing path ended the resolve; treating it as a bad file
    // would have asked again.
    EXPECT_EQ(dialogs.requests.size(), 1u);
  }
  {
    // No dialog could be shown: the report says so, and what became of the path tried.
    const platform::FileDialogTable old = platform::file_dialog_set_table({});
    const std::string no_dialog =
        "no file dialog available (no display, or neither zenity nor kdialog is installed).";
    EXPECT_EQ(resolve_game_file("", f.req, f.argv0).report, "GBA BIOS: no file given and " + no_dialog);
    const std::string missing = f.dir.file("missing.bin");
    EXPECT_EQ(resolve_game_file(missing, f.req, f.argv0).report,
              "GBA BIOS: no usable file (file not found: " + missing + ") and " + no_dialog);
    const std::string wrong = f.dir.file("wrong.bin");
    write_bytes(wrong, pattern_bytes(100, 3));
    EXPECT_EQ(resolve_game_file(wrong, f.req, f.argv0).report,
              "GBA BIOS: no usable file (GBA BIOS size mismatch: got 100 bytes, expected 16384 bytes.) and " +
                  no_dialog);
    platform::file_dialog_set_table(old);
  }
}

TEST(GameFileResolve, SessionResolvesBiosThenRom) {
  BiosFixture f;
  ScriptedDialogs dialogs;
  const std::vector<uint8_t> rom = pattern_bytes(4096, 5);
  const std::string rom_path = f.dir.file("game.gba");
  write_bytes(rom_path, rom);

  GameConfig cfg = f.cfg;
  cfg.bios_path = f.good_path;
  std::string error;
  // The BIOS is good here, but a game configuration without a ROM digest is refused outright.
  EXPECT_FALSE(session_resolve_game_files(cfg, f.argv0, &error));
  EXPECT_EQ(error,
            "missing expected ROM SHA-1; refusing to launch (per-game TOML must set [rom].sha1)");

  cfg.short_name = "Lumetide";
  cfg.rom_sha1 = sha1_hex(rom);
  // The path is missing, no rom.cfg exists and the script holds no answers, so the resolver ends
  // in a cancelled dialog.
  cfg.rom_path = f.dir.file("nothing.gba");
  EXPECT_FALSE(session_resolve_game_files(cfg, f.argv0, &error));
  EXPECT_EQ(error, "ROM resolution failed: Lumetide: no file selected (dialog cancelled).");
  // Has to be an ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(dialogs.requests.empty());
  EXPECT_EQ(dialogs.requests.back().title, "Select the game ROM (.gba)");
  EXPECT_EQ(dialogs.requests.back().filters[0].patterns,
            (std::vector<std::string>{"*.gba", "*.GBA"}));

  cfg.rom_path = rom_path;
  cfg.config_path = "game.toml";
  GameFileCheck rom_check, bios_check;
  ASSERT_TRUE(session_resolve_game_files(cfg, f.argv0, &error, &rom_check, &bios_check)) << error;
  EXPECT_EQ(cfg.bios_path, f.good_path);
  EXPECT_EQ(cfg.rom_path, rom_path);
  // Paths the per-game configuration gave say so; nothing is remembered before the caller asks.
  EXPECT_EQ(rom_check.came_from, "the per-game configuration game.toml");
  EXPECT_EQ(bios_check.came_from, "the per-game configuration game.toml");
  EXPECT_FALSE(fs::exists(f.dir.file("rom.cfg")));
  game_file_remember(bios_check);
  game_file_remember(rom_check);
  EXPECT_EQ(read_all(f.dir.file("rom.cfg")), rom_path + "\n");
  EXPECT_EQ(read_all(f.cfg_file), f.good_path + "\n");

  GameConfig no_bios = cfg;
  no_bios.bios_path.clear();
  // game_file_remember stored the good path here a few lines up; left in place, it would satisfy
  // the resolve even with the configured path cleared.
  fs::remove(f.cfg_file);
  EXPECT_FALSE(session_resolve_game_files(no_bios, f.argv0, &error));
  EXPECT_EQ(error, "BIOS resolution failed: GBA BIOS: no file selected (dialog cancelled).");

  // The ROM request is named after the game, or generically without a name.
  GameConfig unnamed;
  EXPECT_EQ(rom_file_request(unnamed).name, "game ROM");
  EXPECT_EQ(rom_file_request(cfg).name, "Lumetide");
  EXPECT_EQ(bios_file_request(unnamed).expected_sha1, retail_bios_sha1());
  // An empty digest falls back to the retail one, just like a configuration that never set it.
  unnamed.bios_sha1.clear();
  EXPECT_EQ(bios_file_request(unnamed).expected_sha1, retail_bios_sha1());
}

TEST(GameFileResolve, RememberedPathFileAndProgramFolder) {
  ScratchDir dir("remember");
  const std::string file = dir.file("rom.cfg");
  EXPECT_EQ(read_remembered_path(file), "");
  write_remembered_path(file, "roms/my game.gba ");
  EXPECT_EQ(read_all(file), "roms/my game.gba \n");
  EXPECT_EQ(read_remembered_path(file), "roms/my game.gba ");  // trailing blank kept
  // Both \r at the end of the first line go, and what follows the first \n is ignored.
  const std::string crlf = "a.gba\r\r\nsecond line\n";
  write_bytes(file, std::vector<uint8_t>(crlf.begin(), crlf.end()));
  EXPECT_EQ(read_remembered_path(file), "a.gba");

  // A name without a slash gives ".", a program in the root folder keeps "/", and a relative path
  // with a folder is made absolute against the current folder.
  EXPECT_EQ(program_folder(""), ".");
  EXPECT_EQ(program_folder("lumetide"), ".");
  EXPECT_EQ(program_folder("/opt/game/lumetide"), "/opt/game");
  EXPECT_EQ(program_folder("/lumetide"), "/");
  EXPECT_EQ(program_folder("bin/lumetide"), (fs::current_path() / "bin").string());
}

TEST(GameFileResolve, WholeFileReadersAndFilters) {
  ScratchDir dir("read");
  std::vector<uint8_t> out{1, 2, 3};
  std::string error;
  EXPECT_FALSE(read_whole_file(dir.file("none"), out, &error));
  EXPECT_EQ(error, "could not open " + dir.file("none") + " (No such file or directory)");
  HashedFile hashed;
  EXPECT_FALSE(read_file_hashed(dir.file("none"), hashed, &error));
  EXPECT_EQ(error, "open failed: " + dir.file("none") + " (No such file or directory)");
  // The digests come out the same whether they follow the read on a helper thread (a file of
  // several pieces) or after it (a small one).
  for (const size_t size : {size_t(300), size_t(3 << 20) + 7}) {
    const std::vector<uint8_t> data = pattern_bytes(size, 9);
    write_bytes(dir.file("h"), data);
    ASSERT_TRUE(read_file_hashed(dir.file("h"), hashed, &error)) << error;
    EXPECT_EQ(hashed.data, data);
    uint8_t sha1[20];
    common::sha1(data.data(), data.size(), sha1);
    EXPECT_EQ(std::memcmp(hashed.sha1, sha1, 20), 0) << size;
    EXPECT_EQ(hashed.crc32, common::crc32(data.data(), data.size())) << size;
  }
  const std::vector<uint8_t> bytes = pattern_bytes(300, 4);
  write_bytes(dir.file("f"), bytes);
  ASSERT_TRUE(read_whole_file(dir.file("f"), out, &error));
  EXPECT_EQ(out, bytes);

  // A file of 2 GiB is refused by its size before any byte is read (sparse, so it costs
  // nothing here), each reader with its own text.
  {
    std::ofstream(dir.file("huge")).put('x');
    // Growing the file leaves a hole that takes up no disk space. The size equals the limit
    // exactly, so the limit itself is already refused.
    fs::resize_file(dir.file("huge"), kGameFileReadLimit);
  }
  EXPECT_FALSE(read_file_hashed(dir.file("huge"), hashed, &error));
  // hashed still held the 3 MiB from the loop above, so a refused read must also clear old data.
  EXPECT_TRUE(hashed.data.empty());
  EXPECT_EQ(error, "ftell failed: " + dir.file("huge"));
  EXPECT_FALSE(read_whole_file(dir.file("huge"), out, &error));
  EXPECT_EQ(error, "could not stat " + dir.file("huge"));
  EXPECT_FALSE(read_whole_file(fs::path(dir.path).string(), out, &error));
  EXPECT_EQ(error, "could not open " + fs::path(dir.path).string() + " (is a directory)") << "a folder";

  // The length is given because the string holds NULs and would otherwise end at the first one: 9
  // + 1 + 3 + 1 characters, plus the final NUL that closes the list, make 15.
  EXPECT_EQ(build_dialog_filter(nullptr), std::string("All Files\0*.*\0\0", 15));
  const char two[] = "Text\0*.txt\0Any\0*\0";
  // sizeof is 18 and counts the literal's own terminator, which serves as the second NUL at the
  // end of the list.
  EXPECT_EQ(build_dialog_filter(two), std::string(two, sizeof two));
  const auto filters = dialog_filters_from(nullptr);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].description, "All Files");
  EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.*"});
}

}  // namespace
}  // namespace velmora
