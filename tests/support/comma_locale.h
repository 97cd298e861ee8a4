// A numeric locale with a decimal comma for the duration of a test, so the tests can show
// that numbers are read and written in the C locale whatever the process runs in. The
// locale is compiled into a scratch folder with localedef (the locales package) and found
// through LOCPATH; `active` is false when that is not possible and the test skips.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace test_support {

struct CommaLocale {
  ScratchDir dir{"comma_locale"};
  ScopedEnv locpath{"LOCPATH", std::nullopt};
  bool active = false;

  CommaLocale() {
    const std::string out = dir.file("de_DE.UTF-8");
    std::vector<std::string> args = {"localedef", "-i", "de_DE", "-f", "UTF-8", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    int status = 0;
    waitpid(pid, &status, 0);
    locpath.set(dir.path.string());
    active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    active = active && std::string(probe) == "0,5";
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
  }
};

}  // namespace test_support
