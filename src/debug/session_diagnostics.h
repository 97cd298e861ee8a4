// A small JSON snapshot of the touch service and of the game's own diagnostics, written into
// a rotating folder of at most eight files at exit and when the host goes to the background
// or is terminating. Active only when the game registers a touch or diagnostics hook and
// VELMORA_SESSION_DIAGNOSTICS is on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "session/run_options.h"

namespace velmora {

inline constexpr size_t kSessionDiagnosticsKeep = 8;

// The touch service's state object as raw JSON; until a touch service is installed the
// member reads null.
void session_diagnostics_set_touch_source(std::function<std::string()> source);

// Returns the path written, or "" when nothing was written.
std::string session_diagnostics_write(const RunOptions& options, const char* reason,
                                      uint64_t frame);

// Deletes the oldest "session-*.json" files of folder until `keep` remain.
void session_diagnostics_prune(const std::string& folder, size_t keep);

}  // namespace velmora
