/*
 * Turns JSON text into a JsonValue tree by recursive descent. json_parse starts parse_value, which
 * picks a parser by the next byte; arrays and objects call parse_value again for what they hold,
 * one depth further in. The parsing functions share one JsonParser, whose pos moves forward
 * through the text, and a false from fail passes straight up and ends the parse. Objects are
 * sorted as they close, and json_member's binary search relies on that order. The accessors work
 * on the finished tree and need no parser.
 */
#include "common/json_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"

namespace common {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool at_end(const JsonParser& p) { return p.pos >= p.length; }

void skip_space(JsonParser& p) {
  while (!at_end(p) && is_space(p.text[p.pos])) ++p.pos;
}

// Records the first error only; always returns false so callers can `return fail(...)`.
bool fail(JsonParser& p, const char* message, size_t offset) {
  if (p.error.empty()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s at offset %zu", message, offset);
    p.error = buf;
  }
  return false;
}

bool parse_value(JsonParser& p, JsonValue& out, int depth);

bool parse_literal(JsonParser& p, std::string_view literal) {
  // The length test comes first so that the view stays inside the text; pos is at most length
  // here, so the subtraction cannot wrap.
  if (p.length - p.pos < literal.size() || std::string_view(p.text + p.pos, literal.size()) != literal)
    return fail(p, "bad literal", p.pos);
  p.pos += literal.size();
  return true;
}

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

bool parse_number(JsonParser& p, JsonValue& out) {
  out.kind = JsonValue::kNumber;
  const size_t start = p.pos;
  if (!at_end(p) && (p.text[p.pos] == '+' || p.text[p.pos] == '-')) ++p.pos;
  while (!at_end(p) && is_number_char(p.text[p.pos])) ++p.pos;
  // Any byte that starts no other kind of value ends up here with an empty run. That is how the
  // trailing comma in "[1,]" is refused: the ']' is read as a missing value.
  if (p.pos == start) return fail(p, "expected value", p.pos);
  // The input is not NUL-terminated: convert a terminated copy of the run.
  const std::string run(p.text + start, p.pos - start);
  char* end = nullptr;
  out.number = strtod_c(run.c_str(), &end);
  // The run is collected by character set alone, so its form is checked here: "1-2" is one run,
  // but conversion stops after the "1" and the number is refused. A lone "-" fails too.
  if (end != run.c_str() + run.size()) return fail(p, "bad number", p.pos);
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_code_unit(JsonParser& p, uint32_t& unit) {
  if (p.length - p.pos < 4) return fail(p, "short unicode escape", p.pos);
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit(p.text[p.pos++]);
    // pos has already moved past the bad digit, so the reported offset is the one after it.
    if (d < 0) return fail(p, "bad unicode escape", p.pos);
    unit = unit << 4 | uint32_t(d);
  }
  return true;
}

// Writes one to four bytes by the size of cp, six bits in each byte after the first. 0xE9 gives C3
// A9, and 0x1F600 gives F0 9F 98 80.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool parse_unicode_escape(JsonParser& p, std::string& out) {
  uint32_t first = 0;
  if (!parse_code_unit(p, first)) return false;
  uint32_t cp = first;
  // A first unit in this range may be half of a pair. Six bytes must remain for the backslash, the
  // 'u' and four digits before they are looked at. D83D followed by DE00 gives 0x10000 + 0xF400 +
  // 0x200 = 0x1F600.
  if (first >= 0xD800 && first <= 0xDBFF && p.length - p.pos >= 6 && p.text[p.pos] == '\\' &&
      p.text[p.pos + 1] == 'u') {
    p.pos += 2;
    uint32_t second = 0;
    if (!parse_code_unit(p, second)) return false;
    // The second unit is taken as it comes; out-of-range pairs still give one code point.
    cp = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

bool parse_string(JsonParser& p, std::string& out) {
  ++p.pos;  // the opening quote
  out.clear();
  for (;;) {
    if (at_end(p)) return fail(p, "unterminated string", p.length);
    const char c = p.text[p.pos++];
    if (c == '"') return true;
    // Every byte but the quote and the backslash is copied as it stands, raw line breaks and NUL
    // bytes included. UTF-8 passes through whole, since neither of those two values occurs inside
    // a multi-byte character.
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at_end(p)) return fail(p, "unterminated string", p.length);
    const char e = p.text[p.pos++];
    switch (e) {
      case '"': case '/': case '\\': out += e; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':
        if (!parse_unicode_escape(p, out)) return false;
        break;
      default:
        return fail(p, "bad escape", p.pos);
    }
  }
}

bool parse_array(JsonParser& p, JsonValue& out, int depth) {
  ++p.pos;
  out.kind = JsonValue::kArray;
  skip_space(p);
  if (!at_end(p) && p.text[p.pos] == ']') {
    ++p.pos;
    return true;
  }
  for (;;) {
    // The element is parsed in place. The reference stays good because nested calls grow only the
    // element's own vectors, not this one. Elements are appended and nothing is cleared, so out
    // must start empty.
    out.items.emplace_back();
    if (!parse_value(p, out.items.back(), depth + 1)) return false;
    skip_space(p);
    if (!at_end(p) && p.text[p.pos] == ',') {
      ++p.pos;
      continue;
    }
    if (!at_end(p) && p.text[p.pos] == ']') {
      ++p.pos;
      return true;
    }
    return fail(p, "expected , or ]", p.pos);
  }
}

// Sorts the members by key and keeps the last of each duplicate (the later one wins).
void settle_members(std::vector<JsonMember>& members) {
  // The sort must be stable: equal keys stay in text order, so the last of a run is the one
  // written last. Members a:1, b:2, a:3 sort to a:1, a:3, b:2 and end as a:3, b:2.
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  std::vector<JsonMember> unique;
  unique.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    unique.push_back(std::move(members[i]));
  }
  members = std::move(unique);
}

