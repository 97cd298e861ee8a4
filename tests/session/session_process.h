// Runs velmora_run as a real process in a scratch folder and reads back what it printed and
// the guest state it reported, for the session's process and conformance tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/digest.h"
#include "test_support.h"

namespace session_test {

inline std::string velmora_run_path() { return std::string(VELMORA_BUILD_DIR) + "/bin/velmora_run"; }
inline std::string guest_image(const std::string& name) {
  return std::string(VELMORA_BUILD_DIR) + "/tests/guest/" + name;
}

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  // The final_regs line: r0..r15 then CPSR; empty when the line is missing.
  std::vector<uint32_t> regs;
  uint32_t reg(int n) const { return regs.size() == 17 ? regs[size_t(n)] : 0xDEADBEEFu; }
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint32_t> parse_final_regs(const std::string& out) {
  const size_t at = out.find("final_regs ");
  if (at == std::string::npos) return {};
  const std::string line = out.substr(at, out.find('\n', at) - at);
  std::vector<uint32_t> regs;
  static const std::regex kValue("=0x([0-9a-f]{8})");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), kValue); it != std::sregex_iterator(); ++it)
    regs.push_back(uint32_t(std::stoul((*it)[1].str(), nullptr, 16)));
  return regs.size() == 17 ? regs : std::vector<uint32_t>{};
}

using Env = std::vector<std::pair<std::string, std::string>>;

// Starts velmora_run (or another build of the driver, `exe`) in `dir`; returns the child's
// pid. Output goes to files in `dir`.
inline pid_t spawn_velmora(const std::string& dir, const std::vector<std::string>& args, const Env& env,
                           const std::string& exe = velmora_run_path()) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  ::unsetenv("VELMORA_FORCE_INTERP");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::dup2(err, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  ::_exit(127);
}

inline RunResult run_velmora(const std::string& dir, const std::vector<std::string>& args, const Env& env = {},
                             const std::string& exe = velmora_run_path()) {
  const pid_t pid = spawn_velmora(dir, args, env, exe);
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(dir + "/stdout.txt");
  r.err = slurp(dir + "/stderr.txt");
  r.regs = parse_final_regs(r.out);
  return r;
}

inline std::string sha1_hex(const std::vector<uint8_t>& bytes) {
  uint8_t d[20];
  common::sha1(bytes.data(), bytes.size(), d);
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (uint8_t b : d) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}
inline std::string sha1_of_file(const std::string& path) { return sha1_hex(test_support::read_binary(path)); }

// The arguments of a headless run of `rom` on `bios`.
inline std::vector<std::string> headless_args(const std::string& rom, const std::string& bios, int frames) {
  return {"--rom", rom, "--rom-sha1", sha1_of_file(rom), "--bios", bios, "--no-window", "--frames",
          std::to_string(frames)};
}

inline size_t count_lines_with(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find(prefix, pos)) != std::string::npos; pos += prefix.size())
    if (pos == 0 || text[pos - 1] == '\n') ++n;
  return n;
}

}  // namespace session_test
