// Small text helpers shared by the line-based settings readers, the JSON reader and the
// report writers. Numbers are read and written in the C locale whatever locale the process
// runs in ("0.5", never "0,5").
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// printf-style append to a string, of any length (formatted in a small buffer when it fits).
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vappendf(std::string& out, const char* format, va_list args);

// Splits at '\n'; a final line without a break is kept, an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text);

// Copies text into a fixed buffer: a null text reads as empty, the copy is cut to
// capacity - 1 bytes (and to max_bytes) and always NUL-terminated. Nothing for capacity 0.
void copy_text(char* dest, size_t capacity, const char* text, size_t max_bytes = SIZE_MAX);

// Whole-text equality with A-Z and a-z equal; a null text equals nothing.
bool ascii_iequals(const char* a, const char* b);
// The same over the whole views (lengths equal, a NUL byte compared like any other).
bool ascii_iequals(std::string_view a, std::string_view b);

// A-Z turned into a-z, every other byte as it is (whatever the process's locale).
char lower_ascii(char c);
std::string lower_ascii(std::string text);

// Which bytes a trim drops. kWhiteSpace is the C locale's isspace set; kSpaceTab is what the
// line-based files call a blank. A caller with other rules passes its own set.
inline constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
inline constexpr std::string_view kSpaceTab = " \t";

// The text without `blanks` at its front, at its back, or at both ends: views into the text
// (an all-blank text gives an empty view at its end for trim_front and trim_view, at its
// start for trim_back).
std::string_view trim_front(std::string_view text, std::string_view blanks = kWhiteSpace);
std::string_view trim_back(std::string_view text, std::string_view blanks = kWhiteSpace);
std::string_view trim_view(std::string_view text, std::string_view blanks = kWhiteSpace);

// A copy of trim_view: the text without blanks at either end.
std::string trim_blanks(std::string_view text, std::string_view blanks = kWhiteSpace);

// strtod of a NUL-terminated text in the C locale (same syntax, same end pointer).
double strtod_c(const char* text, char** end);

// atof in the C locale: the longest number at the start of the text (after blanks), 0 when
// there is none.
double atof_c(const std::string& text);

// printf's "%.<precision>f" and the stream default ("%g", six significant digits) in the
// C locale.
void append_fixed(std::string& out, double value, int precision);
std::string format_general6(double value);

}  // namespace common
