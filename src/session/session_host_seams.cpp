/*
 * Keeps one process-wide set of host functions, empty until installed; installing replaces it
 * whole, and a filled open means available.
 */
#include "session/session_host_seams.h"

#include <utility>

namespace velmora {

namespace {
SessionHostSeams& seams() {
  static SessionHostSeams s;
  return s;
}
}  // namespace

void session_install_host_seams(SessionHostSeams s) { seams() = std::move(s); }
const SessionHostSeams& session_host_seams() { return seams(); }
bool session_host_available() { return static_cast<bool>(seams().open); }

}  // namespace velmora
