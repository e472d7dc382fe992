#include "store/user_rows.hpp"

#include "store/sqlite.hpp"

namespace halvercott::store {

Result<std::vector<UserRow>> read_user_rows(sqlite3* db) {
  std::vector<UserRow> users;
  sqlite::Statement table(db,
                          "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'users'");
  if (!table.ok()) return std::unexpected(table.error("users"));
  if (table.step() != SQLITE_ROW) return users;
  sqlite::Statement rows(db, "SELECT name, role, password_hash FROM users ORDER BY name");
  if (!rows.ok()) return std::unexpected(rows.error("users"));
  for (int code; (code = rows.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "users"));
    const std::int64_t role = rows.integer(1);
    if (role < 1 || role > 3 || role_text(static_cast<Role>(role)).empty()) {
      return fail(ErrorKind::kInconsistent,
                  "users: " + rows.text(0) + ": role " + std::to_string(role) + " is not a role");
    }
    users.push_back({{rows.text(0), static_cast<Role>(role)}, rows.text(2)});
  }
  return users;
}

Status keep_user_row(sqlite3* db, const UserRow& row) {
  sqlite::Statement put(db, "INSERT INTO users VALUES (?1, ?2, ?3)");
  if (!put.ok()) return std::unexpected(put.error("cannot keep the user"));
  put.bind(1, std::string_view(row.user.name));
  put.bind(2, static_cast<std::int64_t>(row.user.role));
  put.bind(3, std::string_view(row.password_hash));
  if (const int code = put.step(); code != SQLITE_DONE) {
    return std::unexpected(sqlite::error_of(db, code, "cannot keep the user"));
  }
  return {};
}

Status drop_user_row(sqlite3* db, std::string_view name) {
  sqlite::Statement drop(db, "DELETE FROM users WHERE name = ?1");
  if (!drop.ok()) return std::unexpected(drop.error("cannot remove the user"));
  drop.bind(1, name);
  if (const int code = drop.step(); code != SQLITE_DONE) {
    return std::unexpected(sqlite::error_of(db, code, "cannot remove the user"));
  }
  return {};
}

}  // namespace halvercott::store
