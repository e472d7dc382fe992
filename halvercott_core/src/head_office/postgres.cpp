/*
 * Wraps libpq's calls so that each result is freed, each failure becomes an Error, and values
 * travel apart from the SQL. Params lends its strings as C pointers to run, which hands back Rows;
 * script sends whole texts of SQL, and copy_in streams bulk rows that append_copy_text has
 * escaped. All three turn a failed result into an Error through error_of, whose kind callers use
 * to tell a refusal by the database from a lost connection. A result goes into a Rows as soon as
 * it arrives, so early returns free it too.
 */
#include "head_office/postgres.hpp"

#include <charconv>
#include <cstring>

namespace halvercott::postgres {

// A null pointer is how libpq is told SQL NULL; an empty string keeps a real pointer and stays an
// empty string.
std::vector<const char*> Params::pointers() const {
  std::vector<const char*> out;
  out.reserve(values_.size());
  for (const std::optional<std::string>& value : values_) {
    out.push_back(value ? value->c_str() : nullptr);
  }
  return out;
}

// Text that does not begin with a number, or a number beyond 64 bits, leaves 0 as well, so queries
// should hand over true bigint columns.
std::int64_t Rows::integer(int row, int column) const {
  if (is_null(row, column)) return 0;
  const char* value = PQgetvalue(result_.get(), row, column);
  std::int64_t out = 0;
  std::from_chars(value, value + std::strlen(value), out);
  return out;
}

// Borrows the result without freeing it. With no result there is no SQLSTATE, so the words come
// from the connection and the kind stays kIoError. For example, a duplicate key (23505) gives
// kInconsistent, but the same code on a dropped connection gives kIoError.
Error error_of(const PGresult* result, const PGconn* conn, std::string_view doing) {
  std::string words = result != nullptr ? PQresultErrorMessage(result) : "";
  if (words.empty() && conn != nullptr) words = PQerrorMessage(conn);
  while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view code = state != nullptr ? state : "";
  ErrorKind kind = ErrorKind::kIoError;  // the connection lost, or any other failure
  const bool connected = conn == nullptr || PQstatus(conn) == CONNECTION_OK;
  if (connected && code == "42501") {
    kind = ErrorKind::kPermissionDenied;
  } else if (connected && (code == "P0001" || code.starts_with("23") || code.starts_with("22"))) {
    // a trigger's exception; a constraint broken; data the server cannot take (a record that is
    // not JSON)
    kind = ErrorKind::kInconsistent;
  }
  return Error(kind, std::string(doing) + ": " + words);
}

Result<Connection> Connection::open(const std::string& conninfo) {
  PGconn* raw = PQconnectdb(conninfo.c_str());
  // Takes ownership before the checks, because libpq wants PQfinish even for a connection that
  // failed; the error's words are copied out before that happens.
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
  // The null arguments leave parameter types to the server and mark all values as text; the final
  // 0 asks for text results, which Rows parses. PQexecParams accepts a single statement only.
  PGresult* result = PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()),
                                  nullptr, values.data(), nullptr, nullptr, 0);
  Rows rows(result);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return std::unexpected(error_of(result, conn_.get(), doing));
  }
  return rows;
}

// PQexec stops at the first statement that fails and otherwise returns the last one's result. A
// BEGIN in the text outlives the call until a COMMIT or ROLLBACK, which callers use to span
// several calls. Text with no statement in it counts as a failure.
Status Connection::script(std::string_view doing, const std::string& sql) {
  PGresult* result = PQexec(conn_.get(), sql.c_str());
  const Rows rows(result);
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return std::unexpected(error_of(result, conn_.get(), doing));
  }
  return {};
}

Status Connection::copy_in(std::string_view doing, const std::string& sql, std::string_view data) {
  PGresult* started = PQexec(conn_.get(), sql.c_str());
  const Rows start(started);
  if (started == nullptr || PQresultStatus(started) != PGRES_COPY_IN) {
    return std::unexpected(error_of(started, conn_.get(), doing));
  }
  // Sent in pieces of at most 1 MiB; libpq buffers what the server has not read yet.
  constexpr std::size_t kPiece = 1 << 20;
  bool sent = true;
  // 2.5 MiB goes as pieces of 1, 1 and 0.5 MiB; empty data sends none and the COPY ends with no
  // rows.
  for (std::size_t at = 0; sent && at < data.size(); at += kPiece) {
    const std::string_view piece = data.substr(at, kPiece);
    sent = PQputCopyData(conn_.get(), piece.data(), static_cast<int>(piece.size())) == 1;
  }
  // Passing a message instead of null makes the server fail the COPY, so a partly sent batch is
  // not kept.
  if (PQputCopyEnd(conn_.get(), sent ? nullptr : "the data could not be sent") != 1) sent = false;
  // The copy's own result, then none.
  std::optional<Error> failed;
  // Results must be read until none is left, or the connection would refuse the next command. The
  // first error is the one kept.
  while (PGresult* result = PQgetResult(conn_.get())) {
    const Rows done(result);
    if (!failed && PQresultStatus(result) != PGRES_COMMAND_OK) {
      failed = error_of(result, conn_.get(), doing);
    }
  }
  // The server's own error goes first, as it carries the SQLSTATE that decides the kind.
  if (failed) return std::unexpected(std::move(*failed));
  if (!sent) return std::unexpected(error_of(nullptr, conn_.get(), doing));
  return {};
}

// Doubling backslashes also keeps a value that reads \N from being taken for COPY's NULL mark.
void append_copy_text(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

Result<std::string> Connection::identifier(std::string_view name) {
  char* quoted = PQescapeIdentifier(conn_.get(), name.data(), name.size());
  if (quoted == nullptr) {
    return std::unexpected(
        Error(ErrorKind::kInvalidArgument, "not a name the server takes: " + std::string(name)));
  }
  std::string out(quoted);
  // libpq allocated the string, so it is copied and then released with libpq's own function.
  PQfreemem(quoted);
  return out;
}

}  // namespace halvercott::postgres
