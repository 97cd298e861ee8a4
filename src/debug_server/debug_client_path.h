// Paths named by a debug client (save states, fingerprint files) stay inside the working
// folder: a client on the loopback port must not be able to read or replace files elsewhere.
#pragma once

#include <string>

namespace velmora {

inline constexpr char kDebugPathRefused[] = "path refused: only relative paths inside the working folder";

// True when `path` is relative, has no ".." component and no control character, and does not
// lead out of the working folder through a symbolic link. False with kDebugPathRefused.
bool debug_client_path_ok(const std::string& path, std::string* error);

}  // namespace velmora
