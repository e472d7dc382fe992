// Types shared by every module of the core library: money, errors and results.
//
// Errors are values. An operation that can fail returns `Result<T>`: either the value or an
// `Error`, which carries a kind that callers branch on and an English message text beside it:
//
//   Result<std::string> posted = ledger.post_voucher(voucher);
//   if (!posted) {
//     switch (posted.error().kind()) {
//       case ErrorKind::kNotFound: ...     // "Ledger ID {} not found"
//       case ErrorKind::kUnbalanced: ...   // debits and credits differ
//       default: log(posted.error().message());
//     }
//   }
//
// Running out of memory is not an error value: it ends the process. Every operation that
// changes state is `noexcept`; a failed allocation inside one ends the process with
// "out of memory" on standard error and status 1 (after calling the handler set with
// `set_fatal_handler`), and each such operation makes its allocations before it changes
// anything it cannot take back. Operations that only read may let std::bad_alloc through,
// having changed nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

namespace halvercott {

// An amount of money as a count of paisa (1 INR = 100 paisa). Amounts are unsigned; running
// balances are signed (`BalancePaisa`), a debit adding to them and a credit subtracting.
using Paisa = std::uint64_t;
using BalancePaisa = std::int64_t;

// What kind of failure an `Error` reports. Every failure the library reports has one of these
// kinds; the operation's comment names which. New kinds may be added, so a `switch` over them
// should have a default.
enum class ErrorKind : std::uint8_t {
  kNotFound = 1,        // no account or deal under that id
  kAlreadyExists,       // an account under that id exists already
  kUnbalanced,          // a voucher's debit total is 0 or differs from its credit total
  kAmountOverflow,      // a voucher's debit or credit total does not fit in 64 bits
  kBalanceOverflow,     // a balance would leave the signed 64-bit range
  kInvalidText,         // a text that must be UTF-8 is not
  kQueueFull,           // the bus's queue is full (the event was chained all the same)
  kDisconnected,        // the bus has no receiver left (the event was chained all the same)
  kChainBroken,         // a leaf does not hold: its index, hash text, link or digest
  kAnchorMismatch,      // a chain ends before, or differs at, its anchored leaf
  kMalformed,           // input that is not what it claims to be (an audit export line)
  kUnsupportedVersion,  // input of a format version this library does not read
  kInvalidArgument,     // an argument out of form (an anchor text)
  kIoError,             // reading or writing a stream or file failed
  kUnavailable,         // a resource the operation needs could not be had (threads)
  kProofRejected,       // a Merkle proof that does not prove what it claims
  kInconsistent,        // stored books whose parts disagree (a balance and its lines)
  kUntrusted,           // a signed note or key that cannot be trusted: a bad signature, none
                        // from a trusted key, another log's checkpoint, a key file others read
  kPeriodClosed,        // a voucher dated on or before the day the books are closed through
  kCancelled,           // a change to a voucher that was cancelled
  kPermissionDenied,    // a right a database server refused (a branch writing another's rows)
  kInsufficientStock,   // a movement that would take a godown's stock below zero
};

// The kind's name as written in this header without its "k": "NotFound", "Unbalanced", ...
[[nodiscard]] std::string_view error_kind_name(ErrorKind kind) noexcept;

// Writes the kind's name.
std::ostream& operator<<(std::ostream& out, ErrorKind kind);

// A failure: its kind and its message text. The text is the one each operation documents, for
// example "Ledger ID cash_02 not found"; it is meant for people and logs, the kind for code.
class Error {
 public:
  Error(ErrorKind kind, std::string message) noexcept : kind_(kind), owned_(std::move(message)) {}

  // An error whose text is not copied, so that building it allocates nothing.
  // REQUIRES: `text` lives as long as the program (a string literal or a constant).
  [[nodiscard]] static Error fixed(ErrorKind kind, std::string_view text) noexcept {
    Error error(kind, std::string());
    error.fixed_ = text;
    return error;
  }

  [[nodiscard]] ErrorKind kind() const noexcept { return kind_; }
  [[nodiscard]] std::string_view message() const noexcept {
    return fixed_.empty() ? std::string_view(owned_) : fixed_;
  }

  friend bool operator==(const Error& a, const Error& b) noexcept {
    return a.kind() == b.kind() && a.message() == b.message();
  }
  // Writes "Kind: message", for logs and test failures.
  friend std::ostream& operator<<(std::ostream& out, const Error& error);

 private:
  ErrorKind kind_;
  std::string_view fixed_;
  std::string owned_;
};

// Either a value of type T or an `Error`.
template <typename T>
using Result = std::expected<T, Error>;

// Success without a value, or an `Error`.
using Status = Result<void>;

// Shorthand for the error side of a `Result`: `return fail(ErrorKind::kNotFound, "...");`.
[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, std::string message) noexcept {
  return std::unexpected<Error>(std::in_place, kind, std::move(message));
}

// Called with the reason ("out of memory", "system time before Unix epoch", ...) right before
// the library ends the process, so that the host can flush its own logs. The process ends
// however the handler returns; a handler must not call back into the library.
using FatalHandler = void (*)(std::string_view reason) noexcept;

// Sets the handler the library calls before it ends the process, replacing the one set before
// (none at first); null removes it. Returns the previous handler. Safe to call from any thread.
FatalHandler set_fatal_handler(FatalHandler handler) noexcept;

}  // namespace halvercott
