// What a HeadOffice holds: its connection, behind the lock that serialises its calls.
#pragma once

#include <shared_mutex>
#include <utility>

#include "halvercott/head_office/head_office.hpp"
#include "head_office/postgres.hpp"

namespace halvercott {

struct HeadOffice::State {
  explicit State(postgres::Connection connection) : db(std::move(connection)) {}
  std::shared_mutex lock;  // held whole by every call: a connection runs one statement at once
  postgres::Connection db;
};

}  // namespace halvercott
