#include "store/sqlite.hpp"

#include <utility>

namespace halvercott::sqlite {

Error error_of(sqlite3* db, int code, std::string_view doing) {
  const int primary = code & 0xFF;
  const ErrorKind kind = primary == SQLITE_BUSY || primary == SQLITE_LOCKED
                             ? ErrorKind::kUnavailable
                         : primary == SQLITE_NOTADB ? ErrorKind::kMalformed
                                                    : ErrorKind::kIoError;
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Error(kind, std::string(doing) + ": " + message);
}

Statement::Statement(sqlite3* db, std::string_view sql) {
  const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
  if (code != SQLITE_OK) {
    prepare_code_ = code;
    prepare_message_ = sqlite3_errmsg(db);
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      prepare_code_(other.prepare_code_),
      prepare_message_(std::move(other.prepare_message_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
    prepare_code_ = other.prepare_code_;
    prepare_message_ = std::move(other.prepare_message_);
  }
  return *this;
}

Error Statement::error(std::string_view doing) const {
  Error kind_of = error_of(nullptr, prepare_code_, doing);
  return Error(kind_of.kind(), std::string(doing) + ": " + prepare_message_);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
}

void Statement::bind(int index, std::string_view text) {
  sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void Statement::bind(int index, const std::optional<std::string>& text) {
  if (text) {
    bind(index, std::string_view(*text));
  } else {
    sqlite3_bind_null(statement_, index);
  }
}

int Statement::step() { return sqlite3_step(statement_); }

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const { return std::string(text_view(column)); }

std::string_view Statement::text_view(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return bytes == nullptr
             ? std::string_view()
             : std::string_view(bytes,
                                static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Status execute(sqlite3* db, const char* sql, std::string_view doing) {
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return std::unexpected(error_of(db, code, doing));
  return {};
}

}  // namespace halvercott::sqlite
