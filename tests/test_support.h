// Helpers shared by the unit tests: where the public test programs are, scratch folders, and
// (through support/scoped_env.h) the environment guards every test uses.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace test_support {

// The public test programs folder, or "" when it is absent (tests then GTEST_SKIP).
inline std::string testroms_dir() {
  const std::filesystem::path dir(VELMORA_TESTROMS_DIR);
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir.string() : std::string();
}

#define VELMORA_REQUIRE_TESTROMS(var)                                                   \
  const std::string var = ::test_support::testroms_dir();                               \
  if (var.empty()) GTEST_SKIP() << "public test programs not found at " VELMORA_TESTROMS_DIR

inline std::vector<uint8_t> read_binary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `data` to `path`, making the folders above it first.
inline void write_binary(const std::string& path, const std::vector<uint8_t>& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A fresh folder under the system temp folder, removed when the object goes.
struct ScratchDir {
  std::filesystem::path path;
  explicit ScratchDir(const std::string& tag) {
    path = std::filesystem::temp_directory_path() /
           ("velmora_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace test_support
