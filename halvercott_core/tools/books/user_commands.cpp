/*
 * Lists, adds, removes and tries the users kept in a store, and tells whether a given name is one
 * of them. run_users picks the action from the first word, with no words meaning the list. Adding
 * and signing in share one password read, and the store does the actual work in each case.
 */
#include "books/user_commands.hpp"

#include <algorithm>
#include <iostream>

#include "books/password_input.hpp"
#include "halvercott/store/book_users.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

int run_users(BookArgs& args) {
  BookStore& store = args.store;
  if (args.words.empty()) {
    const Result<std::vector<BookUser>> users = store.users();
    if (!users) return refuse(users.error());
    if (users->empty()) {
      std::cout << "no users: the desk is opened by its owner's link alone\n";
      return 0;
    }
    std::cout << left("User", 16) << "  Role\n";
    for (const BookUser& user : *users) {
      std::cout << left(user.name, 16) << "  " << role_text(user.role) << "\n";
    }
    return 0;
  }
  // Any action needs two words, the action and the name; this reads the second without testing for
  // it.
  const std::string& name = args.words[1];
  if (args.words[0] == "remove") {
    if (Status removed = store.remove_user(name); !removed) return refuse(removed.error());
    std::cout << "removed user " << name << "\n";
    return 0;
  }
  const bool adding = args.words[0] == "add";
  // Tested before the password is asked for, so nobody types one in vain, and so that *args.role
  // below has a value.
  if (adding && !args.role) {
    std::cerr << "halvercott-books: users add needs --role owner, accountant or counter\n";
    return kUsageError;
  }
  // Only a new password is confirmed; at sign-in a mistyped one is simply tried against the store.
  const std::optional<std::string> password = read_password("password for " + name + ": ", adding);
  if (!password) {
    std::cerr << "halvercott-books: no password was given on standard input\n";
    return kUsageError;
  }
  if (adding) {
    if (Status added = store.add_user(name, *args.role, *password); !added) {
      return refuse(added.error());
    }
    std::cout << "added user " << name << " (" << role_text(*args.role) << ")\n";
    return 0;
  }
  // Reached by any first word other than remove or add, so a new action must be handled above.
  const Result<BookUser> signed_in = store.sign_in(name, *password);
  if (!signed_in) return refuse(signed_in.error());
  std::cout << signed_in->name << " signs in as " << role_text(signed_in->role) << "\n";
  return 0;
}

bool user_is_known(BookStore& store, const std::optional<std::string>& user) {
  if (!user) return true;
  const Result<std::vector<BookUser>> users = store.users();
  if (!users || users->empty()) return true;
  // The name must match exactly, including its case.
  if (std::ranges::find(*users, *user, &BookUser::name) != users->end()) return true;
  std::cerr << "halvercott-books: " << *user
            << " is not a user of these books; `users` lists them\n";
  return false;
}

}  // namespace halvercott::tools
