#include "recompiler/overlay_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "common/digest.h"
#include "common/file_io.h"
#include "platform/private_files.h"
#include "recompiler/overlay_callbacks.h"

namespace armv4t {

namespace {

// A manifest line is a digest, two blanks and a file name of the cache's shape.
constexpr size_t kManifestMaxBytes = size_t(64) << 20;
constexpr size_t kLibraryMaxBytes = size_t(256) << 20;

std::string join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Holds the folder's manifest lock (flock) for as long as it lives.
class ManifestLock {
 public:
  ManifestLock(const std::string& folder, bool exclusive) {
    fd_ = ::open(join(folder, kOverlayManifestLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
    }
  }
  ~ManifestLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  ManifestLock(const ManifestLock&) = delete;
  ManifestLock& operator=(const ManifestLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

using Manifest = std::map<std::string, std::string>;  // file name -> lower-case hex SHA-256

// Parsed manifests, kept while the file on disk stays the same (a commit replaces the file,
// so its inode changes).
struct CachedManifest {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtime_ns = -1;
  Manifest entries;
};
std::mutex g_manifest_mutex;
std::map<std::string, CachedManifest> g_manifests;

Manifest parse_manifest(const std::string& text) {
  Manifest m;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 67 || line[64] != ' ' || line[65] != ' ') continue;
    uint8_t digest[32];
    if (!common::from_hex(line.substr(0, 64), digest, 32)) continue;
    m[line.substr(66)] = common::to_hex(digest, 32);
  }
  return m;
}

std::string format_manifest(const Manifest& m) {
  std::string text;
  for (const auto& [name, digest] : m) text += digest + "  " + name + "\n";
  return text;
}

// The manifest as it is on disk now (empty when there is none). False when it exists but
// cannot be trusted or read.
// The digest the manifest records for `file_name` (empty when it has none). The parsed
// manifest is kept, and searched in place, while the file on disk stays the same: a warm load
// asks once per library, and a copy per question would grow with the square of the cache.
bool manifest_digest(const std::string& folder, const std::string& file_name, std::string& digest,
                     std::string* why) {
  digest.clear();
  const std::string path = join(folder, kOverlayManifestName);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!platform::file_is_private(path, why)) return false;
  const int64_t mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  std::lock_guard<std::mutex> lock(g_manifest_mutex);
  CachedManifest& cached = g_manifests[folder];
  if (cached.dev != st.st_dev || cached.ino != st.st_ino || cached.size != st.st_size || cached.mtime_ns != mtime_ns) {
    std::string text;
    if (!common::read_text_file(path, text, kManifestMaxBytes, why)) return false;
    cached = CachedManifest{st.st_dev, st.st_ino, st.st_size, mtime_ns, parse_manifest(text)};
  }
  const auto it = cached.entries.find(file_name);
  if (it != cached.entries.end()) digest = it->second;
  return true;
}

bool file_sha256(const std::string& path, std::string& hex, std::string* why) {
  std::vector<uint8_t> bytes;
  if (!common::read_file(path, bytes, kLibraryMaxBytes, why)) return false;
  uint8_t digest[32];
  common::sha256(bytes.data(), bytes.size(), digest);
  hex = common::to_hex(digest, 32);
  return true;
}

std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

const char* self_heal_backend_name(int backend) { return backend == 1 ? "tcc" : "gcc"; }

std::string overlay_cache_folder(const std::string& cache_root, int backend) {
  return cache_root + "/" + self_heal_backend_name(backend) + "/" + kOverlayPlatformFolder + "/abi" +
         std::to_string(kOverlayAbi) + "-ram3";
}

std::string overlay_cache_name(uint32_t pc, uint32_t crc, bool thumb) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X_%08X_%c", pc & ~1u, crc, thumb ? 't' : 'a');
  return text;
}

bool overlay_cache_file_name_matches(const std::string& name, uint32_t* pc, bool* thumb) {
  const size_t ext = std::strlen(kOverlayLibraryExtension);
  if (name.size() != 19 + ext || name.compare(19, ext, kOverlayLibraryExtension) != 0) return false;
  if (name[8] != '_' || name[17] != '_' || (name[18] != 'a' && name[18] != 't')) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < 8 && is_hex_digit(name[i]); ++i) {
    const char c = name[i];
    value = value * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  if (pc) *pc = value;
  if (thumb) *thumb = name[18] == 't';
  return true;
}

namespace {

// Records in the manifest's text: one a line, the last one for a name counting.
size_t count_records(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Rewrites a manifest that holds more records than entries (a library rebuilt under the same
// name) or names a library no longer there, so reading it stays as cheap as its contents.
bool compact_manifest(const std::string& folder, std::string* why) {
  const std::string path = join(folder, kOverlayManifestName);
  ManifestLock lock(folder, true);
  if (!lock.held()) return true;  // another start holds it: leave the file as it is
  std::string text;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (!common::read_text_file(path, text, kManifestMaxBytes, why)) return false;
  Manifest entries = parse_manifest(text);
  for (auto it = entries.begin(); it != entries.end();) {
    struct stat lib {};
    if (::lstat(join(folder, it->first).c_str(), &lib) != 0) it = entries.erase(it);
    else ++it;
  }
  if (count_records(text) == entries.size()) return true;
  std::string error;
  if (!common::safe_write_file(path, format_manifest(entries), &error)) {
    if (why) *why = "cannot compact " + path + ": " + error;
    return false;
  }
  return true;
}

// Adds one record to the end of the manifest: the cost of a heal does not grow with the
// number of heals before it. A record cut short by a crash is closed first, so it spoils
// only itself (a record of the wrong shape is skipped by the reader).
bool append_record(const std::string& folder, const std::string& digest, const std::string& name, std::string* why) {
  const std::string path = join(folder, kOverlayManifestName);
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (why) *why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string record = digest + "  " + name + "\n";
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
    record.insert(record.begin(), '\n');
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool ok = done == record.size() && ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  if (!ok && why) *why = "cannot append to " + path + ": " + std::strerror(saved);
  return ok;
}

}  // namespace

bool overlay_cache_prepare(const std::string& base, const std::string& folder, std::string* why) {
  if (!platform::create_private_folders(folder, why)) return false;
  // Every level from the file system root down: a level another user could rename or fill
  // would let that user choose what the program loads.
  if (!platform::cache_path_is_private(base, folder, why)) return false;
  // The manifest decides what is loaded: held to the same rule as the folders, and compacted
  // when earlier sessions left more records than libraries.
  const std::string manifest = join(folder, kOverlayManifestName);
  struct stat st {};
  if (::lstat(manifest.c_str(), &st) == 0) {
    if (!platform::file_is_private(manifest, why)) return false;
    if (!compact_manifest(folder, why)) return false;
  } else if (errno != ENOENT) {
    if (why) *why = "cannot read " + manifest + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool overlay_cache_commit(const std::string& folder, const std::string& temporary, const std::string& final_name,
                          std::string* why) {
  std::string digest;
  if (!file_sha256(temporary, digest, why)) return false;
  ManifestLock lock(folder, true);
  if (!lock.held()) {
    if (why) *why = "cannot lock the manifest of " + folder + ": " + std::strerror(errno);
    return false;
  }
  const std::string manifest = join(folder, kOverlayManifestName);
  struct stat st {};
  if (::lstat(manifest.c_str(), &st) == 0 && !platform::file_is_private(manifest, why)) return false;
  if (::rename(temporary.c_str(), final_name.c_str()) != 0) {
    if (why) *why = "rename " + temporary + " -> " + final_name + " failed: " + std::strerror(errno);
    return false;
  }
  std::string error;
  if (!append_record(folder, digest, file_name_of(final_name), &error)) {
    if (why) *why = "cannot record " + final_name + " in the cache manifest: " + error;
    return false;
  }
  return true;
}

bool overlay_cache_trusted(const std::string& folder, const std::string& file_name, std::string* why) {
  const std::string path = join(folder, file_name);
  if (!platform::file_is_private(path, why)) return false;
  ManifestLock lock(folder, false);
  std::string recorded;
  if (!manifest_digest(folder, file_name, recorded, why)) return false;
  if (recorded.empty()) {
    if (why) *why = path + " is not in the cache manifest: this program did not build it";
    return false;
  }
  std::string digest;
  if (!file_sha256(path, digest, why)) return false;
  if (digest != recorded) {
    if (why) *why = path + " does not match its digest in the cache manifest";
    return false;
  }
  return true;
}

}  // namespace armv4t
