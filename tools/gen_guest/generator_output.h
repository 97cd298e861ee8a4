// Writing a generator tool's output files: each through the crash-safe write, into a folder
// made first when it does not exist yet.
#pragma once

#include <string>

namespace guest_generator {

// Writes text to path, creating the folders above it. False with one line on standard error,
// prefixed with the tool's name, that names the folder or the file that could not be made.
bool generator_write_output(const char* tool, const std::string& path, const std::string& text);

}  // namespace guest_generator
