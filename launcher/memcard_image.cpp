// The blank memory-card image and its writer.
#include "launcher/memcard_image.h"

#include <cstring>
#include <vector>

#include "common/file_io.h"

namespace {

constexpr uint32_t kFrame = 128;

void seal_frame(uint8_t* frame) {
  uint8_t x = 0;
  for (uint32_t i = 0; i < kFrame - 1; ++i) x ^= frame[i];
  frame[kFrame - 1] = x;
}

}  // namespace

void memcard_format_blank(uint8_t image[kMemcardImageSize]) {
  std::memset(image, 0xFF, kMemcardImageSize);
  std::memset(image, 0, 8192);  // the header block; its frames are written below
  image[0] = 'M';
  image[1] = 'C';
  seal_frame(image);
  for (uint32_t f = 1; f <= 15; ++f) {  // directory: every save block free
    uint8_t* frame = image + f * kFrame;
    frame[0] = 0xA0;
    frame[8] = frame[9] = 0xFF;  // no next block
    seal_frame(frame);
  }
  for (uint32_t f = 16; f <= 35; ++f) {  // broken-frame list: none broken
    uint8_t* frame = image + f * kFrame;
    std::memset(frame, 0xFF, 4);
    frame[8] = frame[9] = 0xFF;
    seal_frame(frame);
  }
  std::memcpy(image + 63 * kFrame, image, kFrame);  // the write-test frame
}

int32_t memcard_write_blank(const char* path) {
  if (!path || !*path) return -1;
  std::vector<uint8_t> image(kMemcardImageSize);
  memcard_format_blank(image.data());
  return common::safe_write_file(path, image, nullptr) ? 0 : -1;
}
