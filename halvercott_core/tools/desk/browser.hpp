// Opening a link in the person's default browser, as `serve --open` does for the desk's link.
#pragma once

#include <string>

namespace halvercott::tools {

// Asks the system to open `url` in the default browser: xdg-open on Linux (run directly, the
// link one argument, no shell), the shell's "open" on Windows. Whether the request was made; the
// browser itself may still fail to start, which the person sees.
[[nodiscard]] bool open_in_browser(const std::string& url);

}  // namespace halvercott::tools
