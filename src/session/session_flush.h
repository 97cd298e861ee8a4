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
  bool read_only_said = false;  // the read-only save's line was printed
};

// True when nothing had to be written or the new save file is in place. A chip whose
// loaded file did not fit is never written back (false, with one line). Neither is a save
// file the player made read-only (no write permission for anyone, or none for this run):
// false, with one line the first time, and the chip stays dirty so the progress is written
// once the file is writable again.
bool session_flush_save(SaveFlushContext& ctx);

// Whether a battery save can be written at path, checked when the run starts so a bad path
// is refused before the player plays rather than at the first flush: anything but a regular
// file standing there, or a nearest existing folder that is not a writable folder, is
// refused with a one-line reason.
bool save_path_usable(const std::string& path, std::string* error);

// Writes bytes to path (creating missing folders), flushed to the disk before it reports
// success, through the crash-safe write (the old file stays whole until the new one replaces
// it). False with a one-line reason; a failed write removes what it left.
bool write_save_file(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error);

}  // namespace velmora
