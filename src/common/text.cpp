#include "common/text.h"

#include <cstdint>
#include <cstring>

namespace common {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void copy_text(char* dest, size_t capacity, const char* text, size_t max_bytes) {
  if (!dest || capacity == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n > max_bytes) n = max_bytes;
  if (n > capacity - 1) n = capacity - 1;
  if (n > 0) std::memmove(dest, text, n);
  dest[n] = '\0';
}

bool ascii_iequals(const char* a, const char* b) {
  if (!a || !b) return false;
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c); };
  for (; *a && *b; ++a, ++b)
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

}  // namespace common
