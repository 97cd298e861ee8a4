// The files of save states beside the ROM: the names of the numbered slots, the suspend
// state and its marker, the marker's writes, and the clean-up of temporaries that killed
// writes left. The session's pump decides when these run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The path with its extension (from the last '.' of the last component, unless that dot
// starts the component) replaced by `ext`, or `ext` appended when it has none.
std::string replace_extension(const std::string& path, const std::string& ext);
std::string state_slot_path(const std::string& rom_path, int slot);
std::string suspend_state_path(const std::string& rom_path);
std::string suspend_marker_path(const std::string& rom_path);
// Every file a session with this ROM and battery save writes through the crash-safe write:
// the save, the ten state slots, the suspend state and its marker; then the state files the
// run names (the one it loads, which an earlier run may have been writing, and the one it
// writes at the end), empty ones left out.
std::vector<std::string> session_written_files(const std::string& rom_path, const std::string& save_path,
                                               const std::vector<std::string>& named_states = {});
// Removes the temporary files that killed writes of those files left (one line when any went).
void remove_stale_session_temporaries(const std::string& rom_path, const std::string& save_path,
                                      const std::vector<std::string>& named_states = {});
// Removes the marker when it is a regular file; anything else is left alone.
void clear_suspend_marker(const std::string& rom_path);
// Writes the frame count and a line break, replacing the marker through a temporary file.
bool write_suspend_marker(const std::string& rom_path, uint64_t frame, std::string* error);

}  // namespace velmora
