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
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/digest.h"
#include "support/child_process.h"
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

// An Env value that removes the variable from the child's environment (as a user leaves it).
inline constexpr const char* kUnsetValue = "\x01unset";

// The launch of velmora_run (or another build of the driver, `exe`) in `dir`, output going
// to stdout.txt and stderr.txt there.
inline test_support::ChildLaunch velmora_launch(const std::string& dir, const std::vector<std::string>& args,
                                                const Env& env, const std::string& exe) {
  test_support::ChildLaunch launch;
  launch.program = exe;
  launch.argv = {exe};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.working_folder = dir;
  launch.unset = {"VELMORA_FORCE_INTERP", "DISPLAY", "WAYLAND_DISPLAY"};
  // Unset means on: a test that heals says so, and one that runs as users do unsets it.
  bool names_heal_switch = false;
  for (const auto& [name, value] : env) names_heal_switch = names_heal_switch || name == "VELMORA_SELFHEAL_RECOMPILE";
  if (!names_heal_switch && !std::getenv("VELMORA_SELFHEAL_RECOMPILE"))
    launch.set.push_back({"VELMORA_SELFHEAL_RECOMPILE", "0"});
  for (const auto& entry : env) {
    if (entry.second == kUnsetValue)
      launch.unset.push_back(entry.first);
    else
      launch.set.push_back(entry);
  }
  launch.stdout_path = dir + "/stdout.txt";
  launch.stderr_path = dir + "/stderr.txt";
  return launch;
}

// Starts the driver in `dir`; the child's pid.
inline pid_t spawn_velmora(const std::string& dir, const std::vector<std::string>& args, const Env& env,
                           const std::string& exe = velmora_run_path()) {
  return test_support::spawn_child(velmora_launch(dir, args, env, exe));
}

inline RunResult run_velmora(const std::string& dir, const std::vector<std::string>& args, const Env& env = {},
                             const std::string& exe = velmora_run_path()) {
  const test_support::ChildLaunch launch = velmora_launch(dir, args, env, exe);
  const test_support::ChildResult child = test_support::run_child(launch);
  RunResult r;
  r.exit_code = child.exit_code;
  r.out = child.out;
  r.err = child.err;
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

// The arguments of a windowed run of `rom` on `bios`, followed by `extra`.
inline std::vector<std::string> windowed_args(const std::string& rom, const std::string& bios,
                                              const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"--rom", rom, "--rom-sha1", sha1_of_file(rom), "--bios", bios, "--window"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// A run's result and the memories it dumped where it ended (work RAM and video RAM).
struct DumpedRun {
  RunResult result;
  std::string ewram, iwram, vram;
};

// Runs the driver in `folder` with the memories dumped there when the run ends.
inline DumpedRun run_velmora_dumping(const std::string& folder, const std::vector<std::string>& args, Env env,
                                     const std::string& exe = velmora_run_path()) {
  env.push_back({"VELMORA_EWRAM_DUMP", folder + "/ewram.bin"});
  env.push_back({"VELMORA_IWRAM_DUMP", folder + "/iwram.bin"});
  env.push_back({"VELMORA_VRAM_DUMP", folder + "/vram.bin"});
  DumpedRun o;
  o.result = run_velmora(folder, args, env, exe);
  o.ewram = slurp(folder + "/ewram.bin");
  o.iwram = slurp(folder + "/iwram.bin");
  o.vram = slurp(folder + "/vram.bin");
  return o;
}

// The little-endian word at `offset` of a memory dump; all ones past its end.
inline uint32_t dump_word(const std::string& bytes, size_t offset) {
  uint32_t w = 0xFFFFFFFFu;
  if (bytes.size() >= offset + 4) std::memcpy(&w, bytes.data() + offset, 4);
  return w;
}

// The overlays a self-heal start loaded from its cache, or -1 when self-heal is off.
inline int self_heal_warm_loaded(const RunResult& r) {
  const size_t at = r.out.find("self_heal_recompile=ENABLED");
  if (at == std::string::npos) return -1;
  const size_t n = r.out.find("warm_loaded=", at);
  return n == std::string::npos ? -1 : std::atoi(r.out.c_str() + n + 12);
}

inline size_t count_lines_with(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find(prefix, pos)) != std::string::npos; pos += prefix.size())
    if (pos == 0 || text[pos - 1] == '\n') ++n;
  return n;
}

}  // namespace session_test
