// Waiting for something another thread or process brings about: `done` is asked every
// `every` until it holds or `limit` has passed (the limit only ends a wait that would hang).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// The last answer of `done`.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10),
                       std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(every);
  }
  return done();
}

}  // namespace test_support
