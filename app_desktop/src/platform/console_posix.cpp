#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/console.hpp"

namespace halvercott::app {

namespace {

Status write_all(int fd, std::string_view text, std::string_view stream_name) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error("cannot write to " + std::string(stream_name) + ": " +
                   std::system_category().message(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Status StandardOutput::write(std::string_view text) {
  return write_all(STDOUT_FILENO, text, "standard output");
}

Status StandardError::write(std::string_view text) {
  return write_all(STDERR_FILENO, text, "standard error");
}

void prepare_standard_streams() {
  // With SIGPIPE ignored, writing to a closed pipe fails with EPIPE, which is reported.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace halvercott::app
