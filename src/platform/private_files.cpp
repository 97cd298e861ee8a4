/*
 * Creates owner-only folders and judges from ownership and mode bits whether other users could
 * change a path. The checks share owned_and_closed for what must belong to this user;
 * cache_path_is_private adds ancestor_safe, with its wider rule, for the folders above the base. A
 * failing check returns false and writes the reason if the caller passed a string; on success that
 * string is left as it was.
 */
#include "platform/private_files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool owned_and_closed(const struct stat& st, const std::string& path, const char* what, std::string* why) {
  if (st.st_uid != ::geteuid()) {
    if (why) *why = std::string(what) + " " + path + " is not owned by this user";
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    if (why) *why = std::string(what) + " " + path + " is writable by other users";
    return false;
  }
  return true;
}

}  // namespace

bool create_private_folders(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "empty folder path";
    return false;
  }
  // Creates one prefix per slash: "/a/b" gives "/a", then the whole path once find returns npos.
  // The search starts at 1 to pass the root's slash. With a doubled or trailing slash the prefix
  // ends in '/' and is skipped, since it names a folder already handled.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = path.substr(0, at);
    if (!prefix.empty() && prefix.back() != '/') {
      if (::mkdir(prefix.c_str(), 0700) == 0) {
        ::chmod(prefix.c_str(), 0700);  // whatever the umask took away
      } else if (errno != EEXIST) {
        if (error) *error = "cannot create " + prefix + ": " + std::strerror(errno);
        return false;
      }
    }
    if (at == std::string::npos) break;
  }
  struct stat st {};
  // EEXIST above also covers a plain file of that name, so the final path is confirmed to be a
  // folder here. Folders that existed before keep their mode.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = path + " is not a folder";
    return false;
  }
  return true;
}

namespace {

// Works on the text alone and resolves no links, so cache_path_is_private can still find a link
// among the levels.
std::string absolute_of(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// Drops "." components and repeated or trailing slashes; ".." stays (it is checked as written).
std::string tidy(const std::string& path) {
  std::string out;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    // Each kept component brings its own leading slash: "/a/./b//" becomes "/a/b".
    if (!part.empty() && part != ".") out += "/" + part;
    at = end + 1;
  }
  return out.empty() ? "/" : out;
}

// A folder above the cache: owned by root or this user and writable by nobody else, or, like
// /tmp, a sticky folder owned by root or this user (others may add names there but not
// rename or remove ours).
bool ancestor_safe(const std::string& path, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    if (why) *why = "folder " + path + " above the cache is owned by another user";
    return false;
  }
  // Mode 1777 passes because the sticky bit is set; 0777 is refused.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
    if (why) *why = "folder " + path + " above the cache is writable by other users";
    return false;
  }
  return true;
}

}  // namespace

bool cache_path_is_private(const std::string& base, const std::string& folder, std::string* why) {
  const std::string abs_base = tidy(absolute_of(base));
  const std::string abs_folder = tidy(absolute_of(folder));
  // The shared prefix must also end at a component boundary: "/c/cachex" starts with "/c/cache",
  // but its character at index 8 is 'x', not '/'. A folder equal to the base passes, and a base of
  // "/" already ends in the separator.
  if (abs_folder.compare(0, abs_base.size(), abs_base) != 0 ||
      (abs_folder.size() > abs_base.size() && abs_base != "/" && abs_folder[abs_base.size()] != '/')) {
    if (why) *why = folder + " is not inside " + base;
    return false;
  }
  // The cache's own levels, from its base down: real folders, never links.
  for (size_t at = abs_base.size();;) {
    // Begins with the base and grows by one component per turn: base "/c" and folder "/c/x/y"
    // check "/c", "/c/x" and "/c/x/y".
    const std::string level = abs_folder.substr(0, at);
    struct stat st {};
    // lstat describes the link itself; stat would follow it and the S_ISLNK test could never be
    // true.
    if (::lstat(level.c_str(), &st) != 0) {
      if (why) *why = "cannot read " + level + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      if (why) *why = "folder " + level + " is a symbolic link";
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (why) *why = level + " is not a folder";
      return false;
    }
    if (!owned_and_closed(st, level, "folder", why)) return false;
    if (at >= abs_folder.size()) break;
    at = abs_folder.find('/', at + 1);
    if (at == std::string::npos) at = abs_folder.size();
  }
  // The folders above the base, as the system reaches them (links resolved), up to the root.
  const size_t slash = abs_base.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : abs_base.substr(0, slash);
  char resolved[PATH_MAX];
  if (!::realpath(parent.c_str(), resolved)) {
    if (why) *why = "cannot resolve " + parent + ": " + std::strerror(errno);
    return false;
  }
  // The resolved path holds no links or "..", so cutting the last component gives the real parent
  // each time, until "/" has been checked too.
  for (std::string level = resolved;;) {
    if (!ancestor_safe(level, why)) return false;
    if (level == "/") break;
    const size_t up = level.find_last_of('/');
    level = up == 0 ? "/" : level.substr(0, up);
  }
  return true;
}

bool folder_is_private(const std::string& path, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = path + " is not a folder";
    return false;
  }
  return owned_and_closed(st, path, "folder", why);
}

bool file_is_private(const std::string& path, std::string* why) {
  struct stat st {};
  // With lstat a link fails the regular-file test, whatever it points to.
  if (::lstat(path.c_str(), &st) != 0) {
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = path + " is not a regular file";
    return false;
  }
  return owned_and_closed(st, path, "file", why);
}

// Replaces the whole permission set, so execute bits go as well.
bool make_file_private(const std::string& path) { return ::chmod(path.c_str(), 0600) == 0; }

}  // namespace platform
