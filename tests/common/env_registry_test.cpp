// The registry of environment variables against the sources and the README: every variable
// the code names is registered, every row is still read somewhere, and the README's table is
// the one the registry prints.
#include "common/env_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every string literal of the program's own prefixes (VELMORA_, VANTREL_, the launcher's ZPH_
// and PSX_LAUNCHER_) in its sources.
std::set<std::string> names_in_sources() {
  std::set<std::string> names;
  const std::regex literal("\"((VELMORA|VANTREL|ZPH|PSX_LAUNCHER)_[A-Z0-9_]+)\"");
  for (const char* folder : {"src", "apps", "launcher"}) {
    const fs::path root = fs::path(VELMORA_SOURCE_DIR) / folder;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      if (entry.path().filename() == "env_registry.cpp") continue;  // the rows themselves
      const std::string text = slurp(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        names.insert((*it)[1].str());
    }
  }
  return names;
}

TEST(EnvRegistry, RowsAreSortedUniqueAndComplete) {
  std::string previous;
  for (const common::EnvVariable& v : common::env_registry()) {
    SCOPED_TRACE(v.name);
    EXPECT_LT(previous, v.name) << "sorted by name, no name twice";
    previous = v.name;
    EXPECT_EQ(common::env_find(v.name), &v);
    EXPECT_NE(std::string(v.help), "");
    EXPECT_NE(std::string(v.unset), "");
    EXPECT_EQ(std::string(v.help).find('|'), std::string::npos) << "breaks the README table";
  }
  EXPECT_EQ(common::env_find("VELMORA_NOT_A_VARIABLE"), nullptr);
}

TEST(EnvRegistry, EveryVariableTheCodeNamesIsRegisteredAndEveryRowIsRead) {
  const std::set<std::string> used = names_in_sources();
  for (const std::string& name : used)
    EXPECT_NE(common::env_find(name), nullptr) << name << " is read but has no registry row";
  for (const common::EnvVariable& v : common::env_registry())
    EXPECT_TRUE(used.count(v.name)) << v.name << " has a row but nothing names it";
}

TEST(EnvRegistry, TheReadmeTableIsTheRegistrysTable) {
  const std::string readme = slurp(fs::path(VELMORA_SOURCE_DIR) / "README.md");
  const std::string table = common::env_registry_markdown();
  EXPECT_NE(readme.find(table), std::string::npos)
      << "README.md's table of environment variables differs from the registry: replace it "
         "with the output of build/bin/env_table";
}

}  // namespace
