// libFuzzer entry of the function finder's fuzz driver (built by run_libfuzzer.sh with clang).
#include <cstddef>
#include <cstdint>

#include "support/finder_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  finder_fuzz::run_one(data, size);
  return 0;
}
