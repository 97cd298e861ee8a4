// The ROM patch readers (IPS, IPS32, BPS) through patch_apply, which picks one by the magic.
// The input is a source length (two bytes, little-endian, cut to what follows), the source
// image, then the patch. Whatever the patch, the read ends with a verdict; an accepted one
// hands over an image no larger than the limit, and an IPS patch never shortens its source.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "launcher/patch_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  size_t source_len = in.byte();
  source_len |= size_t(in.byte()) << 8;
  if (source_len > in.size) source_len = in.size;
  const uint8_t* source = source_len ? in.data : nullptr;
  const uint8_t* patch = in.data + source_len;
  const size_t patch_len = in.size - source_len;

  uint8_t* out = nullptr;
  uint64_t out_len = 0;
  if (!patch_apply(source, source_len, patch, patch_len, &out, &out_len)) {
    FUZZ_CHECK(out == nullptr);
    return 0;
  }
  FUZZ_CHECK(out_len <= kPatchOutputLimit);
  FUZZ_CHECK(out != nullptr || out_len == 0);
  const bool bps = patch_len >= 4 && std::memcmp(patch, "BPS1", 4) == 0;
  if (!bps) FUZZ_CHECK(out_len >= source_len);
  std::free(out);
  return 0;
}
