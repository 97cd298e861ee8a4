// Under AddressSanitizer: keeps Mesa's software GL driver mapped for the life of the
// process. The launcher shuts SDL down when its window closes, which unloads the driver
// with allocations of its own still live; once unmapped, the leak checker can neither
// attribute nor suppress them. Kept loaded, they stay reachable. Nothing in other builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace test_support {

inline void keep_gl_driver_loaded() {
#if defined(__SANITIZE_ADDRESS__)
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
                           "/usr/lib/dri/swrast_dri.so"})
    if (dlopen(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE)) break;
#endif
}

}  // namespace test_support
