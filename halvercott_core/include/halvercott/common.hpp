// Types shared by every module of the core library: money, results and errors.
//
// Errors are values. An operation that can fail returns `Result<T>`: either the value or an
// English message text.
//
// Running out of memory is not an error value: it ends the process. Every operation that
// changes state is `noexcept`; a failed allocation inside one writes "out of memory" to standard
// error and ends the process with status 1, and each such operation makes its allocations
// before it changes anything it cannot take back. Operations that only read may let
// std::bad_alloc through, having changed nothing.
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

namespace internal {

// Ends the process for the exception being handled: "out of memory" on standard error for
// std::bad_alloc, the exception's text otherwise, then status 1. Called from the handler of every
// state-changing operation, so that none of them throws.
[[noreturn]] void stop_on_exception() noexcept;

}  // namespace internal

// Shorthand for building the error side of a `Result`.
inline std::unexpected<std::string> Error(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace halvercott
