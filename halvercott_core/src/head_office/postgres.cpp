/*
 * Carries SQL to PostgreSQL through libpq and turns the answers into Rows or an Error. Once a
 * Connection is open, run sends one statement with its values as text parameters, and script sends
 * SQL that has none. Both hand the raw result to a Rows at once, so it is cleared on success and
 * failure alike, and both leave the wording and kind of a failure to error_of.
 */
#include "head_office/postgres.hpp"

#include <charconv>
#include <cstring>

namespace halvercott::postgres {

// libpq takes a null pointer as SQL NULL; an empty string keeps its own pointer and stays an empty
// string.
std::vector<const char*> Params::pointers() const {
  std::vector<const char*> out;
  out.reserve(values_.size());
  for (const std::optional<std::string>& value : values_) {
    out.push_back(value ? value->c_str() : nullptr);
  }
  return out;
}

std::int64_t Rows::integer(int row, int column) const {
  if (is_null(row, column)) return 0;
  const char* value = PQgetvalue(result_.get(), row, column);
  std::int64_t out = 0;
  // Text that does not start with a number leaves out untouched, so the answer is then 0, as for
  // NULL.
  std::from_chars(value, value + std::strlen(value), out);
  return out;
}

Error error_of(const PGresult* result, const PGconn* conn, std::string_view doing) {
  std::string words = result != nullptr ? PQresultErrorMessage(result) : "";
  if (words.empty() && conn != nullptr) words = PQerrorMessage(conn);
  while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view code = state != nullptr ? state : "";
  ErrorKind kind = ErrorKind::kIoError;  // the connection lost, or any other failure
  // A lost connection outranks the SQLSTATE: a duplicate key (23505) is kInconsistent while the
  // connection is up, but kIoError once it is gone.
  const bool connected = conn == nullptr || PQstatus(conn) == CONNECTION_OK;
  if (connected && code == "42501") {
    kind = ErrorKind::kPermissionDenied;
  } else if (connected && (code == "P0001" || code.starts_with("23"))) {  // a trigger; a constraint
    kind = ErrorKind::kInconsistent;
  }
  return Error(kind, std::string(doing) + ": " + words);
}

Result<Connection> Connection::open(const std::string& conninfo) {
  PGconn* raw = PQconnectdb(conninfo.c_str());
  // Owned before any check, because libpq needs PQfinish even for a connection that failed to
  // open. A null pointer is not passed to the deleter.
  Connection connection(raw);
  if (raw == nullptr) return std::unexpected(Error(ErrorKind::kUnavailable, "out of memory"));
  if (PQstatus(raw) != CONNECTION_OK) {
    std::string words = PQerrorMessage(raw);
    while (!words.empty() && words.back() == '\n') words.pop_back();
    return std::unexpected(
        Error(ErrorKind::kUnavailable, "cannot connect to head office: " + words));
  }
  // Messages in English and errors only: the books' messages quote the server's words.
  PGresult* set = PQexec(raw, "SET client_min_messages = warning");
  PQclear(set);
  return connection;
}

Result<Rows> Connection::run(std::string_view doing, const std::string& sql, const Params& params) {
  return run(doing, sql, params.pointers());
}

Result<Rows> Connection::run(std::string_view doing, const std::string& sql,
                             std::span<const char* const> values) {
  // With no types given, the server infers them or follows the casts in the SQL. The last 0 asks
  // for results as text, which integer and boolean rely on.
  PGresult* result = PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()),
                                  nullptr, values.data(), nullptr, nullptr, 0);
  Rows rows(result);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return std::unexpected(error_of(result, conn_.get(), doing));
  }
  return rows;
}

Status Connection::script(std::string_view doing, const std::string& sql) {
  // PQexec stops at the first statement that fails and returns the last result it had, so one
  // status check covers a whole script.
  PGresult* result = PQexec(conn_.get(), sql.c_str());
  const Rows rows(result);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return std::unexpected(error_of(result, conn_.get(), doing));
  }
  return {};
}

Result<std::string> Connection::identifier(std::string_view name) {
  // libpq adds the outer quotes and doubles inner ones: a"b becomes "a""b". Its buffer must go
  // back through PQfreemem, so the text is copied first.
  char* quoted = PQescapeIdentifier(conn_.get(), name.data(), name.size());
  if (quoted == nullptr) {
    return std::unexpected(
        Error(ErrorKind::kInvalidArgument, "not a name the server takes: " + std::string(name)));
  }
  std::string out(quoted);
  PQfreemem(quoted);
  return out;
}

}  // namespace halvercott::postgres
