// The POSIX side of the console, open to tests: writing a whole text through a `write` call.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::app {

// A call with the contract of write(2): the count written, or -1 with errno set.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Writes all of `text` to `fd` with `write`, going on after a short count and after EINTR.
// Fails with "cannot write to {stream_name}: {reason}" on any other error, and with the reason
// "nothing was written" when a call writes 0 bytes (so a device that accepts nothing is not
// retried forever).
[[nodiscard]] Status write_all(int fd, std::string_view text, std::string_view stream_name,
                               const WriteCall& write);

}  // namespace halvercott::app
