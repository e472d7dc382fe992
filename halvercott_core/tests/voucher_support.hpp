// Short ways to write voucher lines in tests.
#pragma once

#include <optional>
#include <string>

#include "halvercott/ledger/ledger.hpp"

namespace halvercott::test_support {

inline VoucherEntry dr(std::string id, Paisa amount) {
  return {std::move(id), std::nullopt, amount, true};
}
inline VoucherEntry cr(std::string id, Paisa amount) {
  return {std::move(id), std::nullopt, amount, false};
}

}  // namespace halvercott::test_support
