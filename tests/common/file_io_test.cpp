/*
 * Checks file writing, copying, reading and clean-up on real files, and the platform helpers for
 * the program's folder, discard targets and message boxes. The file tests run in a fixture that
 * gives each an empty folder; most act through the common functions, then read the result back or
 * count the folder's entries, where a stray temporary would show as an extra one. Child processes
 * supply an ended process id and writes killed half-way. Some helpers keep process-wide state, so
 * tests that change it in this process put it back.
 */
#include "common/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

// The folder name carries the process id, so test processes running side by side do not share it.
// Tests within one process reuse the name one after another and rely on it being emptied around
// each.
class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora_fileio_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The second text is shorter on purpose: writing 3 bytes over the 12 of "old contents" without
// replacing the whole file would read back as "new contents".
TEST_F(FileIo, SafeWriteReplacesWholeAndLeavesNoTemporary) {
  const std::string path = (dir_ / "save.sav").string();
  std::string err;
  ASSERT_TRUE(common::safe_write_file(path, std::string("old contents"), &err)) << err;
  ASSERT_TRUE(common::safe_write_file(path, std::string("new"), &err)) << err;
  std::string back;
  ASSERT_TRUE(common::read_text_file(path, back, 1024, &err)) << err;
  EXPECT_EQ(back, "new");
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(dir_)) (void)e, ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(FileIo, SafeCopyReplacesWholeOrLeavesTheTargetAlone) {
  const std::string source = (dir_ / "source.bin").string();
  const std::string target = (dir_ / "target.bin").string();
  std::string err;
  std::string big(20000, 'a');
  // Letters that change make a misplaced block visible: 4096 bytes written one block too far, say,
  // would be 4096 % 26 = 14 letters out of step.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  ASSERT_TRUE(common::safe_write_file(source, big, &err)) << err;
  ASSERT_TRUE(common::safe_write_file(target, std::string("old"), &err)) << err;
  ASSERT_TRUE(common::safe_copy_file(source, target, &err)) << err;
  std::string back;
  ASSERT_TRUE(common::read_text_file(target, back, 1 << 20, &err)) << err;
  EXPECT_EQ(back, big);
  // A missing source or a folder as the source changes nothing and leaves no temporary.
  ASSERT_TRUE(common::safe_write_file(target, std::string("old"), &err)) << err;
  EXPECT_FALSE(common::safe_copy_file((dir_ / "missing").string(), target, &err));
  EXPECT_FALSE(common::safe_copy_file(dir_.string(), target, &err));
  // The target was set back to "old" before the two refused copies, so a copy that emptied or
  // partly overwrote it before failing shows up here.
  ASSERT_TRUE(common::read_text_file(target, back, 1024, &err)) << err;
  EXPECT_EQ(back, "old");
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(dir_)) (void)e, ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST_F(FileIo, SafeWriteNeverReplacesSpecialFiles) {
  std::string err;
  EXPECT_FALSE(common::safe_write_file(dir_.string(), std::string("x"), &err));
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_FALSE(common::safe_write_file("/dev/null", std::string("x"), &err));
  // A write that swaps a new file into place could, given the rights, turn the device into an
  // ordinary file, so its type is checked again after the refusal.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(FileIo, SafeWriteIntoMissingFolderFailsAndKeepsNothing) {
  std::string err;
  EXPECT_FALSE(common::safe_write_file((dir_ / "nope" / "x.bin").string(), std::string("x"), &err));
  EXPECT_NE(err.find("cannot create"), std::string::npos) << err;
}

TEST_F(FileIo, ReadRefusesOversizeAndNonRegular) {
  const std::string path = (dir_ / "big.bin").string();
  std::string err;
  ASSERT_TRUE(common::safe_write_file(path, std::string(100, 'x'), &err));
  std::vector<uint8_t> out;
  // The size limit is inclusive: the 100-byte file is refused at 99 and read at 100.
  EXPECT_FALSE(common::read_file(path, out, 99, &err));
  EXPECT_NE(err.find("too large"), std::string::npos) << err;
  EXPECT_TRUE(common::read_file(path, out, 100, &err));
  EXPECT_EQ(out.size(), 100u);
  EXPECT_FALSE(common::read_file(dir_.string(), out, 100, &err));
  EXPECT_FALSE(common::read_file((dir_ / "missing").string(), out, 100, &err));
}

TEST_F(FileIo, RemoveRegularFileNeverTouchesFoldersOrLinks) {
  const fs::path sub = dir_ / "folder";
  fs::create_directories(sub);
  // The folder is empty, so a plain C remove() would delete it; the refusal has to come from the
  // file type.
  EXPECT_FALSE(common::remove_regular_file(sub.string()));
  EXPECT_TRUE(fs::exists(sub));
  const fs::path target = dir_ / "target.txt";
  std::ofstream(target) << "keep";
  const fs::path link = dir_ / "link";
  fs::create_symlink(target, link);
  // The link leads to a regular file and is still refused, so the type is judged on the link
  // itself.
  EXPECT_FALSE(common::remove_regular_file(link.string()));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(common::remove_regular_file(target.string()));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(common::remove_regular_file(platform::null_device()));
}

