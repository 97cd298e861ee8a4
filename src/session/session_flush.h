// Writing the battery save back: the chip's raw image goes to a temporary file beside the
// save file, which then replaces it, so an interrupted write never damages the old save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_io.h"

namespace gba {
struct CartridgeSave;
}

namespace velmora {

struct SaveFlushContext {
  gba::CartridgeSave* chips = nullptr;
  std::string save_path;
  bool quiet = false;
  bool read_only_said = false;  // the read-only save's line was printed
  uint64_t writeback_refusals = 0;  // flushes refused because the loaded file did not fit the chip
};

// True when nothing had to be written or the new save file is in place. A chip whose
// loaded file did not fit is never written back (false, with a line at the first refusal
// and at each power-of-two count of them). Neither is a save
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
// The reason write_save_file gives for a failed step of the safe write, with the system's
// cause: the temporary file could not be made, written or renamed over the save.
std::string save_write_failure_text(const std::string& path, common::WriteFailure failure, const std::string& cause);

}  // namespace velmora
