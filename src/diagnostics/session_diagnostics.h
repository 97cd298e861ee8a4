// A small JSON snapshot of the touch service and of the game's own diagnostics, written into
// a rotating folder of at most eight files at exit and when the host goes to the background
// or is terminating. Active only when the game registers a touch or diagnostics hook and
// VELMORA_SESSION_DIAGNOSTICS is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

inline constexpr size_t kSessionDiagnosticsKeep = 8;

// What the game registered that the snapshot reports on; the session fills it from its
// launch options.
struct SessionDiagnosticsSource {
  bool touch_mapped = false;  // the game maps touch input to keys
  // Appends the game's own diagnostics object (raw JSON) through `append`.
  std::function<void(void (*append)(void* context, const char* bytes, size_t count),
                     void* context)>
      game_report;
};

// The touch service's state object as raw JSON; until a touch service is installed the
// member reads null.
void session_diagnostics_set_touch_source(std::function<std::string()> source);

// Returns the path written, or "" when nothing was written.
std::string session_diagnostics_write(const SessionDiagnosticsSource& source, const char* reason,
                                      uint64_t frame);

// Deletes the oldest "session-*.json" files of folder until `keep` remain.
void session_diagnostics_prune(const std::string& folder, size_t keep);

}  // namespace velmora
