// File reads with a size bound, and the crash-safe write: a temporary file in the target's
// folder, flushed to disk, then renamed over the target, so a reader only ever sees the old
// or the new contents in full. Where the file system allows, the temporary file has no name
// until it is complete, so a write killed on the way leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace common {

// Why a bounded read failed, for callers that word the failure their own way.
enum class FileReadFailure { kNone, kOpen, kNotRegular, kTooLarge, kShortRead };

// Reads a whole regular file of at most max_size bytes. False with a one-line reason, and
// with the cause in `failure` when given; `out` is empty after a failure.
bool read_file(const std::string& path, std::vector<uint8_t>& out, size_t max_size,
               std::string* error, FileReadFailure* failure = nullptr);
// The same read in pieces of `piece` bytes (0: one piece): the storage is reserved for the
// whole file first and grown piece by piece, so bytes already read never move, and
// `progress(bytes_read, file_size)` is told after each piece (a digest can then follow the
// read on another thread, and the first touch of each piece overlaps that digest).
using FileReadProgress = std::function<void(size_t bytes_read, size_t file_size)>;
bool read_file_in_pieces(const std::string& path, std::vector<uint8_t>& out, size_t max_size, size_t piece,
                         const FileReadProgress& progress, std::string* error,
                         FileReadFailure* failure = nullptr);
bool read_text_file(const std::string& path, std::string& out, size_t max_size,
                    std::string* error);

// Which step of a safe write failed, for callers that word the failures apart: the
// temporary file could not be made (or the target is not a regular file), its contents
// could not all be written and flushed, or the finished file could not be renamed over the
// target.
enum class WriteFailure { kNone, kCreate, kWrite, kPublish };

// `cause`, when given, receives the system's description of the failure alone ("No space
// left on device"), for callers that put it in their own words. Before a process first writes
// a path, the temporaries that killed writes of it left go (remove_stale_temporaries).
bool safe_write_file(const std::string& path, const void* data, size_t size, std::string* error,
                     WriteFailure* failure = nullptr, std::string* cause = nullptr);
// The same write with the contents produced chunk by chunk (files too large to build in
// memory first): `fill` hands each chunk to the sink, which returns false once a write has
// failed; `fill` returning false abandons the write and leaves the target as it was.
using SafeWriteSink = std::function<bool(const void* data, size_t size)>;
bool safe_write_file_with(const std::string& path, const std::function<bool(const SafeWriteSink&)>& fill,
                          std::string* error);
inline bool safe_write_file(const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string* error) {
  return safe_write_file(path, bytes.data(), bytes.size(), error);
}
inline bool safe_write_file(const std::string& path, const std::string& text,
                            std::string* error) {
  return safe_write_file(path, text.data(), text.size(), error);
}
// Copies a regular file over `path` the same safe way, streamed in chunks: the target holds
// the old or the whole new contents, never a part.
bool safe_copy_file(const std::string& source, const std::string& path, std::string* error);

// Removes what killed writes to `path` left beside it: files named "<name>.tmp.<pid>.<n>"
// (the crash-safe write's temporary names) that are regular files (never links), owned by
// this user, whose process no longer runs. Anything else stays. Returns how many went.
size_t remove_stale_temporaries(const std::string& path);

// Tests: true makes every safe write use a named temporary file, as on a file system that
// cannot make an unnamed one.
void safe_write_named_temporaries_for_tests(bool named_only);

bool is_regular_file(const std::string& path);
// Whether anything stands at the path (links followed).
bool path_exists(const std::string& path);
// Size of the regular file the path names (links followed); false for anything else.
bool regular_file_size(const std::string& path, uint64_t& size);
// Why the path cannot be opened as a file, in a few words for a message ("is a directory",
// "Permission denied", "No such file or directory"), or "" when it can (an empty file can).
std::string file_unreadable_reason(const std::string& path);
// Removes path only when it is a regular file (never a folder, device or link target).
bool remove_regular_file(const std::string& path);

}  // namespace common
