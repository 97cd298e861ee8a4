#include "platform/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = path + " is not a folder";
    return false;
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

bool make_file_private(const std::string& path) { return ::chmod(path.c_str(), 0600) == 0; }

}  // namespace platform