bool parse_object(JsonParser& p, JsonValue& out, int depth) {
  ++p.pos;
  out.kind = JsonValue::kObject;
  skip_space(p);
  if (!at_end(p) && p.text[p.pos] == '}') {
    ++p.pos;
    return true;
  }
  for (;;) {
    skip_space(p);
    // Also reached after a comma, so an object with a trailing comma fails here.
    if (at_end(p) || p.text[p.pos] != '"') return fail(p, "expected key", p.pos);
    JsonMember member;
    if (!parse_string(p, member.key)) return false;
    skip_space(p);
    if (at_end(p) || p.text[p.pos] != ':') return fail(p, "expected :", p.pos);
    ++p.pos;
    if (!parse_value(p, member.value, depth + 1)) return false;
    out.members.push_back(std::move(member));
    skip_space(p);
    if (!at_end(p) && p.text[p.pos] == ',') {
      ++p.pos;
      continue;
    }
    if (!at_end(p) && p.text[p.pos] == '}') {
      ++p.pos;
      // Runs only once the closing brace is found; after a failure the members are still in text
      // order with duplicates, and json_member cannot search them.
      settle_members(out.members);
      return true;
    }
    return fail(p, "expected , or }", p.pos);
  }
}

bool parse_value(JsonParser& p, JsonValue& out, int depth) {
  // Bounds the recursion, and so the stack that hostile or broken input can use. The top-level
  // value has depth 0: 65 nested arrays pass if the innermost is empty, while an element inside it
  // would have depth 65 and fail.
  if (depth >= kJsonMaxDepth) return fail(p, "nesting too deep", p.pos);
  skip_space(p);
  if (at_end(p)) return fail(p, "unexpected end", p.length);
  switch (p.text[p.pos]) {
    case '"':
      out.kind = JsonValue::kString;
      return parse_string(p, out.text);
    case '[':
      return parse_array(p, out, depth);
    case '{':
      return parse_object(p, out, depth);
    case 't':
      out.kind = JsonValue::kBool;
      out.boolean = true;
      return parse_literal(p, "true");
    case 'f':
      out.kind = JsonValue::kBool;
      out.boolean = false;
      return parse_literal(p, "false");
    case 'n':
      out.kind = JsonValue::kNull;
      return parse_literal(p, "null");
    default:
      return parse_number(p, out);
  }
}

}  // namespace

bool json_read_string(JsonParser& parser, std::string& out) {
  out.clear();
  // With length 0 a null text counts as ended, so it is never dereferenced. No white space is
  // skipped: pos must already be on the quote.
  if (!parser.text) parser.length = 0;
  if (at_end(parser) || parser.text[parser.pos] != '"') return fail(parser, "expected string", parser.pos);
  return parse_string(parser, out);
}

bool json_parse(JsonParser& parser, JsonValue& out, std::string* error_out) {
  parser.pos = 0;
  if (!parser.text) parser.length = 0;
  skip_space(parser);
  if (parse_value(parser, out, 0)) {
    skip_space(parser);
    if (at_end(parser)) return true;
    // This message goes to error_out alone; parser.error is left as it was.
    if (error_out) *error_out = "trailing characters after JSON value";
    return false;
  }
  if (error_out) *error_out = parser.error.empty() ? "invalid JSON" : parser.error;
  return false;
}

const JsonValue* json_member(const JsonValue& value, std::string_view key) {
  if (value.kind != JsonValue::kObject) return nullptr;
  // Halves the sorted members, so the comparison here must order keys as settle_members does. It
  // finds the first key not below the wanted one, which still has to be tested for equality.
  const auto it = std::lower_bound(value.members.begin(), value.members.end(), key,
                                   [](const JsonMember& m, std::string_view k) { return m.key < k; });
  if (it == value.members.end() || it->key != key) return nullptr;
  return &it->value;
}

int64_t json_member_int(const JsonValue& value, std::string_view key, int64_t fallback) {
  const JsonValue* m = json_member(value, key);
  if (!m) return fallback;
  if (m->kind == JsonValue::kNumber) {
    // Converting a double outside the 64-bit range is undefined: clamp first (1e999 is
    // infinity). 2^63 is the first value that does not fit.
    const double v = m->number;
    if (!(v == v)) return fallback;
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(v);
  }
  if (m->kind == JsonValue::kString) {
    const char* begin = m->text.c_str();
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x10" gives 16, "010" gives 8. Reading stops at the
    // first character that does not fit, so "12abc" gives 12, and a number too large saturates. An
    // empty text takes nothing and leaves the fallback.
    const long long v = std::strtoll(begin, &end, 0);
    if (end != begin) return int64_t(v);
  }
  return fallback;
}

// A stored 0 and an absent member look the same here; a caller that must tell them apart asks
// json_member.
double json_member_number(const JsonValue& value, std::string_view key) {
  const JsonValue* m = json_member(value, key);
  return m && m->kind == JsonValue::kNumber ? m->number : 0.0;
}

}  // namespace common
