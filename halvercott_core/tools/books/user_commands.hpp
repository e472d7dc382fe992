// The desk's users from the command line: `users`, `users add NAME --role ROLE` (its password
// read from standard input), `users remove NAME` and `users sign-in NAME`, which says whether a
// password is a user's (for scripts and for the desk's own tests).
#pragma once

#include "books/book_command.hpp"

namespace halvercott::tools {

int run_users(BookArgs& args);

// Whether `--user` names a user of the books, when they have users; said on standard error when
// it does not. The command-line tool is trusted as the file's owner, and names who acts.
[[nodiscard]] bool user_is_known(BookStore& store, const std::optional<std::string>& user);

}  // namespace halvercott::tools
