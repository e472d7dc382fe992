// Clocks for tests: scripted readings that repeat their last value.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "halvercott/clock.hpp"

namespace halvercott::test_support {

// A clock that returns `unix_ms` readings in order and then keeps returning the last one.
inline WallClock scripted_clock(std::vector<std::int64_t> unix_ms) {
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  return [readings = std::move(unix_ms), next] {
    const std::size_t i = std::min(next->fetch_add(1), readings.size() - 1);
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(readings[i]));
  };
}

}  // namespace halvercott::test_support
