/*
 * Locates the compiler and the include folders for an overlay build, assembles the command and
 * runs it. Backend 1 means tcc; any other value takes the g++ path. A failed lookup travels on as
 * an empty string, through self_heal_compiler into the first argument, and self_heal_run_compiler
 * turns it into an error. Only the PATH probe's answer is kept between calls; the environment
 * overrides are read anew each time.
 */
#include "recompiler/overlay_compiler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/env.h"
#include "common/file_io.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "platform/program_lookup.h"

#ifndef VELMORA_HEAL_DEFAULT_CXX
#define VELMORA_HEAL_DEFAULT_CXX "/usr/bin/g++"
#endif
#ifndef VELMORA_HEAL_SOURCE_ROOT
#define VELMORA_HEAL_SOURCE_ROOT ""
#endif

namespace armv4t {

namespace {

// Follows symbolic links, so a dangling link counts as absent, while a folder counts as present.
bool exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// An unset variable and an empty one look the same to callers, which test only for emptiness.
std::string env_text(const char* name) { return common::env_get(name).value_or(""); }

// A name with a slash is returned unchecked; if it is wrong, that shows only when the program is
// started.
std::string resolve_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return platform::find_program(name.c_str());
}

}  // namespace

std::string self_heal_exe_dir() {
  const std::string folder = platform::executable_folder();
  // A folder of "." counts as unknown, so no toolchain path is ever built relative to the current
  // folder.
  return folder == "." ? std::string() : folder;
}

std::string self_heal_tcc_path() {
  const std::string dir = self_heal_exe_dir();
  if (dir.empty()) return {};
  const std::string path = dir + "/overlay_toolchain/tcc/tcc";
  return exists(path) ? path : std::string();
}

bool self_heal_tcc_available() { return !self_heal_tcc_path().empty(); }

// The toolchain folder beside the program serves a moved or installed program; the source
// tree (the one this program was built from) serves a developer build, unless the
// environment asks for the bundled toolchain alone.
std::vector<std::string> self_heal_include_dirs() {
  const std::string dir = self_heal_exe_dir();
  const std::string toolchain = dir.empty() ? std::string() : "-I" + dir + "/overlay_toolchain/include";
  const std::string root = VELMORA_HEAL_SOURCE_ROOT;
  const std::vector<std::string> tree = {"-I" + root + "/src/runtime", "-I" + root + "/src/armv4t"};
  // Decided before the source tree is looked at; with the program's folder unknown, even this
  // setting falls through to the tree.
  if (env_text("VELMORA_HEAL_BACKEND") == "auto-no-gcc" && !toolchain.empty()) return {toolchain};
  if (!root.empty() && exists(root + "/src/runtime/overlay_runtime_arm.h")) return tree;
  if (!toolchain.empty()) return {toolchain};
  return tree;
}

std::string self_heal_path_probe(const char* path) {
  if (!path) return {};
  const std::string list(path);
  size_t start = 0;
  // "/usr/bin::bin:/opt/b" gives "/usr/bin", "", "bin" and "/opt/b"; the middle two are skipped.
  // After the last entry, start lies past the end and the loop stops.
  while (start < list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    start = end + 1;
    // A relative entry would make the answer depend on the current folder.
    if (dir.empty() || dir[0] != '/') continue;
    for (const char* name : {"g++", "gcc", "cc", "clang"}) {
      const std::string candidate = dir + "/" + name;
      struct stat st {};
      // The regular-file test is needed because X_OK also succeeds on a folder that may be
      // searched.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
  }
  return {};
}

bool self_heal_path_has_compiler() {
  static std::once_flag once;
  static bool found = false;
  std::call_once(once, [] { found = !self_heal_path_probe(std::getenv("PATH")).empty(); });
  return found;
}

std::string self_heal_compiler(int backend) {
  if (backend == 1) {
    const std::string chosen = env_text("VELMORA_HEAL_TCC");
    // An override that resolves to nothing yields empty; it does not fall back to the bundled tcc.
    if (!chosen.empty()) return resolve_program(chosen);
    const std::string bundled = self_heal_tcc_path();
    if (!bundled.empty()) return bundled;
    return resolve_program("tcc");
  }
  const std::string chosen = env_text("VELMORA_HEAL_CXX");
  return resolve_program(chosen.empty() ? std::string(VELMORA_HEAL_DEFAULT_CXX) : chosen);
}

std::vector<std::string> self_heal_compiler_args(int backend, const std::string& compiler,
                                                 const std::string& temporary, const std::string& source) {
  std::vector<std::string> args = {compiler};
  if (backend == 1) {
    args.push_back("-shared");
  } else {
    for (const char* flag : {"-O2", "-std=gnu++17", "-fno-exceptions", "-fno-rtti", "-fPIC", "-shared"})
      args.push_back(flag);
  }
  for (const std::string& include : self_heal_include_dirs()) args.push_back(include);
  args.insert(args.end(), {"-o", temporary});
  // The option governs only the inputs after it, so it must precede the source. It makes g++ read
  // the file as C++ whatever its extension, which is why the emitted text has an extern "C"
  // branch.
  if (backend != 1) args.insert(args.end(), {"-x", "c++"});
  args.push_back(source);
  return args;
}

int self_heal_run_compiler(const std::vector<std::string>& args, const std::string& log_path, std::string* error) {
  std::string why;
  // Caught before any child starts; the reason goes to the log too, since no compiler will write
  // one.
  if (args.empty() || args[0].empty()) {
    why = "no compiler found (neither the environment, the overlay toolchain nor PATH names one)";
    common::safe_write_file(log_path, "self_heal: " + why + "\n", nullptr);
    if (error) *error = why;
    return -1;
  }
  const int code = platform::run_child_logged(args, log_path, &why);
  if (code == -1 && !why.empty()) {
    if (error) *error = "cannot start " + args[0] + ": " + why;
    common::safe_write_file(log_path, "self_heal: cannot start " + args[0] + ": " + why + "\n", nullptr);
  }
  return code;
}

}  // namespace armv4t
