// The command table of `halvercott-books FILE ...` and the usage and help it makes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "books/book_command.hpp"

namespace halvercott::tools {

// Every command, in the order the usage lists them.
[[nodiscard]] std::span<const BookCommand> book_commands();

// The usage: each command's line, then keygen's and head office's.
[[nodiscard]] std::string usage_text();

// The help that follows the usage for --help.
extern const std::string_view kBookHelp;

// One command's usage line, and its paragraph of the help: what `COMMAND --help` prints.
[[nodiscard]] std::string command_usage(const BookCommand& command);
[[nodiscard]] std::string command_help(const BookCommand& command);

// Whether the words after the command's name are of its shape ("accounts add ID NAME GROUP" or
// "accounts groups"; "parties" or "parties add ID NAME"). Fails with kInvalidArgument naming
// what it needs.
[[nodiscard]] Result<std::string> check_words(const BookCommand& command,
                                              const std::vector<std::string>& words);

}  // namespace halvercott::tools
