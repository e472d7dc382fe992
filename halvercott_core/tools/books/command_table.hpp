// The command table of `halvercott-books FILE ...` and the usage and help it makes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "books/book_command.hpp"

namespace halvercott::tools {

// Every command, in the order the usage lists them.
[[nodiscard]] std::span<const BookCommand> book_commands();

// The usage: each command's line, then keygen's and head office's.
[[nodiscard]] std::string usage_text();

// The help that follows the usage for --help.
extern const std::string_view kBookHelp;

}  // namespace halvercott::tools
