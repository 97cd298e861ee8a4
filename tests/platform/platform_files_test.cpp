// The platform layer of self-heal: private folders and files, child processes started from
// an argument vector, and dynamic libraries opened by path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/child_process.h"
#include "platform/dynamic_library.h"
#include "platform/private_files.h"
#include "platform/program_lookup.h"
#include "test_support.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PrivateFiles, FoldersAreCreatedOwnerOnlyAndOpenOnesAreRefused) {
  test_support::ScratchDir dir("private");
  const std::string deep = dir.file("a/b/c");
  const mode_t old = ::umask(0);  // whatever the umask, new levels are 0700
  std::string why;
  EXPECT_TRUE(platform::create_private_folders(deep, &why)) << why;
  ::umask(old);
  for (const char* level : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(dir.file(level)), 0700u) << level;
  EXPECT_TRUE(platform::folder_is_private(deep, &why)) << why;

  ASSERT_EQ(::chmod(deep.c_str(), 0770), 0);
  EXPECT_FALSE(platform::folder_is_private(deep, &why));
  EXPECT_NE(why.find("writable by other users"), std::string::npos) << why;
  ASSERT_EQ(::chmod(deep.c_str(), 0702), 0);
  EXPECT_FALSE(platform::folder_is_private(deep, nullptr));

  // A file: group-writable and links are refused.
  const std::string file = dir.file("f");
  std::ofstream(file) << "x";
  ASSERT_EQ(::chmod(file.c_str(), 0620), 0);
  EXPECT_FALSE(platform::file_is_private(file, nullptr));
  EXPECT_TRUE(platform::make_file_private(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_TRUE(platform::file_is_private(file, &why)) << why;
  ASSERT_EQ(::symlink(file.c_str(), dir.file("link").c_str()), 0);
  EXPECT_FALSE(platform::file_is_private(dir.file("link"), &why));
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

// The cache's path from the file system root: its own levels real private folders, the
// folders above it closed to others unless sticky (as /tmp is).
TEST(PrivateFiles, TheCachePathIsCheckedFromTheRootWithoutFollowingItsOwnLinks) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    mode_t above;          // mode of the folder that holds the cache's base
    bool above_is_link;    // that folder is reached through a link
    bool own_level_link;   // a level of the cache itself is a link
    mode_t own_level;      // mode of that level
    bool other_owner;      // the folder above belongs to another user
    const char* refusal;   // empty: accepted; else text the reason holds
  };
  const Case cases[] = {
      {"closed folder above", 0755, false, false, 0700, false, ""},
      {"world-writable folder above", 0777, false, false, 0700, false, "above the cache is writable by other users"},
      {"sticky world-writable folder above", 01777, false, false, 0700, false, ""},
      {"reached through a link to a world-writable folder", 0777, true, false, 0700, false,
       "above the cache is writable by other users"},
      {"a level of the cache is a link", 0755, false, true, 0700, false, "is a symbolic link"},
      {"a level of the cache others may write", 0755, false, false, 0770, false, "writable by other users"},
      {"folder above owned by another user", 0755, false, false, 0700, true, "owned by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchDir dir("cachepath");
    const std::string real_above = dir.file("above");
    fs::create_directory(real_above);
    ASSERT_EQ(::chmod(real_above.c_str(), c.above), 0);
    if (c.other_owner && ::chown(real_above.c_str(), 4321, 4321) != 0) continue;  // not root: cannot set up
    std::string above = real_above;
    if (c.above_is_link) {
      above = dir.file("via");
      fs::create_directory_symlink(real_above, above);
    }
    const std::string base = above + "/cache";
    const std::string folder = base + "/rom/tcc";
    std::string why;
    ASSERT_TRUE(platform::create_private_folders(folder, &why)) << why;
    if (c.own_level_link) {
      const std::string elsewhere = dir.file("elsewhere");
      ASSERT_TRUE(platform::create_private_folders(elsewhere + "/tcc", &why)) << why;
      fs::remove_all(base + "/rom");
      fs::create_directory_symlink(elsewhere, base + "/rom");
    }
    ASSERT_EQ(::chmod((base + "/rom").c_str(), c.own_level), 0);
    const bool ok = platform::cache_path_is_private(base, folder, &why);
    if (*c.refusal == 0) {
      EXPECT_TRUE(ok) << why;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyStandAndNoShellRuns) {
  test_support::ScratchDir dir("child");
  const std::string sh = platform::find_program("sh");
  ASSERT_FALSE(sh.empty());
  // Quotes, `$`, backticks and ';' in one argument stay text: printf prints it verbatim.
  const std::string hostile = "a'b\"c $(touch pwned) `touch pwned2`; touch pwned3";
  const std::string log = dir.file("out.log");
  std::string why;
  const int code = platform::run_child_logged({"/usr/bin/printf", "%s", hostile}, log, &why);
  EXPECT_EQ(code, 0) << why;
  EXPECT_EQ(slurp(log), hostile);
  for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(std::ifstream(dir.file(name)).good());
  EXPECT_EQ(mode_of(log), 0600u);
  // The log is created anew: an existing file (or a planted link) under its name is refused.
  EXPECT_EQ(platform::run_child_logged({"/usr/bin/true"}, log, &why), -1);

  // Exit codes, a signal, and a program that cannot start.
  EXPECT_EQ(platform::run_child_logged({sh, "-c", "exit 3"}, dir.file("3.log"), nullptr), 3);
  EXPECT_EQ(platform::run_child_logged({sh, "-c", "kill -9 $$"}, dir.file("9.log"), nullptr), 128 + 9);
  EXPECT_EQ(platform::run_child_logged({dir.file("missing")}, dir.file("m.log"), &why), -1);
  EXPECT_FALSE(why.empty());
  // Standard input is the null device: cat ends at once.
  EXPECT_EQ(platform::run_child_logged({"/bin/cat"}, dir.file("cat.log"), nullptr), 0);
}

TEST(DynamicLibrary, OpensByPathFindsSymbolsAndReportsTheLoadersError) {
  test_support::ScratchDir dir("dl");
  const std::string cc = platform::find_program("tcc").empty() ? platform::find_program("cc") : platform::find_program("tcc");
  if (cc.empty()) GTEST_SKIP() << "no C compiler";
  const std::string source = dir.file("lib.c");
  std::ofstream(source) << "int answer(void) { return 42; }\n";
  const std::string lib = dir.file("lib.so");
  ASSERT_EQ(platform::run_child_logged({cc, "-shared", "-fPIC", "-o", lib, source}, dir.file("cc.log"), nullptr), 0)
      << slurp(dir.file("cc.log"));
  std::string why;
  void* handle = platform::library_open(lib, &why);
  ASSERT_NE(handle, nullptr) << why;
  auto answer = reinterpret_cast<int (*)()>(platform::library_symbol(handle, "answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(platform::library_symbol(handle, "missing"), nullptr);
  platform::library_close(handle);

  // A bare name is a path in the current folder, never a search of the system's folders.
  EXPECT_EQ(platform::library_open("libc.so.6", &why), nullptr);
  EXPECT_NE(why.find("libc.so.6"), std::string::npos) << why;
}

}  // namespace
