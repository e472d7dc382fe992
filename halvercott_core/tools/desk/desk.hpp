// The desk: the books in the browser, served by the books tool on the device's loopback address.
// This header is the desk's one entry, which the books tool's `serve` command calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halvercott/store/book_store.hpp"

namespace halvercott::tools {

// Holds `store` (opened from `path`) and serves the desk on 127.0.0.1, on `port` or one the
// system picks, until interrupted. Returns the tool's status: 0 once stopped, 1 when it cannot
// be served.
int serve_desk(BookStore& store, const std::string& path, std::optional<int> port);

}  // namespace halvercott::tools
