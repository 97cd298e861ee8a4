// Small text helpers shared by the line-based settings readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

// Splits at '\n'; a final line without a break is kept, an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text);

// Copies text into a fixed buffer: a null text reads as empty, the copy is cut to
// capacity - 1 bytes (and to max_bytes) and always NUL-terminated. Nothing for capacity 0.
void copy_text(char* dest, size_t capacity, const char* text, size_t max_bytes = SIZE_MAX);

// Whole-text equality with A-Z and a-z equal; a null text equals nothing.
bool ascii_iequals(const char* a, const char* b);

}  // namespace common
