// Types shared by every module of the core library: money, results and errors.
//
// Errors are values. An operation that can fail returns `Result<T>`: either the value or an
// English message text. No exception crosses the core API.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace halvercott {

// An amount of money as a count of paisa (1 INR = 100 paisa). Amounts are unsigned; running
// balances are signed (`BalancePaisa`), a debit adding to them and a credit subtracting.
using Paisa = std::uint64_t;
using BalancePaisa = std::int64_t;

// Either a value of type T or an error message.
template <typename T>
using Result = std::expected<T, std::string>;

// Success without a value, or an error message.
using Status = Result<void>;

// Shorthand for building the error side of a `Result`.
inline std::unexpected<std::string> Error(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace halvercott
