// Writing an event's canonical JSON text into a buffer the caller keeps, so that a publisher can
// reuse one buffer for every event instead of allocating a text each time.
#pragma once

#include <string>

#include "halvercott/common.hpp"
#include "halvercott/spine/business_event.hpp"

namespace halvercott {

// Appends the text `to_json(event)` would return to `out`. On the same failure, returns the same
// message, and what was appended to `out` is unfinished.
[[nodiscard]] Status append_json(const BusinessEvent& event, std::string& out);

}  // namespace halvercott
