// The debug server's request helpers on any line: the command a line names, the integer and
// string parameters found by key, and the reply helpers' escaping. The first input byte picks
// the key; the rest is the line. A named command is the "cmd" member of a JSON object, or no
// member at all; an escaped text stays one JSON string.
#include <string>

#include "common/json_reader.h"
#include "debug_server/tcp_debug_request.h"
#include "fuzz_support.h"

namespace {
constexpr const char* kKeys[] = {"\"n\"", "\"addr\"", "\"len\"", "\"path\"", "\"cmd\"", "\"\"", "\"keyinput\""};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const char* key = kKeys[in.byte() % (sizeof kKeys / sizeof *kKeys)];
  const std::string_view line = in.rest();

  const velmora::TcpDebugCommand command = velmora::tcp_debug_request_command(line);
  if (command.from_member) {
    FUZZ_CHECK(velmora::tcp_debug_command_is(command, command.name));
    FUZZ_CHECK(!velmora::tcp_debug_command_is(command, command.name + "x"));
  }
  uint64_t number = 7;
  if (!velmora::tcp_debug_request_int(line, key, number)) FUZZ_CHECK(number == 7);
  std::string text;
  if (velmora::tcp_debug_request_string(line, key, text)) FUZZ_CHECK(text.size() <= line.size());

  // An escaped text (of a path or an error) between quotes reads back as one JSON string.
  std::string reply;
  velmora::tcp_debug_error_reply(reply, velmora::tcp_debug_escape(line));
  common::JsonValue parsed;
  bool plain = true;  // the reply holds no raw control bytes or broken UTF-8
  for (unsigned char c : line) plain = plain && c >= 0x20 && c < 0x80;
  if (plain) {
    FUZZ_CHECK(common::json_parse_text(reply, parsed, nullptr));
    const common::JsonValue* error = common::json_member(parsed, "error");
    FUZZ_CHECK(error && error->text == line);
  }
  std::string hex;
  velmora::tcp_debug_append_hex(hex, reinterpret_cast<const uint8_t*>(line.data()), line.size());
  FUZZ_CHECK(hex.size() == 2 * line.size() + 2);
  return 0;
}
