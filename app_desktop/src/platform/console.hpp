// The process's standard streams, written without buffering so no output can be lost unseen.
//
// The driver writes its report through a `LineSink`; the process writes to standard output
// through `StandardOutput`, and tests capture lines with a sink of their own. Texts are written
// as the bytes given (UTF-8) with no line-end translation: a line ends in a line feed only. On
// Windows a stream that is a console gets the same text as UTF-16 (console_windows.hpp).
#pragma once

#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::app {

// Where report text goes. Implementations need not be thread-safe.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Writes all of `text`, or fails with a message naming the destination and the error.
  [[nodiscard]] virtual Status write(std::string_view text) = 0;
};

// Standard output of the process. Each `write` reaches the operating system before it returns.
class StandardOutput final : public LineSink {
 public:
  Status write(std::string_view text) override;
};

// Standard error of the process, for the two messages the node can stop with.
class StandardError final : public LineSink {
 public:
  Status write(std::string_view text) override;
};

// Sets the standard streams up for the node: a write to a closed pipe fails with an error the
// node reports instead of ending the process by a signal, and no stream translates line ends.
// Call once, first thing in the process.
void prepare_standard_streams();

}  // namespace halvercott::app
