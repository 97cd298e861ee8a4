// The self-heal cache on disk: folder layout, file names, the name filter of the warm load,
// and the trust rules. Only libraries this program built are ever loaded: the cache folders
// are private to the user (0700, refused when another user owns them or may write them),
// and every library the build renames into place is first recorded with its SHA-256 in the
// folder's manifest, which a load checks. A library planted under a right-looking name is
// therefore never opened, so its constructors never run.
#pragma once

#include <cstdint>
#include <string>

namespace armv4t {

inline constexpr const char* kOverlayPlatformFolder = "linux-x64";
inline constexpr const char* kOverlayLibraryExtension = ".so";
inline constexpr const char* kOverlayManifestName = "manifest.sha256";
inline constexpr const char* kOverlayManifestLock = "manifest.lock";

// "tcc" for 1, "gcc" for any other value.
const char* self_heal_backend_name(int backend);
// root / backend / linux-x64 / abi5-ram3.
std::string overlay_cache_folder(const std::string& cache_root, int backend);
// "%08X_%08X_%c" of the entry PC, the CRC-32 of the function's bytes and 'a' or 't'.
std::string overlay_cache_name(uint32_t pc, uint32_t crc, bool thumb);

// The warm load's filter: exactly the shape "%08X_%08X_%c.so" (22 characters, '_' at 8 and
// 17, 'a' or 't' at 18, the extension compared exactly). On a match, the entry PC (the first
// eight characters read as hexadecimal up to the first other character) and the mode.
bool overlay_cache_file_name_matches(const std::string& file_name, uint32_t* pc, bool* thumb);

// Creates the folders from `base` down to `folder` owner-only, then checks each of them and
// the manifest: false with the reason when one is not this user's, others may write it or the
// manifest is not a regular file. A manifest with stale records is compacted here.
bool overlay_cache_prepare(const std::string& base, const std::string& folder, std::string* why);

// Records the file's SHA-256 in the folder's manifest and renames the file from `temporary`
// to `final_name`, both under the manifest's lock, so the manifest never names a digest that
// the file standing under that name lacks. False with the reason; the temporary stays on a
// failed rename.
bool overlay_cache_commit(const std::string& folder, const std::string& temporary, const std::string& final_name,
                          std::string* why);

// True when folder/file_name is a private regular file whose SHA-256 the manifest records
// for that name.
bool overlay_cache_trusted(const std::string& folder, const std::string& file_name, std::string* why);

}  // namespace armv4t
