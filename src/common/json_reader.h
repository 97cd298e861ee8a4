// A small reader of one JSON text (a debug request line) into a tree of values, with two
// member accessors. It keeps only the first error it meets ("<message> at offset <n>"),
// limits nesting to 65 levels, and reads the text by pointer and length: the text need
// not be NUL-terminated and may hold NUL bytes inside strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct JsonMember;

struct JsonValue {
  enum Kind : int32_t { kNull = 0, kBool = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5 };
  int32_t kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;                // UTF-8 bytes of a string
  std::vector<JsonValue> items;    // elements of an array, in order
  std::vector<JsonMember> members; // members of an object, sorted by key in byte order, unique
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

struct JsonParser {
  const char* text = nullptr;
  size_t length = 0;
  size_t pos = 0;
  std::string error;  // the first error met; empty until then
};

// Nesting deeper than this many containers inside the top-level value fails.
inline constexpr int kJsonMaxDepth = 65;

// Parses the whole text into out. On failure error_out (when given) receives the message;
// out is then partly filled and must not be used.
bool json_parse(JsonParser& parser, JsonValue& out, std::string* error_out);
inline bool json_parse_text(std::string_view text, JsonValue& out, std::string* error_out) {
  JsonParser p;
  p.text = text.data();
  p.length = text.size();
  return json_parse(p, out, error_out);
}

// Reads the one JSON string whose opening quote is at parser.pos, as the parser reads strings
// (every escape decoded, a surrogate pair as one UTF-8 character), and moves past its closing
// quote. False with parser.error set when no string starts there or it is bad or unterminated;
// `out` then holds what was decoded before the fault.
bool json_read_string(JsonParser& parser, std::string& out);

// The member's value, or null when value is not an object or has no such key.
const JsonValue* json_member(const JsonValue& value, std::string_view key);

// A number member truncated toward zero (clamped to the 64-bit range first); a string
// member read with strtoll in base 0 when at least one character was taken; else `fallback`.
int64_t json_member_int(const JsonValue& value, std::string_view key, int64_t fallback);

// A number member's value; 0 for any other kind or when absent.
double json_member_number(const JsonValue& value, std::string_view key);

}  // namespace common
