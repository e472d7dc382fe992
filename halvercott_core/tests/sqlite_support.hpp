// Runs SQL on a closed store file, as someone with the sqlite3 shell would: the tests' way of
// changing a store behind the library's back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace halvercott::test_support {

inline void run_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// The rows `sql` gives, each "a|b|c" on a line of its own.
inline std::string query_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string rows;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    const auto row = [](void* out, int columns, char** values, char**) {
      std::string& text = *static_cast<std::string*>(out);
      for (int i = 0; i < columns; ++i) {
        if (i > 0) text += '|';
        text += values[i] != nullptr ? values[i] : "";
      }
      text += '\n';
      return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), row, &rows, nullptr), SQLITE_OK);
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace halvercott::test_support
