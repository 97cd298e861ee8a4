#include <cstring>

#include "gba/ppu.h"

namespace gba {

// Placeholder until the layer compositor lands: lines come out black.
void ppu_compose_line(uint8_t* buffer, uint32_t line, uint16_t, const uint8_t*, const uint8_t*,
                      const uint8_t*, const uint8_t*, uint32_t row_width, uint32_t visible_height) {
  if (line >= visible_height) return;
  std::memset(buffer + size_t(line) * row_width * 3, 0, size_t(kPpuNativeWidth) * 3);
}

void ppu_compose_line_wide(uint8_t* buffer, int32_t row, uint16_t, const uint8_t*, const uint8_t*,
                           const uint8_t*, const uint8_t*, uint32_t width, uint32_t,
                           uint32_t top) {
  const int32_t y = row + int32_t(top);
  if (y < 0) return;
  std::memset(buffer + size_t(y) * width * 3, 0, size_t(width) * 3);
}

}  // namespace gba
