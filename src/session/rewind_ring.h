// The rewind ring: in-memory states captured every few frames, the newest kept up to the
// ring's capacity, from which a rewind step picks one at least a second old. The session's
// pump decides when these run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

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
