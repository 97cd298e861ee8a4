// Folders and files that only this user may change: created with owner-only modes, and
// checked before anything in them is trusted (owned by this user, writable by nobody else).
#pragma once

#include <string>

namespace platform {

// Creates the folder and its missing parents, each new one with mode 0700. True when the
// folder exists afterwards; false with the reason.
bool create_private_folders(const std::string& path, std::string* error);

// A folder (links followed) owned by this user that neither group nor others may write.
bool folder_is_private(const std::string& path, std::string* why);

// The cache folder `folder` under `base`, checked from the file system root down: every level
// from `base` to `folder` a real folder (not a link) owned by this user and writable by nobody
// else; every folder above `base` (links resolved) owned by root or this user and writable by
// nobody else unless it is sticky. False with the level that fails and why.
bool cache_path_is_private(const std::string& base, const std::string& folder, std::string* why);
// A regular file, not a link, owned by this user that neither group nor others may write.
bool file_is_private(const std::string& path, std::string* why);

// Sets owner-only read and write on a file this user owns.
bool make_file_private(const std::string& path);

}  // namespace platform
