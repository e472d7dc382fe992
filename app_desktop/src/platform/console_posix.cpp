/*
 * Writes the two standard streams straight to their file descriptors. Both sinks go through
 * write_all, which takes the write call as a parameter and loops until the text is used up or an
 * error is turned into a Status.
 */
#include "platform/console_posix.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

#include "platform/console.hpp"

namespace halvercott::app {

Status write_all(int fd, std::string_view text, std::string_view stream_name,
                 const WriteCall& write) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    const int error = errno;  // before anything else can change it
    if (written < 0 && error == EINTR) continue;
    if (written <= 0) {
      const std::string reason =
          written == 0 ? "nothing was written" : std::system_category().message(error);
      return fail(ErrorKind::kIoError,
                  "cannot write to " + std::string(stream_name) + ": " + reason);
    }
    // After a short count only the rest is sent again: if 60 of 100 bytes were taken, the next
    // call gets the last 40.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status StandardOutput::write(std::string_view text) {
  // The leading :: is needed, as a plain write here would name this member function.
  return write_all(STDOUT_FILENO, text, "standard output", ::write);
}

Status StandardError::write(std::string_view text) {
  return write_all(STDERR_FILENO, text, "standard error", ::write);
}

void prepare_standard_streams() {
  // With SIGPIPE ignored, writing to a closed pipe fails with EPIPE, which is reported.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace halvercott::app
