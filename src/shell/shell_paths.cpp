/*
 * Works out where the shell's files lie, and reads or writes the small files that remember a path
 * in their first line. A file that cannot be found or read comes back as an empty string or false,
 * so callers must test the result. Relative names are anchored to the program folder or to the
 * folder of the remembering file.
 */
#include "shell/shell_paths.h"

#include <filesystem>

#include "common/file_io.h"
#include "common/text.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Remembered-path files are small; anything larger is not ours.
constexpr size_t kSmallTextFileLimit = 1u << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string shell_program_folder(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return ".";
  const std::string& argv0 = args[0];
  const size_t slash = argv0.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // Strips a run of slashes: "a//g" gives "a", while "/g" leaves nothing, which means the root.
  size_t end = slash;
  while (end > 0 && argv0[end - 1] == '/') --end;
  if (end == 0) return "/";
  return argv0.substr(0, end);
}

std::string shell_config_file_path(const std::string& shell_folder, const char* override_name,
                                   const char* default_name) {
  const std::string name =
      (override_name && *override_name) ? override_name : (default_name ? default_name : "");
  const fs::path path(name);
  if (path.is_absolute()) return name;
  return (fs::path(shell_folder) / path).string();
}

std::string shell_read_first_line(const std::string& path) {
  std::string text;
  if (!common::read_text_file(path, text, kSmallTextFileLimit, nullptr)) return "";
  std::string line = text.substr(0, text.find('\n'));
  // Trims only the end, including the carriage return of a CRLF file; leading blanks stay part of
  // the path.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || is_blank(line.back())))
    line.pop_back();
  return line;
}

bool shell_write_first_line(const std::string& path, const std::string& text) {
  // With nothing to remember, the old file stays as it is and the call counts as a success.
  if (text.empty()) return true;
  // One line only: a line break inside the value would change what the file says.
  const std::string line = text.substr(0, text.find_first_of("\r\n"));
  return common::safe_write_file(path, line + "\n", nullptr);
}

bool shell_path_exists(const std::string& path) {
  if (path.empty()) return false;
  // With an error code, exists reports a file-system error instead of throwing it; such an error
  // counts as not found.
  std::error_code ec;
  const bool found = fs::exists(fs::path(path), ec);
  return !ec && found;
}

std::string resolve_remembered_path(const std::string& remembered,
                                    const std::string& remembered_file) {
  if (remembered.empty()) return "";
  fs::path path(remembered);
  // "roms/a.gba" remembered in "/cfg/rom.cfg" means "/cfg/roms/a.gba", whatever the working folder
  // is.
  if (path.is_relative()) path = fs::path(remembered_file).parent_path() / path;
  if (!shell_path_exists(path.string())) return "";
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  // Falls back to tidying the path as text, without resolving links.
  if (ec) return path.lexically_normal().string();
  return canonical.string();
}

}  // namespace velmora
