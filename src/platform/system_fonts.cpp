// System UI font lookup (see system_fonts.h).
#include "platform/system_fonts.h"

#include <cstdio>

namespace platform {

std::string system_ui_font_path() {
  static constexpr const char* kCandidates[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
  };
  for (const char* path : kCandidates) {
    // Opening the file, rather than testing that it exists, also passes over one this process may
    // not read. The first path that opens wins.
    if (std::FILE* file = std::fopen(path, "rb")) {
      std::fclose(file);
      return path;
    }
  }
  return "";
}

}  // namespace platform