// What a killed write left beside a file goes at the next start; everything that may belong
// to a running write, to someone else or to another file stays.
TEST_F(FileIo, StaleTemporariesOfKilledWritesGo) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and buffered output the child copied from the test process,
  // which could otherwise be printed twice.
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a process id that no longer runs
  const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
  const std::string save = (dir_ / "game.sav").string();
  const auto make = [&](const std::string& name) { std::ofstream(dir_ / name) << "partial"; };
  make("game.sav");
  // These two have the full form (the file's name, ".tmp.", a process id, a number), are regular
  // files and have an owner that has ended. All three conditions are needed for removal.
  make("game.sav.tmp." + gone + ".0");
  make("game.sav.tmp." + gone + ".17");
  // Near misses that must stay: no id, an id that is not a number, id 0, another file's name, one
  // part too many, and an empty last part.
  const char* const kept[] = {"game.sav.tmp.", "game.sav.tmp.x.0", "game.sav.tmp.0.0",
                              "other.sav.tmp.1.0", "game.sav.tmp.1.2.3", "game.sav.tmp.1."};
  for (const char* name : kept) make(name);
  make("game.sav.tmp." + alive + ".0");  // a running process may still be writing it
  make("game.sav.tmp." + std::to_string(::getpid()) + ".4");
  make("other.sav.tmp." + gone + ".0");
  fs::create_directory(dir_ / ("game.sav.tmp." + gone + ".1"));
  fs::create_symlink(dir_ / "game.sav", dir_ / ("game.sav.tmp." + gone + ".2"));

  EXPECT_EQ(common::remove_stale_temporaries(save), 2u);
  EXPECT_FALSE(fs::exists(dir_ / ("game.sav.tmp." + gone + ".0")));
  EXPECT_FALSE(fs::exists(dir_ / ("game.sav.tmp." + gone + ".17")));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_TRUE(fs::exists(dir_ / ("game.sav.tmp." + alive + ".0")));
  EXPECT_TRUE(fs::exists(dir_ / ("game.sav.tmp." + std::to_string(::getpid()) + ".4")));
  EXPECT_TRUE(fs::exists(dir_ / ("other.sav.tmp." + gone + ".0")));
  EXPECT_TRUE(fs::is_directory(dir_ / ("game.sav.tmp." + gone + ".1")));
  EXPECT_TRUE(fs::is_symlink(dir_ / ("game.sav.tmp." + gone + ".2")));
  EXPECT_TRUE(fs::exists(dir_ / "game.sav"));
  // A folder that does not exist gives a count of 0.
  EXPECT_EQ(common::remove_stale_temporaries((dir_ / "missing" / "x.sav").string()), 0u);
}

// A write killed half-way, after some of its bytes went to disk, leaves the old file whole and
// nothing beside it; the same holds on the named-temporary path once the next write of that
// file has run, which first removes what a killed write of it left.
TEST_F(FileIo, AKilledWriteLeavesNothingBehind) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Each round has its own file name, so the write after the kill is this process's first safe
    // write of that path in both rounds.
    const std::string name = named ? "named.state" : "slot.state";
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "old";  // not this process's write: its first one comes after the kill
    // The pipe lets the parent wait until the child has handed over its bytes; an earlier kill
    // could come before the write began and prove nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, so the switch changes only in the child's copy of memory.
      common::safe_write_named_temporaries_for_tests(named);
      common::safe_write_file_with(path, [&](const common::SafeWriteSink& sink) {
        const std::string part(100000, 'n');
        sink(part.data(), part.size());
        [[maybe_unused]] const ssize_t said = ::write(ready[1], "w", 1);
        // pause() returns after a handled signal, hence the loop. The callback never finishes, so
        // the write is never completed.
        for (;;) ::pause();
        return true;
      }, nullptr);
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so if the child dies early this read returns 0 and
    // the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    // Until it is waited for, a killed child keeps its process id as a zombie; reaping it frees
    // the id before the next write looks for leftovers.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(dir_)) left += e.path().filename() != name;
    // An unnamed temporary has no folder entry and goes with its process, which gives 0; a named
    // one outlives its writer, which gives 1.
    EXPECT_EQ(left, named ? 1u : 0u) << "only a named temporary stands until the next write";
    std::string back;
    ASSERT_TRUE(common::read_text_file(path, back, 1024, nullptr));
    EXPECT_EQ(back, "old");
    ASSERT_TRUE(common::safe_write_file(path, std::string("new"), nullptr));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

