#include "halvercott/clock.hpp"

#include "platform/fatal.hpp"

namespace halvercott {

namespace {

std::chrono::system_clock::duration since_epoch_or_stop(
    std::chrono::system_clock::time_point reading) {
  const auto since_epoch = reading.time_since_epoch();
  if (since_epoch < std::chrono::system_clock::duration::zero()) {
    platform::fatal("system time before Unix epoch");
  }
  return since_epoch;
}

}  // namespace

WallClock system_wall_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

WallClock fixed_wall_clock(std::int64_t unix_ms) {
  const auto reading = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::milliseconds(unix_ms)));
  return [reading] { return reading; };
}

std::int64_t unix_millis(std::chrono::system_clock::time_point reading) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch_or_stop(reading))
      .count();
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point reading) {
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch_or_stop(reading)).count();
}

}  // namespace halvercott
