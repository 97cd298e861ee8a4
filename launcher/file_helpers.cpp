// File helpers of the launcher, over the common file layer and the platform layer.
#include "launcher/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/file_io.h"
#include "platform/platform.h"

// Wraps the common file layer and a few system calls in small helpers that turn null or empty
// paths into plain failures or empty results. Reads, copies and writes pass a checked path down to
// that layer, while the path helpers work on the text alone. The one-line files are a pair:
// file_write_line adds the line end that file_read_first_line strips.
bool file_read_all(const char* path, std::vector<uint8_t>& out) {
  out.clear();
  if (!path || !*path) return false;
  return common::read_file(path, out, size_t(kLauncherReadLimit), nullptr);
}

bool file_copy(const char* src, const char* dst) {
  if (!src || !*src || !dst || !*dst) return false;
  return common::safe_copy_file(src, dst, nullptr);
}

bool file_readable(const char* path) {
  if (!path || !*path) return false;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A folder also opens read-only, so the type is checked, and on the open descriptor, so that it
  // describes the very file that opened.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

int32_t exe_folder(char* out, size_t size) {
  if (!out || size <= 1) return 0;
  const std::string folder = platform::executable_folder();
  // Equality fails too, because the terminator needs a byte: nine characters need a size of 10.
  if (folder.empty() || folder.size() >= size) return 0;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
  return 1;
}

std::string launcher_absolute_path(const char* path) {
  if (!path || !*path) return std::string();
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

bool file_write_line(const char* dir, const char* name, const char* text) {
  if (!name || !*name) return false;
  std::string path;
  if (dir && *dir) {
    path = dir;
    // "cfg" and "last.txt" join as "cfg/last.txt"; a folder already ending in either separator
    // gets no second one.
    const char last = path.back();
    if (last != '/' && last != '\\') path += '/';
  }
  path += name;
  if (path.size() >= 1100) return false;
  if (!text || !*text) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;  // nothing to remove
    return common::remove_regular_file(path);
  }
  return common::safe_write_file(path, std::string(text) + "\n", nullptr);
}

bool file_read_first_line(const std::string& path, std::string& line) {
  line.clear();
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char buffer[1024];
  const bool got = std::fgets(buffer, sizeof buffer, f) != nullptr;
  std::fclose(f);
  // An empty file opened properly, so it gives true with an empty line.
  if (!got) return true;
  line = buffer;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// The result points into the caller's string and lives as long as it does; "a/b/" gives an empty
// name.
const char* path_file_name(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}
