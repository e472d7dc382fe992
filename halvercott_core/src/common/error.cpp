/*
 * Gives error kinds fixed names and writes kinds and whole errors to a stream. Both stream
 * operators take the name from the one switch, so a kind reads the same wherever it is printed.
 */
#include <ostream>

#include "halvercott/common.hpp"

namespace halvercott {

// The view points at a string literal, so it stays valid for the whole run.
std::string_view error_kind_name(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::kNotFound: return "NotFound";
    case ErrorKind::kAlreadyExists: return "AlreadyExists";
    case ErrorKind::kUnbalanced: return "Unbalanced";
    case ErrorKind::kAmountOverflow: return "AmountOverflow";
    case ErrorKind::kBalanceOverflow: return "BalanceOverflow";
    case ErrorKind::kInvalidText: return "InvalidText";
    case ErrorKind::kQueueFull: return "QueueFull";
    case ErrorKind::kDisconnected: return "Disconnected";
    case ErrorKind::kChainBroken: return "ChainBroken";
    case ErrorKind::kAnchorMismatch: return "AnchorMismatch";
    case ErrorKind::kMalformed: return "Malformed";
    case ErrorKind::kUnsupportedVersion: return "UnsupportedVersion";
    case ErrorKind::kInvalidArgument: return "InvalidArgument";
    case ErrorKind::kIoError: return "IoError";
    case ErrorKind::kUnavailable: return "Unavailable";
    case ErrorKind::kProofRejected: return "ProofRejected";
    case ErrorKind::kInconsistent: return "Inconsistent";
    case ErrorKind::kUntrusted: return "Untrusted";
    case ErrorKind::kPeriodClosed: return "PeriodClosed";
    case ErrorKind::kCancelled: return "Cancelled";
    case ErrorKind::kPermissionDenied: return "PermissionDenied";
    case ErrorKind::kInsufficientStock: return "InsufficientStock";
  }
  // Reached only by a value that matches no case, such as an integer cast to ErrorKind. With no
  // default label, compilers that check enum switches can warn about a kind left out.
  return "Unknown";
}

std::ostream& operator<<(std::ostream& out, ErrorKind kind) { return out << error_kind_name(kind); }

std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << error_kind_name(error.kind()) << ": " << error.message();
}

}  // namespace halvercott
