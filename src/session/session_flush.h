// Writing the battery save back: the chip's raw image goes to a temporary file beside the
// save file, which then replaces it, so an interrupted write never damages the old save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gba {
struct CartridgeSave;
}

namespace velmora {

struct SaveFlushContext {
  gba::CartridgeSave* chips = nullptr;
  std::string save_path;
  bool quiet = false;
};

// True when nothing had to be written or the new save file is in place. A chip whose
// loaded file did not fit is never written back (false, with one line).
bool session_flush_save(SaveFlushContext& ctx);

// Writes bytes to path (creating missing folders), flushed to the disk before it reports
// success. False with a one-line reason; a failed write removes what it left.
bool write_save_file(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error);

}  // namespace velmora