// The named-temporary path, as on a file system without unnamed files: whole replacement, no
// temporary left, and nothing special replaced.
TEST_F(FileIo, NamedTemporariesReplaceWholeToo) {
  // The switch holds for the whole process. The checks up to the reset use EXPECT, because a
  // failing ASSERT would return at once and leave it on for later tests.
  common::safe_write_named_temporaries_for_tests(true);
  const std::string path = (dir_ / "save.sav").string();
  std::string err;
  EXPECT_TRUE(common::safe_write_file(path, std::string("old contents"), &err)) << err;
  EXPECT_TRUE(common::safe_write_file(path, std::string("new"), &err)) << err;
  EXPECT_FALSE(common::safe_write_file(dir_.string(), std::string("x"), &err));
  common::safe_write_named_temporaries_for_tests(false);
  std::string back;
  ASSERT_TRUE(common::read_text_file(path, back, 1024, &err)) << err;
  EXPECT_EQ(back, "new");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

// The program's folder comes from argv[0] as started: a symlink's own folder, a bare name
// looked up on PATH, and the running binary only when argv[0] gives nothing.
TEST(Platform, ExecutableFolderFollowsArgvZero) {
  const fs::path scratch = fs::temp_directory_path() / ("velmora_exe_folder_" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "real");
  fs::create_directories(scratch / "links");
  fs::create_directories(scratch / "plain");
  { std::ofstream(scratch / "real" / "game") << "#!/bin/sh\n"; }
  // Only this copy may be executed. PATH lists the folder with the other "game" first, so an
  // answer of links shows that one was passed over.
  fs::permissions(scratch / "real" / "game", fs::perms::owner_all);
  fs::create_symlink(scratch / "real" / "game", scratch / "links" / "game");
  { std::ofstream(scratch / "plain" / "game") << "not executable"; }
  const std::string cwd = fs::current_path().string();
  const std::string running = fs::read_symlink("/proc/self/exe").parent_path().string();
  // The file without execute permission is passed over, as the shell would.
  test_support::ScopedEnv path("PATH", (scratch / "plain").string() + ":" + (scratch / "links").string());

  struct Case {
    const char* argv0;
    std::string folder;
  };
  // Case stores only a pointer for argv0, so this string has to live until the loop is done.
  const std::string link = (scratch / "links" / "game").string();
  // Paths are tidied: in "/opt/./game/../game/lumetide" the "." goes and "game/.." cancels out,
  // leaving "/opt/game". A file directly under the root gives "/", not an empty string. A relative
  // path with a slash is joined to the current folder, not looked up on PATH.
  const Case cases[] = {
      {"/opt/game/lumetide", "/opt/game"},
      {"/lumetide", "/"},
      {"/opt/./game/../game/lumetide", "/opt/game"},
      {"bin/lumetide", cwd + "/bin"},
      {"./lumetide", cwd},
      {link.c_str(), (scratch / "links").string()},  // the symlink's folder, not the target's
      {"game", (scratch / "links").string()},         // found through PATH
      {"not_on_path_anywhere", running},
      {"", running},
      {nullptr, running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 ? c.argv0 : "(null)");
    EXPECT_EQ(platform::executable_folder(c.argv0), c.folder);
  }
  fs::remove_all(scratch);
}

// Code without argv[0] at hand asks for the folder the program settled on at start.
TEST(Platform, ExecutableFolderOnceKnown) {
  const std::string folder = platform::executable_folder();
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
  platform::set_executable_folder("/tmp/elsewhere");
  EXPECT_EQ(platform::executable_folder(), "/tmp/elsewhere");
  EXPECT_NE(platform::executable_folder("/opt/game/lumetide"), "/tmp/elsewhere");  // argv[0] given wins
  // Dropping the stored folder brings back the first answer and keeps the made-up one from
  // reaching later tests.
  platform::reset_executable_folder();
  EXPECT_EQ(platform::executable_folder(), folder);
}

TEST(Platform, DiscardTargets) {
  EXPECT_TRUE(platform::is_discard_target("NUL"));
  EXPECT_TRUE(platform::is_discard_target("/dev/null"));
  EXPECT_FALSE(platform::is_discard_target("out.txt"));
}

TEST(Platform, MessageBoxAlwaysWritesOneLineAndCallsTheUi) {
  std::string seen;
  platform::set_message_box_ui([&](const std::string& t, const std::string& m) { seen = t + "|" + m; });
  ::testing::internal::CaptureStderr();
  platform::message_box("Lumetide", "two\nlines");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The callback writes to the local string through a reference, so it must be unset before this
  // function returns.
  platform::set_message_box_ui(nullptr);
  // The line break inside the message becomes a blank on stderr, so one call gives one line, while
  // the callback gets the text unchanged.
  EXPECT_EQ(err, "Lumetide: two lines\n");
  EXPECT_EQ(seen, "Lumetide|two\nlines");
}

}  // namespace
