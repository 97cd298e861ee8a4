/*
 * Opens an overlay library, checks its ABI number, passes it the callback table and looks up the
 * function for pc, strictly in that order. Each failure after the opening closes the library
 * again, and the two outputs are written only on success.
 */
#include "recompiler/overlay_loader.h"

#include <cstdio>

#include "common/file_io.h"
#include "platform/dynamic_library.h"
#include "recompiler/overlay_callbacks.h"

namespace armv4t {

bool self_heal_load_overlay(const std::string& path, uint32_t pc, const GbaOverlayCallbacks* callbacks,
                            void** library, OverlayFunction* function, std::string* error) {
  std::string why;
  void* lib = platform::library_open(path, &why);
  if (!lib) {
    if (error) *error = "dlopen(" + path + ") failed: " + why;
    return false;
  }
  using AbiFn = uint32_t (*)();
  using InitFn = void (*)(const GbaOverlayCallbacks*);
  const auto abi = reinterpret_cast<AbiFn>(platform::library_symbol(lib, "overlay_abi"));
  const uint32_t found = abi ? abi() : 0;
  if (found != kOverlayAbi) {
    if (error)
      *error = "ABI mismatch in " + path + " (dll=" + std::to_string(found) + " runtime=" + std::to_string(kOverlayAbi) +
               ") \xE2\x80\x94 rejecting + deleting stale cache entry";
    // Closed first, then deleted; the other failures leave the file in place.
    platform::library_close(lib);
    common::remove_regular_file(path);
    return false;
  }
  const auto init = reinterpret_cast<InitFn>(platform::library_symbol(lib, "overlay_init"));
  if (!init) {
    if (error) *error = "no overlay_init in " + path;
    platform::library_close(lib);
    return false;
  }
  // Emitted libraries keep only this pointer, null until now, so the table must outlive them and
  // be handed over before the function runs.
  init(callbacks);
  char name[24];
  // For pc 0x080001A4 the name is func_080001A4: 13 characters plus the terminator, within the 24
  // bytes.
  std::snprintf(name, sizeof name, "func_%08X", pc);
  const auto fn = reinterpret_cast<OverlayFunction>(platform::library_symbol(lib, name));
  if (!fn) {
    if (error) *error = std::string("no ") + name + " export in " + path;
    platform::library_close(lib);
    return false;
  }
  *library = lib;
  *function = fn;
  return true;
}

}  // namespace armv4t
