// Recorded key input: the input trace file ("# velmora-keyinput-v1", then one
// "frame,0xKEYINPUT" record per line, active low). Its replay into key source 1 is
// input_replay_apply (debug/scripted_input.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/scripted_input.h"

namespace velmora {

inline constexpr size_t kInputTraceMaxBytes = 64u << 20;

// Parses a trace text. False with the one-line message the run prints.
bool session_parse_input_trace_text(const std::string& text, const std::string& path,
                                    InputReplay& out, std::string* error);
bool session_load_input_trace(const std::string& path, InputReplay& out, std::string* error);

}  // namespace velmora
