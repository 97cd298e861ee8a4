// The small file helpers the model operations use: read a whole file, copy a file, the
// executable's folder, absolute paths, and the one-line files. Every file written here goes
// through the program's crash-safe write (a temporary file in the same folder, renamed over
// the target), so a reader sees the old or the new contents, never a part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest file the launcher reads whole (a cartridge, a patch, a save being rewritten)
// and the largest image a patch may produce: no cartridge is larger.
inline constexpr uint64_t kLauncherReadLimit = 128ull * 1024 * 1024;

// Reads a whole regular file of at most kLauncherReadLimit bytes; false (out emptied) when
// it does not open, is not a regular file, is larger, or reads short.
bool file_read_all(const char* path, std::vector<uint8_t>& out);

// Copies src over dst through a temporary file: dst holds its old or the whole new
// contents, never a part. False when src cannot be read or dst cannot be written.
bool file_copy(const char* src, const char* dst);

// True when the path names a regular file that opens for reading.
bool file_readable(const char* path);

// The running executable's folder into out (cut never: 0 when it does not fit); 1 on
// success. Nothing for a null out or a size of 1 or less.
int32_t exe_folder(char* out, size_t size);

// The path made absolute against the working folder and lexically normal; the path as
// given when that fails. Null reads as empty, and empty stays empty.
std::string launcher_absolute_path(const char* path);

// Writes text and a line end as the one line of dir/name (name alone without a folder;
// no doubled separator), or removes that file when the text is null or empty. Nothing when
// name is null or empty or the path is 1100 characters or more. False when the write (or a
// removal of an existing file) failed; the caller may ignore it.
bool file_write_line(const char* dir, const char* name, const char* text);

// The first line of a file with trailing CR and LF removed (blanks kept), read through a
// 1024-byte line buffer; false when the file does not open.
bool file_read_first_line(const std::string& path, std::string& line);

// The file-name part of a path: after its last '/' or '\\'.
const char* path_file_name(const char* path);
