#include "common/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

// The one crash-safe write: `fill` writes the new contents into a fresh temporary file in
// the target's folder, which is flushed and renamed over the target; on any failure the
// temporary file goes and the target is untouched. `fill` may name its own cause of
// failure (a source that cannot be read); otherwise the write error is reported.
template <typename Fill>
bool write_through_temporary(const std::string& path, std::string* error, Fill fill,
                             WriteFailure* failure = nullptr) {
  WriteFailure ignored = WriteFailure::kNone;
  WriteFailure& stage = failure ? *failure : ignored;
  stage = WriteFailure::kNone;
  static std::atomic<uint32_t> counter{0};
  // Only ever replace a regular file: a device, folder or other special file standing at the
  // target is refused (renaming over /dev/null as root would replace the device).
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (error) *error = "cannot write " + path + ": not a regular file";
    stage = WriteFailure::kCreate;
    return false;
  }
  const std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." +
                          std::to_string(counter.fetch_add(1));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot create " + tmp + ": " + errno_text(errno);
    stage = WriteFailure::kCreate;
    return false;
  }
  std::string fill_error;
  bool ok = fill(fd, fill_error);
  int err = ok ? 0 : errno;
  stage = WriteFailure::kWrite;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
    stage = WriteFailure::kPublish;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    if (error)
      *error = !fill_error.empty() ? fill_error : "cannot write " + path + ": " + errno_text(err);
    return false;
  }
  stage = WriteFailure::kNone;
  // Make the rename itself durable.
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The process id in a temporary name's tail "<pid>.<n>", or 0 when the tail is not that.
pid_t temporary_owner(const char* tail) {
  uint64_t pid = 0;
  const char* p = tail;
  for (; *p >= '0' && *p <= '9'; ++p)
    if ((pid = pid * 10 + uint64_t(*p - '0')) > 0x7FFFFFFF) return 0;
  if (p == tail || *p != '.' || pid == 0) return 0;
  const char* n = ++p;
  while (*p >= '0' && *p <= '9') ++p;
  return p != n && *p == '\0' ? pid_t(pid) : 0;
}

}  // namespace

size_t remove_stale_temporaries(const std::string& path) {
  const std::string folder = folder_of(path);
  const size_t slash = path.find_last_of('/');
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const pid_t pid = temporary_owner(name + prefix.size());
    // A process that still runs may be writing it; one we may not signal is someone else's.
    if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::unlinkat(::dirfd(dir), name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

bool read_file_in_pieces(const std::string& path, std::vector<uint8_t>& out, size_t max_size, size_t piece,
                         const FileReadProgress& progress, std::string* error, FileReadFailure* failure) {
  out.clear();
  const auto fail = [&](FileReadFailure why, const std::string& text) {
    if (failure) *failure = why;
    if (error) *error = text;
    return false;
  };
  if (failure) *failure = FileReadFailure::kNone;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(FileReadFailure::kOpen, "cannot open " + path + ": " + errno_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(FileReadFailure::kNotRegular, path + " is not a regular file");
  }
  if (uint64_t(st.st_size) > max_size) {
    ::close(fd);
    return fail(FileReadFailure::kTooLarge,
                path + " is too large (" + std::to_string(st.st_size) + " bytes)");
  }
  const size_t total = size_t(st.st_size);
  if (piece == 0) piece = total;
  out.reserve(total);
  size_t got = 0;
  bool short_read = false;
  while (got < total && !short_read) {
    const size_t end = got + std::min(piece, total - got);
    out.resize(end);  // within the capacity: the bytes already read stay where they are
    while (got < end) {
      const ssize_t r = ::read(fd, out.data() + got, end - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        short_read = true;
        break;
      }
      got += size_t(r);
    }
    if (!short_read && progress) progress(got, total);
  }
  ::close(fd);
  if (got != total) {
    out.clear();
    return fail(FileReadFailure::kShortRead, "short read from " + path);
  }
  return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out, size_t max_size,
               std::string* error, FileReadFailure* failure) {
  return read_file_in_pieces(path, out, max_size, 0, {}, error, failure);
}

bool read_text_file(const std::string& path, std::string& out, size_t max_size,
                    std::string* error) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, bytes, max_size, error)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool safe_write_file(const std::string& path, const void* data, size_t size,
                     std::string* error, WriteFailure* failure) {
  return write_through_temporary(
      path, error,
      [&](int fd, std::string&) { return write_all(fd, static_cast<const uint8_t*>(data), size); },
      failure);
}

bool safe_write_file_with(const std::string& path, const std::function<bool(const SafeWriteSink&)>& fill,
                          std::string* error) {
  return write_through_temporary(path, error, [&](int fd, std::string&) {
    bool written = true;
    const SafeWriteSink sink = [fd, &written](const void* data, size_t size) {
      if (written && !write_all(fd, static_cast<const uint8_t*>(data), size)) written = false;
      return written;
    };
    const bool filled = fill(sink) && written;
    if (!filled && written) errno = ECANCELED;  // the producer gave up: say so, not a stale errno
    return filled;
  });
}

bool safe_copy_file(const std::string& source, const std::string& path, std::string* error) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (error) *error = "cannot open " + source + ": " + errno_text(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    if (error) *error = source + " is not a regular file";
    return false;
  }
  const bool ok = write_through_temporary(path, error, [&](int fd, std::string& why) {
    uint8_t chunk[8192];
    for (;;) {
      const ssize_t r = ::read(in, chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        why = "cannot read " + source + ": " + errno_text(errno);
        return false;
      }
      if (r == 0) return true;
      if (!write_all(fd, chunk, size_t(r))) return false;
    }
  });
  ::close(in);
  return ok;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool regular_file_size(const std::string& path, uint64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = uint64_t(st.st_size);
  return true;
}

std::string file_unreadable_reason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno_text(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_text(errno);
  ::close(fd);
  return {};
}

bool remove_regular_file(const std::string& path) {
  if (!is_regular_file(path)) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace common
