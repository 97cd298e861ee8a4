#include "debug_server/debug_client_path.h"

#include <filesystem>
#include <system_error>

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool lexically_confined(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  // Windows forms: a drive letter or a backslash separator.
  if (path.size() >= 2 && path[1] == ':') return false;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  for (const fs::path& part : fs::path(path))
    if (part == "..") return false;
  return true;
}

// The path, with the symbolic links of its existing part resolved, still lies in the folder.
bool resolves_inside(const fs::path& folder, const std::string& path) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(folder / path, ec);
  if (ec) return false;
  auto f = folder.begin();
  auto r = resolved.begin();
  for (; f != folder.end(); ++f, ++r)
    if (r == resolved.end() || *f != *r) return false;
  return r != resolved.end();
}

}  // namespace

bool debug_client_path_ok(const std::string& path, std::string* error) {
  std::error_code ec;
  const fs::path folder = fs::canonical(fs::current_path(ec), ec);
  if (lexically_confined(path) && !ec && resolves_inside(folder, path)) return true;
  if (error) *error = kDebugPathRefused;
  return false;
}

}  // namespace velmora
