// Argument vectors and in-process runs for the session tests (environment guards: the
// shared test_support::ScopedEnv).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "session/run_game.h"
#include "support/scoped_env.h"

namespace session_test {

// Owns the texts behind an argv; argv[0] is the program name.
struct Argv {
  std::vector<std::string> texts;
  std::vector<char*> ptrs;
  explicit Argv(std::vector<std::string> args) : texts(std::move(args)) {
    texts.insert(texts.begin(), "lumetide");
    for (std::string& t : texts) ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return int(texts.size()); }
  char** argv() { return ptrs.data(); }
};

// One in-process run_game with `folder` as the working folder (the settings folder of a
// program started without a path); -1 when the folder cannot be entered or left.
inline int run_game_in(const std::string& folder, const std::vector<std::string>& args,
                       const velmora::RunOptions& options) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd) || ::chdir(folder.c_str()) != 0) return -1;
  Argv argv(args);
  const int rc = velmora::run_game(argv.argc(), argv.argv(), options);
  if (::chdir(cwd) != 0) return -1;
  return rc;
}

}  // namespace session_test
