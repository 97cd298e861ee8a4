// The debug script's screenshots, read back for pixel checks: an RGB picture and its pixels.
#pragma once

#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace launcher_test {

struct Rgb {
  int r, g, b;
  bool near(const Rgb& o, int tolerance) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance &&
           std::abs(b - o.b) <= tolerance;
  }
};

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Width 0 when the file does not decode.
inline Png read_png(const std::string& path) {
  Png png;
  int channels = 0;
  uint8_t* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 3);
  if (data) {
    png.rgb.assign(data, data + size_t(png.width) * size_t(png.height) * 3);
    stbi_image_free(data);
  }
  return png;
}

}  // namespace launcher_test
