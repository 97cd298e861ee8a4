/*
 * Names the files a session keeps beside its ROM by swapping the ROM's extension, and writes or
 * removes the suspend marker. The clean-up walks the list that session_written_files builds, so a
 * file missing from that list keeps its leftover temporaries.
 */
#include "session/save_state_files.h"

#include <cstdio>

#include "common/file_io.h"

namespace velmora {

std::string replace_extension(const std::string& path, const std::string& ext) {
  // The dot is looked for after the last slash only: "roms.v2/game" with ".state1" becomes
  // "roms.v2/game.state1", not "roms.state1".
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(start);
  const size_t dot = name.find_last_of('.');
  // A leading dot is part of the name, so ".gba" with ".state1" gives ".gba.state1".
  const bool has_ext = name != "." && name != ".." && dot != std::string::npos && dot != 0;
  if (!has_ext) return path + ext;
  return path.substr(0, start + dot) + ext;
}

std::string state_slot_path(const std::string& rom_path, int slot) {
  return replace_extension(rom_path, ".state" + std::to_string(slot));
}

std::string suspend_state_path(const std::string& rom_path) {
  return replace_extension(rom_path, ".suspend.state");
}

std::string suspend_marker_path(const std::string& rom_path) {
  return replace_extension(rom_path, ".suspend.pending");
}

std::vector<std::string> session_written_files(const std::string& rom_path, const std::string& save_path,
                                               const std::vector<std::string>& named_states) {
  std::vector<std::string> files;
  if (!save_path.empty()) files.push_back(save_path);
  // With an empty ROM path the names would shrink to bare extensions such as ".state1" in the
  // working directory.
  if (!rom_path.empty()) {
    // Slots count from 1 to 10 here; state_slot_path itself accepts any number.
    for (int slot = 1; slot <= 10; ++slot) files.push_back(state_slot_path(rom_path, slot));
    files.push_back(suspend_state_path(rom_path));
    files.push_back(suspend_marker_path(rom_path));
  }
  for (const std::string& state : named_states)
    if (!state.empty()) files.push_back(state);
  return files;
}

void remove_stale_session_temporaries(const std::string& rom_path, const std::string& save_path,
                                      const std::vector<std::string>& named_states) {
  size_t removed = 0;
  for (const std::string& file : session_written_files(rom_path, save_path, named_states))
    removed += common::remove_stale_temporaries(file);
  if (removed)
    std::fprintf(stderr, "[velmora:runtime] removed %zu temporary file(s) left by interrupted writes\n", removed);
}

void clear_suspend_marker(const std::string& rom_path) {
  common::remove_regular_file(suspend_marker_path(rom_path));
}

bool write_suspend_marker(const std::string& rom_path, uint64_t frame, std::string* error) {
  return common::safe_write_file(suspend_marker_path(rom_path), std::to_string(frame) + "\n", error);
}

}  // namespace velmora
