// The external compilers of self-heal: where they and the overlay header are found, the two
// argument vectors, and running one as a child process with its output in a log file. The
// compiler is started from an argument vector, never a shell, so no cache path can become a
// command.
#pragma once

#include <string>
#include <vector>

namespace armv4t {

// Folder of the running program, or empty when it cannot be found.
std::string self_heal_exe_dir();
// exe folder / overlay_toolchain / tcc / tcc when that file exists, else empty.
std::string self_heal_tcc_path();
bool self_heal_tcc_available();
// The include options of the compiler's argument vector, each "-I<folder>": the overlay
// toolchain's include folder beside the program, or the source tree's src/runtime and
// src/armv4t (see the .cpp for the order of preference).
std::vector<std::string> self_heal_include_dirs();

// The PATH probe of the automatic backend choice: `path` split at ':', each absolute entry in
// turn tried for g++, gcc, cc and clang in that order; the first executable file found, or
// empty. Only the choice of backend rests on it, never the compiler the gcc backend runs.
std::string self_heal_path_probe(const char* path);
// Whether PATH holds such a compiler. Probed once per process.
bool self_heal_path_has_compiler();

// The compiler a backend runs: tcc from VELMORA_HEAL_TCC, the bundled one, or the system's
// tcc found in PATH; g++ from VELMORA_HEAL_CXX or the built-in absolute path. A bare name
// (no '/') is looked up in PATH's absolute entries; empty when it is found nowhere.
std::string self_heal_compiler(int backend);
// The whole argument vector that builds `temporary` (a shared library) from `source`.
std::vector<std::string> self_heal_compiler_args(int backend, const std::string& compiler,
                                                 const std::string& temporary, const std::string& source);

// Runs the compiler with standard input on the null device and standard output and error
// in log_path (created anew). The exit code; a signal counts as failure (128 + signal);
// -1 when it could not be started, with the reason in error and in the log.
int self_heal_run_compiler(const std::vector<std::string>& args, const std::string& log_path, std::string* error);

}  // namespace armv4t
