// Loading one overlay library: the ABI check (a library of another ABI number is deleted, so
// the next build compiles it anew), the initialiser that hands over the callback table, and
// the function's export. A loaded library is never unloaded.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/overlay_abi.h"

namespace armv4t {

// Overlays are C built without exceptions: their functions never throw.
using OverlayFunction = void (*)() noexcept;

// False with the reason in error (when given): the loader's message, an ABI mismatch, no
// overlay_init, or no "func_%08X" export of pc.
bool self_heal_load_overlay(const std::string& path, uint32_t pc, const GbaOverlayCallbacks* callbacks,
                            void** library, OverlayFunction* function, std::string* error);

}  // namespace armv4t
