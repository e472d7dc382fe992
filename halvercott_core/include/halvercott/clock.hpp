// The wall clock of the node: UTC readings turned into whole milliseconds since the Unix epoch.
//
// Every component that reads the time takes a `WallClock`, so tests can inject a fixed or
// scripted clock. A `WallClock` is called from whichever thread uses the component; the system
// clock is safe to call from any thread.
//
// The audit spine reads its clock while it holds its lock, so an injected clock must return
// promptly and must not call back into this library (it would wait for that lock forever), and
// it must not throw.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace halvercott {

// A source of UTC time readings.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The operating system's UTC clock.
WallClock system_wall_clock();

// A clock that always reads `unix_ms` milliseconds after the epoch (for tests and tools).
WallClock fixed_wall_clock(std::int64_t unix_ms);

// Whole milliseconds since 1970-01-01T00:00:00 UTC, truncating the sub-millisecond part.
// A reading earlier than the epoch stops the program: "system time before Unix epoch" is written
// to standard error and the process ends with status 1.
std::int64_t unix_millis(std::chrono::system_clock::time_point reading);

// Whole seconds since the epoch, truncating. Stops the program like `unix_millis` before 1970.
std::int64_t unix_seconds(std::chrono::system_clock::time_point reading);

}  // namespace halvercott
