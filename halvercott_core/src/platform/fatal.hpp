// Stopping the process on a condition the node cannot run past.
#pragma once

#include <string_view>

namespace halvercott::platform {

// Writes `message` and a line feed to standard error, then ends the process at once with the
// status EXIT_FAILURE (1).
[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace halvercott::platform
