/*
 * Keeps entries in ascending frame order, captured at the back and dropped from the front when
 * full; restoring drops the newer ones so that order holds.
 */
#include "session/rewind_ring.h"

#include <utility>

namespace velmora {

void rewind_setup(RewindRing& ring, int32_t interval_frames, uint32_t seconds, uint64_t frame) {
  ring.interval = interval_frames < 2 ? 1u : uint32_t(interval_frames);
  // Rounds up and adds one: interval 10 and 30 seconds give 1809 / 10 + 1 = 181.
  ring.capacity =
      seconds == 0 ? 0 : uint32_t((uint64_t(ring.interval) + uint64_t(seconds) * 60 - 1) / ring.interval + 1);
  ring.next_capture = frame;
  ring.entries.clear();
}

bool rewind_capture(RewindRing& ring, uint64_t frame, const RewindSerialize& serialize,
                    std::string* error) {
  if (ring.capacity == 0 || frame < ring.next_capture) return true;
  // Set before serializing, so a failed capture waits a full interval before the next try.
  ring.next_capture = frame + ring.interval;
  RewindEntry entry{frame, {}};
  if (!serialize(entry.bytes, error)) return false;
  ring.entries.push_back(std::move(entry));
  while (ring.entries.size() > ring.capacity) ring.entries.pop_front();
  return true;
}

std::optional<size_t> rewind_pick(const RewindRing& ring, uint64_t frame) {
  // At frame 100 the target is 40, so entries 0, 30 and 60 yield index 1.
  const uint64_t target = frame > 60 ? frame - 60 : 0;
  for (size_t i = ring.entries.size(); i-- > 0;)
    if (ring.entries[i].frame <= target) return i;
  return std::nullopt;
}

void rewind_after_restore(RewindRing& ring, size_t index, uint64_t frame) {
  while (ring.entries.size() > index + 1) ring.entries.pop_back();
  ring.next_capture = frame + ring.interval;
}

void rewind_clear(RewindRing& ring, uint64_t frame) {
  ring.entries.clear();
  ring.next_capture = frame;
}

}  // namespace velmora
