/*
 * Formats, splits, copies, trims and compares text, and converts between text and doubles. Reading
 * a number passes a C numeric locale object to the library call, while append_fixed and
 * format_general6 use std::to_chars, which ignores locales, so neither way changes the process's
 * own locale. Case folding works on byte ranges and leaves bytes outside A-Z alone. The trims
 * return views, so the text behind them must outlive the result; trim_blanks makes a copy instead.
 */
#include "common/text.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace common {

void vappendf(std::string& out, const char* format, va_list args) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so a second run needs a copy taken beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  // n leaves out the closing NUL: 511 bytes still fit the buffer, 512 do not.
  if (n >= 0 && size_t(n) < sizeof small) {
    out.append(small, size_t(n));
  } else if (n >= 0) {
    const size_t at = out.size();
    // Makes room for the NUL that vsnprintf writes, which the last resize drops again. The resize
    // may move the string's storage, so no argument may point into out.
    out.resize(at + size_t(n) + 1);
    std::vsnprintf(out.data() + at, size_t(n) + 1, format, again);
    out.resize(at + size_t(n));
  }
  va_end(again);
}

void appendf(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vappendf(out, format, args);
  va_end(args);
}

namespace {

#if defined(_WIN32)
_locale_t c_numeric_locale() {
  static const _locale_t c = _create_locale(LC_NUMERIC, "C");
  return c;
}
#else
locale_t c_numeric_locale() {
  // Built once and kept for the life of the process: every thread may read through it.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  return c;
}
#endif

}  // namespace

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the break: "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a" because
    // start then equals the size. A '\r' stays in its line.
    start = end + 1;
  }
  return lines;
}

void copy_text(char* dest, size_t capacity, const char* text, size_t max_bytes) {
  if (!dest || capacity == 0) return;
  // The length is measured up to the NUL before max_bytes applies, so the source must be
  // terminated even when only a part is wanted.
  size_t n = text ? std::strlen(text) : 0;
  if (n > max_bytes) n = max_bytes;
  if (n > capacity - 1) n = capacity - 1;
  // memmove allows text to overlap dest.
  if (n > 0) std::memmove(dest, text, n);
  dest[n] = '\0';
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string text) {
  for (char& c : text) c = lower_ascii(c);
  return text;
}

std::string_view trim_front(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  // npos is replaced by the size because substr throws for a start beyond the end.
  return text.substr(first == std::string_view::npos ? text.size() : first);
}

std::string_view trim_back(std::string_view text, std::string_view blanks) {
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view trim_view(std::string_view text, std::string_view blanks) {
  return trim_back(trim_front(text, blanks), blanks);
}

std::string trim_blanks(std::string_view text, std::string_view blanks) {
  return std::string(trim_view(text, blanks));
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

bool ascii_iequals(const char* a, const char* b) {
  return a && b && ascii_iequals(std::string_view(a), std::string_view(b));
}

double strtod_c(const char* text, char** end) {
#if defined(_WIN32)
  return _strtod_l(text, end, c_numeric_locale());
#else
  return strtod_l(text, end, c_numeric_locale());
#endif
}

double atof_c(const std::string& text) { return strtod_c(text.c_str(), nullptr); }

void append_fixed(std::string& out, double value, int precision) {
  char buf[400];  // the widest double in fixed notation is 309 digits before the point
  // A NaN comes out as "nan" whatever its sign bit.
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    return;
  }
  // Sign, 309 digits and point take 311 of the 400 bytes, so the largest values have room for 89
  // decimals. A result that does not fit appends nothing.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  out.append(buf, res.ec == std::errc() ? res.ptr : buf);
}

std::string format_general6(double value) {
  char buf[64];
  // Six digits turn 1234567 into "1.23457e+06" and leave 0.5 as "0.5".
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, res.ec == std::errc() ? res.ptr : buf);
}

}  // namespace common
