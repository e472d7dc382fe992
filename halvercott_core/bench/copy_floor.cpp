/*
 * Times a bare COPY load of rows that already exist in the halvercott schema. prepare_copy_floor
 * must run first: it creates the empty tables and captures each branch's rows as text in memory,
 * and load_copy_floor then sends that text back over new connections. The two halves agree only by
 * position, since the text at index t of a branch belongs to the table at index t. The helpers end
 * the process on a libpq error, so their callers check no status.
 */
#include "copy_floor.hpp"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace halvercott::bench {

namespace {

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

[[noreturn]] void fail(const char* doing, PGconn* conn) {
  std::fprintf(stderr, "copy floor: %s: %s", doing, PQerrorMessage(conn));
  std::exit(1);
}

Connection connect(const std::string& conninfo) {
  Connection conn(PQconnectdb(conninfo.c_str()), PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) fail("connecting", conn.get());
  return conn;
}

// Accepts commands and queries alike. The result can be cleared before the check because the error
// text is read from the connection.
void run(PGconn* conn, const std::string& sql) {
  PGresult* result = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  PQclear(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(sql.c_str(), conn);
}

std::string copy_out(PGconn* conn, const std::string& sql) {
  PGresult* started = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(started);
  PQclear(started);
  if (status != PGRES_COPY_OUT) fail(sql.c_str(), conn);
  std::string out;
  char* buffer = nullptr;
  int got = 0;
  while ((got = PQgetCopyData(conn, &buffer, 0)) > 0) {
    out.append(buffer, static_cast<std::size_t>(got));
    PQfreemem(buffer);
  }
  // PQgetCopyData returns -1 at the end of the data and -2 on an error. After the end, results are
  // drained until null, or the connection would not accept the next command.
  if (got != -1) fail(sql.c_str(), conn);
  while (PGresult* result = PQgetResult(conn)) PQclear(result);
  return out;
}

void copy_in(PGconn* conn, const std::string& sql, const std::string& data) {
  PGresult* started = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(started);
  PQclear(started);
  if (status != PGRES_COPY_IN) fail(sql.c_str(), conn);
  if (PQputCopyData(conn, data.data(), static_cast<int>(data.size())) != 1 ||
      PQputCopyEnd(conn, nullptr) != 1) {
    fail(sql.c_str(), conn);
  }
  // The server reports rejected rows only in the results that follow the end of the data, so a
  // successful send does not yet mean a successful load.
  bool ok = true;
  while (PGresult* result = PQgetResult(conn)) {
    ok = ok && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
  }
  if (!ok) fail(sql.c_str(), conn);
}

}  // namespace

FloorRows prepare_copy_floor(const std::string& conninfo,
                             const std::vector<std::string>& branches) {
  const Connection conn = connect(conninfo);
  FloorRows rows;
  rows.tables = {"leaves",       "accounts", "vouchers",   "voucher_lines",
                 "book_changes", "balances", "checkpoints"};
  // Fails if the schema already exists, so a database left from an earlier run needs it dropped
  // first.
  run(conn.get(), "CREATE SCHEMA copy_floor");
  for (const std::string& table : rows.tables) {
    run(conn.get(),
        "CREATE TABLE copy_floor." + table + " (LIKE halvercott." + table + " INCLUDING ALL)");
  }
  for (const std::string& branch : branches) {
    std::vector<std::string>& copies = rows.copies.emplace_back();
    for (const std::string& table : rows.tables) {
      // Branch ids are the program's own, plain words.
      copies.push_back(copy_out(conn.get(), "COPY (SELECT * FROM halvercott." + table +
                                                " WHERE branch_id = '" + branch + "') TO STDOUT"));
    }
  }
  return rows;
}

double load_copy_floor(const std::string& conninfo, const FloorRows& rows) {
  // The measured time includes starting the threads, connecting and committing.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> loaders;
  for (const std::vector<std::string>& copies : rows.copies) {
    // The captured references stay valid because every loader is joined before this function
    // returns. With 2 branches, 2 connections run 7 COPY commands each.
    loaders.emplace_back([&conninfo, &rows, &copies] {
      const Connection conn = connect(conninfo);
      run(conn.get(), "BEGIN");
      for (std::size_t t = 0; t < rows.tables.size(); ++t) {
        copy_in(conn.get(), "COPY copy_floor." + rows.tables[t] + " FROM STDIN", copies[t]);
      }
      run(conn.get(), "COMMIT");
    });
  }
  for (std::thread& loader : loaders) loader.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace halvercott::bench
