// The desk's users in a store's file: the table of schema version 7, a row a name.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "halvercott/store/book_users.hpp"

namespace halvercott::store {

struct UserRow {
  BookUser user;
  std::string password_hash;
};

// Every user by name; none in a store made before the table (opened read-only, not upgraded).
[[nodiscard]] Result<std::vector<UserRow>> read_user_rows(sqlite3* db);

// Keeps `row`, of a name that has none (the caller checked).
[[nodiscard]] Status keep_user_row(sqlite3* db, const UserRow& row);

// Removes the row of `name`.
[[nodiscard]] Status drop_user_row(sqlite3* db, std::string_view name);

}  // namespace halvercott::store
