// A password read from standard input: from a terminal with a prompt and without echo (asked
// twice when `confirm`), or as the first line of what is piped in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvercott::tools {

// The password, without its line ending; nothing when the input ends first or the two typed
// differ (said on standard error).
[[nodiscard]] std::optional<std::string> read_password(std::string_view prompt, bool confirm);

}  // namespace halvercott::tools
