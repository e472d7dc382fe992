// Head office's tests run against the throwaway server tests/postgres_test_server.sh starts
// (a CTest fixture): each test gets a database of its own there, dropped when it ends.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "command_support.hpp"

namespace halvercott::test_support {

class PostgresDatabase {
 public:
  PostgresDatabase() {
    const char* pointer = std::getenv("HALVERCOTT_PG_POINTER");
    std::ifstream in(pointer != nullptr ? pointer : "");
    std::getline(in, socket_dir_);
    if (socket_dir_.empty()) return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = "t" + std::to_string(::getpid()) + "_" + test->name();
    for (char& c : name_) {
      c = std::isalnum(static_cast<unsigned char>(c))
              ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
              : '_';
    }
    name_ = name_.substr(0, 60);
    ok_ = admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)") &&
          admin("CREATE DATABASE " + name_);
  }
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;
  ~PostgresDatabase() {
    if (ok_) (void)admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }

  // Whether the server is there and the database was made.
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] const std::string& socket_dir() const { return socket_dir_; }

  // The connection string of the database as `user` (head office's owner by default).
  [[nodiscard]] std::string conninfo(const std::string& user = "postgres") const {
    return "host=" + socket_dir_ + " dbname=" + name_ + " user=" + user;
  }

  // Runs `sql` with psql as `user`, stopping at the first error. Returns psql's status, with
  // what it printed (both streams) in `output`.
  int psql(const std::string& user, const std::string& sql, std::string* output = nullptr) const {
    const std::string file = socket_dir_ + "/" + name_ + ".sql";
    {
      std::ofstream script(file);
      script << sql << '\n';
    }
    auto [status, printed] =
        run_command("psql -X -q -v ON_ERROR_STOP=1 -h '" + socket_dir_ + "' -U '" + user +
                    "' -d '" + name_ + "' -At -f '" + file + "'");
    if (output != nullptr) *output = std::move(printed);
    return status;
  }

  // Stops the server at once (immediate mode) and starts it again.
  static int restart_server() {
    const std::string command = std::string("bash ") + HALVERCOTT_PG_SERVER + " restart '" +
                                std::getenv("HALVERCOTT_PG_POINTER") + "'";
    return std::system(command.c_str());
  }

 private:
  bool admin(const std::string& sql) const {
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn(
        PQconnectdb(("host=" + socket_dir_ + " dbname=postgres user=postgres").c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) return false;
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(conn.get(), sql.c_str()), PQclear);
    return PQresultStatus(result.get()) == PGRES_COMMAND_OK;
  }

  std::string socket_dir_;
  std::string name_;
  bool ok_ = false;
};

}  // namespace halvercott::test_support
