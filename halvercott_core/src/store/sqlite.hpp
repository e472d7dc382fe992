// A thin layer over SQLite's C interface: a connection and prepared statements that finalise
// themselves, and SQLite's failures as errors with its own message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::sqlite {

// The error for SQLite's result `code` on `db`, prefixed with what was being done.
Error error_of(sqlite3* db, int code, std::string_view doing);

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);  // check ok() after
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  [[nodiscard]] bool ok() const { return statement_ != nullptr; }

  // Why the statement could not be prepared, in SQLite's words, prefixed with what was being
  // done ("no such table: voucher_lines"). REQUIRES: !ok().
  [[nodiscard]] Error error(std::string_view doing) const;

  // Binds parameter `index` (from 1). Texts are bound without copying: they must outlive the
  // step that uses them.
  void bind(int index, std::int64_t value);
  void bind(int index, std::string_view text);
  void bind(int index, const std::optional<std::string>& text);  // NULL when empty

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  // Makes the statement ready to run again, its bindings cleared.
  void reset();

  [[nodiscard]] std::int64_t integer(int column) const;
  [[nodiscard]] std::string text(int column) const;
  // The text without a copy, valid until the next step or reset.
  [[nodiscard]] std::string_view text_view(int column) const;
  [[nodiscard]] std::optional<std::string> optional_text(int column) const;
  [[nodiscard]] bool is_null(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
  // What preparing it failed with, kept at once: a later call on the connection replaces it.
  int prepare_code_ = SQLITE_OK;
  std::string prepare_message_;
};

// Runs `sql` (statements without results), or says why not.
Status execute(sqlite3* db, const char* sql, std::string_view doing);

}  // namespace halvercott::sqlite
