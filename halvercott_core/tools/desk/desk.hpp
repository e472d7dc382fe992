// The desk: the books in the browser, served by the books tool on the device's loopback address.
// This header is the desk's one entry, which the books tool's `serve` command calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halvercott/store/book_store.hpp"

namespace halvercott::tools {

// Holds `store` (opened from `path`) and serves the desk on 127.0.0.1, on `port` or one the
// system picks, until interrupted; the link it prints signs in `owner` (an owner of the books'
// users, or "owner" for the file's owner), and is opened in the default browser when
// `open_link`. Returns the tool's status: 0 once stopped, 1 when it cannot be served, 2 when
// `owner` is not one of the books' owners.
int serve_desk(BookStore& store, const std::string& path, std::optional<int> port,
               const std::optional<std::string>& owner, bool open_link = false);

}  // namespace halvercott::tools
