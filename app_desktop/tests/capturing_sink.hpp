// A LineSink for tests: keeps what was written, and can be told to fail at a given write.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/console.hpp"

namespace halvercott::app::test_support {

// `text` split at line feeds; text after the last line feed is dropped.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

class CapturingSink final : public LineSink {
 public:
  // Fails the write numbered `fail_at` (counted from 0) and every write after it.
  explicit CapturingSink(std::size_t fail_at = std::numeric_limits<std::size_t>::max())
      : fail_at_(fail_at) {}

  Status write(std::string_view text) override {
    if (attempts_++ >= fail_at_)
      return fail(ErrorKind::kIoError, "cannot write to the test sink: disk full");
    writes_.emplace_back(text);
    text_ += text;
    return {};
  }

  const std::vector<std::string>& writes() const { return writes_; }
  std::size_t attempts() const { return attempts_; }

  // Everything written, split at line feeds.
  std::vector<std::string> lines() const { return split_lines(text_); }

  const std::string& text() const { return text_; }

 private:
  std::size_t fail_at_;
  std::size_t attempts_ = 0;
  std::vector<std::string> writes_;
  std::string text_;
};

}  // namespace halvercott::app::test_support
