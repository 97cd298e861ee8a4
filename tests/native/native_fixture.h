// Paths of the guest programs built beside these tests and their labels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace native_test {

inline std::string guest(const std::string& name) { return std::string(VELMORA_BUILD_DIR) + "/tests/guest/" + name; }

// velmora_run built with every generated set (tests/native/CMakeLists.txt).
inline std::string native_driver() { return std::string(VELMORA_BUILD_DIR) + "/bin/velmora_run_native"; }

// Address of a label in a guest program's symbol list (nm -n).
inline uint32_t symbol(const std::string& program, const std::string& name) {
  std::ifstream in(guest(program + ".sym"));
  std::string address, type, label;
  while (in >> address >> type >> label)
    if (label == name) return uint32_t(std::stoul(address, nullptr, 16));
  ADD_FAILURE() << "no symbol " << name << " in " << program;
  return 0;
}

}  // namespace native_test
