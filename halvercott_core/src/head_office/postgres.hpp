// A thin hold on libpq: a connection, statements run with every value bound as a parameter
// (never spliced into the SQL), and results read by row and column.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"

namespace halvercott::postgres {

// A statement's parameters, as text (or SQL NULL).
class Params {
 public:
  Params& add(std::string value) {
    values_.emplace_back(std::move(value));
    return *this;
  }
  Params& add(std::string_view value) { return add(std::string(value)); }
  Params& add(const char* value) { return add(std::string(value)); }
  Params& add(std::int64_t value) { return add(std::to_string(value)); }
  Params& add(std::uint64_t value) { return add(std::to_string(value)); }
  Params& add(int value) { return add(std::to_string(value)); }
  Params& add(bool value) { return add(std::string(value ? "t" : "f")); }
  Params& add(const std::optional<std::string>& value) {
    values_.push_back(value);
    return *this;
  }
  Params& add(std::optional<std::int64_t> value) { return value ? add(*value) : null(); }
  Params& null() {
    values_.emplace_back(std::nullopt);
    return *this;
  }
  [[nodiscard]] std::size_t size() const { return values_.size(); }
  void clear() { values_.clear(); }

  // Pointers into the values, valid while they are unchanged.
  [[nodiscard]] std::vector<const char*> pointers() const;

 private:
  std::vector<std::optional<std::string>> values_;
};

// A statement's result; a failed one is an error, never a Rows.
class Rows {
 public:
  explicit Rows(PGresult* result) : result_(result, PQclear) {}
  [[nodiscard]] int count() const { return PQntuples(result_.get()); }
  [[nodiscard]] bool is_null(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
  }
  [[nodiscard]] std::string text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
  }
  [[nodiscard]] std::optional<std::string> optional_text(int row, int column) const {
    if (is_null(row, column)) return std::nullopt;
    return text(row, column);
  }
  // A bigint column; 0 for NULL.
  [[nodiscard]] std::int64_t integer(int row, int column) const;
  [[nodiscard]] bool boolean(int row, int column) const { return text(row, column) == "t"; }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class Connection {
 public:
  // Connects with a libpq connection string ("host=/run/ho dbname=books user=branch_mum_01").
  // Fails with kUnavailable and libpq's words.
  [[nodiscard]] static Result<Connection> open(const std::string& conninfo);

  // Runs `sql` with `params` bound in order as $1, $2, ... Fails with an error whose kind says
  // what the server said (see error_of) and whose message is `doing`, then the server's words.
  [[nodiscard]] Result<Rows> run(std::string_view doing, const std::string& sql,
                                 const Params& params = {});
  [[nodiscard]] Result<Rows> run(std::string_view doing, const std::string& sql,
                                 std::span<const char* const> values);
  // Runs SQL without parameters, possibly several statements (schema scripts).
  [[nodiscard]] Status script(std::string_view doing, const std::string& sql);

  // Runs `sql`, a COPY ... FROM STDIN, sending `data` as its rows (text format: see
  // append_copy_text). Fails as run does.
  [[nodiscard]] Status copy_in(std::string_view doing, const std::string& sql,
                               std::string_view data);

  // The identifier `name` quoted for SQL by libpq.
  [[nodiscard]] Result<std::string> identifier(std::string_view name);

  // The server process serving this connection.
  [[nodiscard]] int backend_pid() const { return PQbackendPID(conn_.get()); }

 private:
  explicit Connection(PGconn* conn) : conn_(conn, PQfinish) {}
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
};

// Appends `value` to `out` as a column of COPY's text format: backslash, tab, line feed and
// carriage return escaped; columns are parted by a tab, rows end in a line feed.
void append_copy_text(std::string& out, std::string_view value);

// The error for a failed result: kIoError when the connection is gone, kPermissionDenied for
// a right refused (SQLSTATE 42501, row-level security included), kInconsistent for a check the
// database made (a trigger's exception, a key or constraint broken), kIoError otherwise.
[[nodiscard]] Error error_of(const PGresult* result, const PGconn* conn, std::string_view doing);

}  // namespace halvercott::postgres
