/*
 * Reads a command and its parameters out of one request line and builds replies as JSON text.
 * tcp_debug_request_command decides once how the line names its command, and tcp_debug_command_is
 * then tests candidate words against that result. The parameter readers share value_start and
 * search the raw line, not the parsed object, so they also work on lines that are not JSON.
 * TcpDebugCommand holds a view, so the line's buffer must outlive it.
 */
#include "debug_server/tcp_debug_request.h"

#include <cstdarg>
#include <cstdio>

#include "common/json_reader.h"
#include "common/text.h"

namespace velmora {

namespace {

// Where the value of a key begins: just after the first colon from the key's start.
bool value_start(std::string_view line, std::string_view quoted_key, size_t* at) {
  const size_t key = line.find(quoted_key);
  if (key == std::string_view::npos) return false;
  // Searching from the key skips colons earlier in the line. In {"addr":16} the key "addr" is
  // found at 1 and its colon at 7, so the value begins at 8.
  const size_t colon = line.find(':', key);
  if (colon == std::string_view::npos) return false;
  *at = colon + 1;
  return true;
}

int digit_value(char c, uint64_t base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool tcp_debug_line_contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

TcpDebugCommand tcp_debug_request_command(std::string_view line) {
  TcpDebugCommand command;
  command.line = line;
  // Only a line that opens an object is worth a parse; most clients send one each time.
  const size_t first = line.find_first_not_of(" \t\r");
  // This and the later early returns keep the line and leave from_member false, which sends
  // tcp_debug_command_is to its scan for the quoted word.
  if (first == std::string_view::npos || line[first] != '{') return command;
  common::JsonValue json;
  if (!common::json_parse_text(line, json, nullptr) || json.kind != common::JsonValue::kObject) return command;
  const common::JsonValue* cmd = common::json_member(json, "cmd");
  if (!cmd || cmd->kind != common::JsonValue::kString) return command;
  command.from_member = true;
  command.name = cmd->text;
  return command;
}

bool tcp_debug_command_is(const TcpDebugCommand& command, std::string_view word) {
  if (command.from_member) return command.name == word;
  const size_t at = command.line.find(word);
  // An unquoted hit does not end the scan. In ping "ping" the hit at 0 has no character before it,
  // and the one at 6 has quotes on both sides.
  for (size_t i = at; i != std::string_view::npos; i = command.line.find(word, i + 1))
    if (i > 0 && i + word.size() < command.line.size() && command.line[i - 1] == '"' &&
        command.line[i + word.size()] == '"')
      return true;
  return false;
}

bool tcp_debug_request_int(std::string_view line, std::string_view quoted_key, uint64_t& out) {
  size_t i = 0;
  if (!value_start(line, quoted_key, &i)) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '"')) ++i;
  uint64_t base = 10;
  if (line.size() - i >= 2 && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < line.size(); ++i, ++digits) {
    const int d = digit_value(line[i], base);
    if (d < 0) break;
    value = value * base + uint64_t(d);
  }
  // Counting digits tells a real 0 from a missing number: 0x alone fails here, while 0x1F gives 1
  // * 16 + 15 = 31.
  if (digits == 0) return false;
  out = value;
  return true;
}

bool tcp_debug_request_string(std::string_view line, std::string_view quoted_key, std::string& out) {
  size_t i = 0;
  if (!value_start(line, quoted_key, &i)) return false;
  while (i < line.size() && line[i] == ' ') ++i;
  // Cleared only once the key and colon are found, so a missing key leaves the caller's text
  // alone.
  out.clear();
  if (i >= line.size() || line[i] != '"') return false;
  common::JsonParser parser;
  parser.text = line.data();
  parser.length = line.size();
  parser.pos = i;
  return common::json_read_string(parser, out);
}

void tcp_debug_append_hex(std::string& reply, const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const size_t at = reply.size();
  // Two quotes plus two digits per byte; the write pointer is taken afterwards because resizing
  // may move the buffer.
  reply.resize(at + 2 + 2 * count);
  char* p = reply.data() + at;
  *p++ = '"';
  for (size_t i = 0; i < count; ++i) {
    *p++ = kDigits[bytes[i] >> 4];
    *p++ = kDigits[bytes[i] & 15];
  }
  *p = '"';
}

void tcp_debug_error_reply(std::string& reply, std::string_view text) {
  reply.assign("{\"ok\":false,\"error\":\"");
  reply.append(text);
  reply.append("\"}");
}

void tcp_debug_append_u64_field(std::string& reply, const char* key, uint64_t value) {
  tcp_debug_appendf(reply, ",\"%s\":%llu", key, static_cast<unsigned long long>(value));
}

std::string tcp_debug_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void tcp_debug_appendf(std::string& reply, const char* format, ...) {
  va_list args;
  va_start(args, format);
  common::vappendf(reply, format, args);
  va_end(args);
}

}  // namespace velmora
