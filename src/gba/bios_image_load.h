// Reading and verifying a BIOS dump into a BiosImage.
#pragma once

#include <string>

#include "gba/bios_image.h"

namespace gba {

// Reads a 16 KiB BIOS file and checks its SHA-1 against expected_sha1 (40 lower-case hex
// digits; empty accepts any 16 KiB file). On failure returns false with `loaded` false and,
// when error_out is given, one of: "open failed: PATH (WHY)", "BIOS size mismatch: expected 16384
// bytes, got N", "short read from BIOS file: PATH", "BIOS SHA-1 mismatch: got X expected Y".
// The comparison is exact text: a digest in another letter case does not match.
bool bios_image_load(BiosImage* image, const std::string& path, const std::string& expected_sha1,
                     std::string* error_out);

}  // namespace gba
