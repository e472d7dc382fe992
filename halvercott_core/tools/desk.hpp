// The desk: the books in the browser, served by the books tool on the device's loopback address.
#pragma once

#include <string_view>

#include "book_command.hpp"

namespace halvercott::tools {

// serve [--port N]: holds the store and serves the desk until interrupted.
int run_serve(BookArgs& args);

// The desk's stylesheet, on screen and in print, and its one script.
extern const std::string_view kDeskStyle;
extern const std::string_view kDeskScript;

}  // namespace halvercott::tools
