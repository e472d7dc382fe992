// Stopping the process on a condition the library cannot run past.
#pragma once

#include <string_view>

namespace halvercott::platform {

// Calls the host's fatal handler (see set_fatal_handler) with `message`, writes `message` and a
// line feed to standard error, then ends the process at once with the status EXIT_FAILURE (1).
[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace halvercott::platform

namespace halvercott::internal {

// Ends the process for the exception being handled: "out of memory" on standard error for
// std::bad_alloc, the exception's text otherwise, then status 1. Called from the handler of every
// state-changing operation, so that none of them throws.
[[noreturn]] void stop_on_exception() noexcept;

}  // namespace halvercott::internal
