// The blank memory-card image: a formatted 128 KiB card in the PlayStation memory-card
// format (16 blocks of 64 frames of 128 bytes; header block with its directory and
// broken-frame list, free save blocks), created for a disc console's card slot.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMemcardImageSize = 131072;

// Fills the buffer with a blank card; every frame with a check byte XORs to zero.
void memcard_format_blank(uint8_t image[kMemcardImageSize]);
// Writes a blank card to path, replacing any file there (through a temporary file, so a
// failure leaves no partial card): 0 on success, -1 on failure or a null or empty path.
int32_t memcard_write_blank(const char* path);
