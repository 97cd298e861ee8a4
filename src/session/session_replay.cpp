/*
 * Turns a recorded key trace into replay events in frame order. The loader reads the whole file
 * and passes its text to the parser, which checks each line that is neither empty nor a comment as
 * one record. A single bad line rejects the whole trace, so the caller gets either all events or
 * none with an error text.
 */
#include "session/session_replay.h"

#include "common/env.h"
#include "common/file_io.h"
#include "common/text.h"

namespace velmora {

namespace {

bool parse_record(const std::string& line, InputReplayEvent& out) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  const auto frame = common::parse_i64_decimal(line.substr(0, comma));
  const std::string value = common::trim_blanks(line.substr(comma + 1), common::kSpaceTab);
  if (!frame || *frame < 0 || value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
    return false;
  const auto keys = common::parse_u64_base0(value);
  if (!keys || *keys > 0x3FF) return false;
  out.frame = uint64_t(*frame);
  out.keys = uint16_t(*keys);
  return true;
}

}  // namespace

bool session_parse_input_trace_text(const std::string& text, const std::string& path,
                                    InputReplay& out, std::string* error) {
  out = InputReplay{};
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    InputReplayEvent ev;
    // Frames may repeat but not go back: 10, 10, 12 passes, while 10, 9 is refused at the 9.
    if (!parse_record(line, ev) || (!out.events.empty() && ev.frame < out.events.back().frame)) {
      if (error) *error = "[velmora:runtime] invalid input trace line: " + line;
      out.events.clear();
      return false;
    }
    out.events.push_back(ev);
  }
  if (out.events.empty()) {
    if (error) *error = "[velmora:runtime] input trace has no events: " + path;
    return false;
  }
  return true;
}

bool session_load_input_trace(const std::string& path, InputReplay& out, std::string* error) {
  std::string text;
  if (!common::read_text_file(path, text, kInputTraceMaxBytes, nullptr)) {
    if (error) *error = "[velmora:runtime] could not open input trace " + path;
    return false;
  }
  return session_parse_input_trace_text(text, path, out, error);
}

}  // namespace velmora
