// Small path and text routines of the game shell: the folder of the program as it was
// started, configured file names beside it and the one-line remembered-path files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Folder part of argv[0] as written (trailing separators dropped, a root kept); "." when
// argv[0] is missing, empty or has no folder part. Nothing is made absolute.
std::string shell_program_folder(const std::vector<std::string>& args);

// The override name when present and not empty, else the default; a relative name is
// joined to the shell folder.
std::string shell_config_file_path(const std::string& shell_folder, const char* override_name,
                                   const char* default_name);

// First line of the file without trailing CR, LF, blanks and tabs; "" when the file is
// missing, unreadable or empty.
std::string shell_read_first_line(const std::string& path);
// Replaces the file with the text and a line feed (written safely). Nothing happens for an
// empty text; false when the write failed.
bool shell_write_first_line(const std::string& path, const std::string& text);

// A remembered path resolved against the folder of the file it came from; "" when it names
// nothing that exists.
std::string resolve_remembered_path(const std::string& remembered,
                                    const std::string& remembered_file);

// Whether the path names any file-system entry. A path whose existence cannot be told
// counts as absent.
bool shell_path_exists(const std::string& path);

}  // namespace velmora
