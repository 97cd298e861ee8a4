// A ring that keeps the newest `Capacity` records of a log: a record pushed into a full ring
// replaces the oldest. Walks go from the oldest kept record to the newest.
// The storage is allocated zeroed on the first push and kept until `release`, because most
// of these logs are never switched on and some hold hundreds of megabytes; when it cannot be
// allocated, `push` answers null and the caller drops the record. One thread only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "common/invariant.h"

namespace common {

template <typename T, uint32_t Capacity>
class Ring {
  static_assert(Capacity != 0 && (Capacity & (Capacity - 1)) == 0, "capacity: a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "records are plain data (zeroed storage)");

 public:
  static constexpr uint32_t kCapacity = Capacity;

  Ring() = default;
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  ~Ring() { std::free(slots_); }

  // The slot of a new newest record (its old contents are left there), or null when the
  // storage cannot be had.
  T* push() {
    if (!slots_) {
      slots_ = static_cast<T*>(std::calloc(Capacity, sizeof(T)));
      if (!slots_) return nullptr;
    }
    VELMORA_INVARIANT(head_ < Capacity && count_ <= Capacity);
    T* slot = &slots_[head_];
    head_ = (head_ + 1) & (Capacity - 1);
    if (count_ < Capacity) ++count_;
    return slot;
  }
  bool push(const T& record) {
    T* slot = push();
    if (slot) *slot = record;
    return slot != nullptr;
  }

  uint32_t size() const { return count_; }
  bool allocated() const { return slots_ != nullptr; }

  // The i-th of the newest n records, oldest first (i < n <= size()).
  const T& newest(uint32_t n, uint32_t i) const {
    VELMORA_INVARIANT(n <= count_ && i < n);
    return slots_[(head_ - n + i) & (Capacity - 1)];
  }

  // Calls visit(record) for the newest n records (all of them when n is larger), oldest
  // first; visit may return false to stop early. Returns how many were visited.
  template <typename Visit>
  uint32_t walk_newest(uint32_t n, Visit visit) const {
    const uint32_t take = n < count_ ? n : count_;
    for (uint32_t i = 0; i < take; ++i) {
      if constexpr (std::is_same_v<decltype(visit(newest(take, i))), bool>) {
        if (!visit(newest(take, i))) return i + 1;
      } else {
        visit(newest(take, i));
      }
    }
    return take;
  }
  template <typename Visit>
  uint32_t walk(Visit visit) const {
    return walk_newest(count_, visit);
  }

  // Forgets the records; the storage stays for the next push.
  void clear() { head_ = count_ = 0; }
  // Forgets the records and frees the storage (the next push starts from zeroed slots).
  void release() {
    std::free(slots_);
    slots_ = nullptr;
    clear();
  }

 private:
  T* slots_ = nullptr;
  uint32_t head_ = 0;   // the slot the next push fills
  uint32_t count_ = 0;  // records kept, at most Capacity
};

}  // namespace common
