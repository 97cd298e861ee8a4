// The small request and reply helpers every debug command uses. A request that is a JSON
// object with a "cmd" string names its command there; any other line names it as a quoted
// word anywhere in the line (a bare `ping` keeps working). A parameter is found by its quoted
// key in the raw bytes. Replies are one JSON object each, built as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// True when `text` occurs anywhere in `line` (an empty text always does).
bool tcp_debug_line_contains(std::string_view line, std::string_view text);

// The command a request line names. from_member: the line is a JSON object with a "cmd"
// string member, whose value is `name`; a parameter value can then never pass for a command.
struct TcpDebugCommand {
  bool from_member = false;
  std::string name;
  std::string_view line;
};
TcpDebugCommand tcp_debug_request_command(std::string_view line);
// Whether the request names the command `word` (without quotes): the "cmd" member equal to
// it, or for any other line the quoted word anywhere in it.
bool tcp_debug_command_is(const TcpDebugCommand& command, std::string_view word);

// The integer after the first occurrence of `quoted_key` and its colon: blanks and double
// quotes are skipped, "0x"/"0X" selects hexadecimal, digits accumulate in 64 bits with
// wrap-around, the first non-digit ends the number. False (out unchanged) when the key, the
// colon or every digit is missing; a minus sign is no digit.
bool tcp_debug_request_int(std::string_view line, std::string_view quoted_key, uint64_t& out);

// The double-quoted string after the key and its colon, decoded as JSON decodes strings (the
// JSON reader's rule: every escape, a surrogate pair as one UTF-8 character). False when the
// value is not a quoted string, holds a bad escape or lacks its closing quote (out then holds
// what was decoded before the fault).
bool tcp_debug_request_string(std::string_view line, std::string_view quoted_key, std::string& out);

// Appends the bytes as lower-case hexadecimal between double quotes, two digits per byte.
void tcp_debug_append_hex(std::string& reply, const uint8_t* bytes, size_t count);

// Replaces the reply with {"ok":false,"error":"<text>"}; the text is put in as it stands.
void tcp_debug_error_reply(std::string& reply, std::string_view text);

// Appends ,"key":value.
void tcp_debug_append_u64_field(std::string& reply, const char* key, uint64_t value);

// The text with a backslash put before every double quote and every backslash, so a path
// or an error text from elsewhere stays one JSON string.
std::string tcp_debug_escape(std::string_view text);

// printf-style append.
void tcp_debug_appendf(std::string& reply, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace velmora
