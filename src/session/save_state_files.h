// File names of the state slots and the suspend state, the suspend marker, and the rewind
// ring of in-memory states. The session's pump decides when these run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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
// the save, the ten state slots, the suspend state and its marker.
std::vector<std::string> session_written_files(const std::string& rom_path, const std::string& save_path);
// Removes the temporary files that killed writes of those files left (one line when any went).
void remove_stale_session_temporaries(const std::string& rom_path, const std::string& save_path);
// Removes the marker when it is a regular file; anything else is left alone.
void clear_suspend_marker(const std::string& rom_path);
// Writes the frame count and a line break, replacing the marker through a temporary file.
bool write_suspend_marker(const std::string& rom_path, uint64_t frame, std::string* error);

struct RewindEntry {
  uint64_t frame;
  std::vector<uint8_t> bytes;
};

struct RewindRing {
  uint32_t interval = 1;
  uint32_t capacity = 0;
  uint64_t next_capture = 0;
  std::deque<RewindEntry> entries;
};

// Interval below 2 counts as 1; capacity 0 when seconds is 0.
void rewind_setup(RewindRing& ring, int32_t interval_frames, uint32_t seconds, uint64_t frame);
// Captures when due. `serialize` fills the bytes or returns false with a reason.
using RewindSerialize = std::function<bool(std::vector<uint8_t>& out, std::string* error)>;
// Returns false only when a due capture failed (error set).
bool rewind_capture(RewindRing& ring, uint64_t frame, const RewindSerialize& serialize,
                    std::string* error);
// The newest entry at least 60 frames back from `frame`, or none.
std::optional<size_t> rewind_pick(const RewindRing& ring, uint64_t frame);
// After restoring entry `index` at frame `frame`: newer entries go, capture resumes later.
void rewind_after_restore(RewindRing& ring, size_t index, uint64_t frame);
// After a slot load: the ring empties and the next pump captures at once.
void rewind_clear(RewindRing& ring, uint64_t frame);

}  // namespace velmora
