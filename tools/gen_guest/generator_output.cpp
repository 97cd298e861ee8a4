/*
 * Makes the parent folder, then hands the text to the safe write; a folder failure returns before
 * any write is tried.
 */
#include "generator_output.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/file_io.h"

namespace guest_generator {

bool generator_write_output(const char* tool, const std::string& path, const std::string& text) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // A bare name such as "a.cpp" has no parent to make. create_directories returns false for an
  // existing folder, so is_directory must come first.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec)) {
    std::fprintf(stderr, "%s: cannot create the output folder %s: %s\n", tool, folder.c_str(),
                 ec ? ec.message().c_str() : "it is not a folder");
    return false;
  }
  std::string error;
  if (common::safe_write_file(path, text, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
  return false;
}

}  // namespace guest_generator
