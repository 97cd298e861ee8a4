// Final-frame and per-frame dumps of composed RGB888 frames: a PNG writer that needs no
// compression library (stored deflate blocks) and a 24-bit BMP writer. Both build the file
// in memory and replace the target through a temporary file, so a failed write never
// leaves a partial image behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// frame: width x height pixels, three bytes each (red, green, blue), rows packed.
bool diag_write_png(const std::string& path, const uint8_t* frame, int width, int height);
bool diag_write_bmp(const std::string& path, const uint8_t* frame, int width, int height);

// The file images themselves (what the writers store).
std::vector<uint8_t> diag_encode_png(const uint8_t* frame, int width, int height);
std::vector<uint8_t> diag_encode_bmp(const uint8_t* frame, int width, int height);

void png_put_u32_be(std::vector<uint8_t>& buffer, uint32_t value);
void png_write_chunk(std::vector<uint8_t>& file, const char type[4], const std::vector<uint8_t>& data);

}  // namespace velmora
