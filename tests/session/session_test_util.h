// Argument vectors and environment guards for the session tests.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/env.h"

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

// Sets (or unsets) one variable for the life of the object and restores it after.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(const char* n, std::optional<std::string> value) : name(n) {
    old = common::env_get(n);
    if (value) ::setenv(n, value->c_str(), 1);
    else ::unsetenv(n);
  }
  ~ScopedEnv() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

}  // namespace session_test
