// One heal request turned into a loaded native function: the overlay source of the function,
// its cache name (entry PC, CRC-32 of its code bytes, mode), a trusted cached library loaded
// without compiling, or else the source compiled by the external compiler into the cache
// folder and loaded. Never prints: the caller reports the error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recompiler/overlay_loader.h"
#include "runtime/overlay_abi.h"

namespace armv4t {

struct HealRequest {
  uint32_t pc = 0;  // bit 0 clear
  uint8_t thumb = 0;
  const uint8_t* image = nullptr;  // ROM bytes or the BIOS copy; null for a RAM heal
  uint64_t length = 0;
  uint32_t base = 0;
  std::vector<uint8_t> snapshot;  // all of EWRAM or IWRAM for a RAM heal, else empty
};

struct OverlayBuildResult {
  uint32_t pc = 0;
  uint8_t thumb = 0;
  uint32_t crc = 0;
  uint32_t end = 0;
  void* library = nullptr;
  OverlayFunction function = nullptr;
};

// The error of a load-only build that finds no library for the function's current bytes.
inline constexpr const char* kNoCachedLibrary = "no cached DLL (load-only)";

// True when the function is loaded into result; false with the reason in error. Files are
// written only in cache_folder, under unique temporary names renamed into place, so two
// builds of one name (threads or processes) never write the same file. A library is loaded
// only when the folder's manifest records its digest; with compiling allowed an untrusted
// file of the right name is built anew and replaced.
bool self_heal_build_overlay(const HealRequest& request, const std::string& cache_folder,
                             const GbaOverlayCallbacks* callbacks, bool compile_allowed, int backend,
                             OverlayBuildResult* result, std::string* error);

}  // namespace armv4t
