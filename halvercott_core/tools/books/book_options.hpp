// The reading of a command's options: each one the command takes, with its value checked.
#pragma once

#include <span>
#include <string_view>

#include "books/book_command.hpp"

namespace halvercott::tools {

// Reads `given` (a command's arguments after its words) into the options of `command`. Fails
// with kInvalidArgument naming the problem, as the usage says it: "unknown option --x", "--from
// is a date, YYYY-MM-DD", "gstr1 needs --period MMYYYY", "post needs --user NAME: ...".
[[nodiscard]] Result<BookOptions> read_options(const BookCommand& command,
                                               std::span<const std::string_view> given);

}  // namespace halvercott::tools
