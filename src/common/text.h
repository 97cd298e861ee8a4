// Small text helpers shared by the line-based settings readers.
#pragma once

#include <string>
#include <vector>

namespace common {

// Splits at '\n'; a final line without a break is kept, an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace common
