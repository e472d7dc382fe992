/*
 * Turns an error into one line of output and an exit status, so that a handler can return the call
 * directly.
 */
#include "books/book_command.hpp"

#include <iostream>

namespace halvercott::tools {

int report(const Error& error) {
  const ErrorKind kind = error.kind();
  // These three kinds alone give status 1; any other falls through to 2.
  if (kind == ErrorKind::kChainBroken || kind == ErrorKind::kAnchorMismatch ||
      kind == ErrorKind::kInconsistent) {
    std::cout << "the books do not hold: " << error.message() << "\n";
    return kFailed;
  }
  std::cerr << "halvercott-books: " << error.message() << "\n";
  return kUsageError;
}

int refuse(const Error& error) {
  std::cout << "refused: " << error.message() << "\n";
  return kFailed;
}

}  // namespace halvercott::tools
