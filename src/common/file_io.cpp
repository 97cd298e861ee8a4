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
#include <mutex>
#include <unordered_set>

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

// Set by tests to take the named-temporary path where the file system would not need it.
std::atomic<bool> g_named_temporaries_only{false};

// The file the new contents go into. Where the file system can (Linux O_TMPFILE), it has no
// name until it is complete, so a write killed half-way leaves nothing behind; elsewhere it is
// "<path>.tmp.<pid>.<n>", created exclusively, which remove_stale_temporaries removes once
// its process is gone (an unnamed one wears that name too, between its link and the rename).
struct Temporary {
  int fd = -1;
  bool anonymous = false;
  std::string name;   // the named form: the file itself, or the name an anonymous one is linked at
  std::string proc;   // how an anonymous file is named for linkat
};

Temporary open_temporary(const std::string& path) {
  static std::atomic<uint32_t> counter{0};
  Temporary t;
  t.name = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
#ifdef O_TMPFILE
  if (!g_named_temporaries_only.load(std::memory_order_relaxed)) {
    t.fd = ::open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (t.fd >= 0) {
      t.proc = "/proc/self/fd/" + std::to_string(t.fd);
      // Linking it needs /proc; without it, the named form below serves.
      if (::access(t.proc.c_str(), F_OK) == 0) {
        t.anonymous = true;
        return t;
      }
      ::close(t.fd);
    }
  }
#endif
  t.fd = ::open(t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  return t;
}

// Puts the finished file at path: an anonymous one is linked there when nothing stands there
// yet, else linked under its temporary name and renamed over the target like a named one.
bool publish_temporary(const Temporary& t, const std::string& path) {
  if (t.anonymous) {
    if (::linkat(AT_FDCWD, t.proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    if (::linkat(AT_FDCWD, t.proc.c_str(), AT_FDCWD, t.name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  }
  if (::rename(t.name.c_str(), path.c_str()) == 0) return true;
  const int err = errno;
  ::unlink(t.name.c_str());
  errno = err;
  return false;
}

// Before a process first writes a file, what killed writes of it left beside it goes.
void clear_stale_once(const std::string& path) {
  static std::mutex lock;
  static std::unordered_set<std::string> cleared;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (!cleared.insert(path).second) return;
  }
  remove_stale_temporaries(path);
}

// The one crash-safe write: `fill` writes the new contents into a fresh temporary file in
// the target's folder, which is flushed and renamed over the target; on any failure the
// temporary file goes and the target is untouched. `fill` may name its own cause of
// failure (a source that cannot be read); otherwise the write error is reported.
template <typename Fill>
bool write_through_temporary(const std::string& path, std::string* error, Fill fill,
                             WriteFailure* failure = nullptr, std::string* cause = nullptr) {
  WriteFailure ignored = WriteFailure::kNone;
  WriteFailure& stage = failure ? *failure : ignored;
  stage = WriteFailure::kNone;
  if (cause) cause->clear();
  // Only ever replace a regular file: a device, folder or other special file standing at the
  // target is refused (renaming over /dev/null as root would replace the device).
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (error) *error = "cannot write " + path + ": not a regular file";
    if (cause) *cause = "not a regular file";
    stage = WriteFailure::kCreate;
    return false;
  }
  clear_stale_once(path);
  const Temporary tmp = open_temporary(path);
  if (tmp.fd < 0) {
    const int err = errno;
    if (error) *error = "cannot create " + tmp.name + ": " + errno_text(err);
    if (cause) *cause = errno_text(err);
    stage = WriteFailure::kCreate;
    return false;
  }
  std::string fill_error;
  bool ok = fill(tmp.fd, fill_error);
  int err = ok ? 0 : errno;
  stage = WriteFailure::kWrite;
  if (ok && ::fsync(tmp.fd) != 0) {
    ok = false;
    err = errno;
  }
  if (ok && !publish_temporary(tmp, path)) {
    ok = false;
    err = errno;
    stage = WriteFailure::kPublish;
  }
  // After a good fsync the close has nothing left to report; an anonymous file had to stay
  // open until it was linked.
  ::close(tmp.fd);
  if (!ok) {
    if (!tmp.anonymous && stage != WriteFailure::kPublish) ::unlink(tmp.name.c_str());
    if (error)
      *error = !fill_error.empty() ? fill_error : "cannot write " + path + ": " + errno_text(err);
    if (cause) *cause = !fill_error.empty() ? fill_error : errno_text(err);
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
                     std::string* error, WriteFailure* failure, std::string* cause) {
  return write_through_temporary(
      path, error,
      [&](int fd, std::string&) { return write_all(fd, static_cast<const uint8_t*>(data), size); },
      failure, cause);
}

void safe_write_named_temporaries_for_tests(bool named_only) { g_named_temporaries_only = named_only; }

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
