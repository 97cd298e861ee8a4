// Recorded key input: the input trace file ("# velmora-keyinput-v1", then one
// "frame,0xKEYINPUT" record per line, active low) and its replay into key source 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
}

namespace velmora {

inline constexpr size_t kInputTraceMaxBytes = 64u << 20;

struct InputReplayEvent {
  uint64_t frame = 0;
  uint16_t keys = 0x3FF;
};

struct InputReplay {
  std::vector<InputReplayEvent> events;  // in frame order
  size_t next = 0;                       // first event not applied yet
};

// Parses a trace text. False with the one-line message the run prints.
bool session_parse_input_trace_text(const std::string& text, const std::string& path,
                                    InputReplay& out, std::string* error);
bool session_load_input_trace(const std::string& path, InputReplay& out, std::string* error);

// Sets key source 1 to the latest record whose frame is not above `frame`; before the first
// record's frame nothing changes.
void session_apply_replay(InputReplay& replay, gba::GbaBus& bus, uint64_t frame);

}  // namespace velmora
