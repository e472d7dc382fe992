/*
 * Fills the buffer from getrandom, looping because one call may return fewer bytes than asked.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/fatal.hpp"
#include "platform/random.hpp"

namespace halvercott::platform {

void random_bytes(void* out, std::size_t size) noexcept {
  auto* at = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = getrandom(at, size, 0);
    // A signal that interrupts the call is no failure, so the same request is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fatal("the operating system gave no random bytes");
    at += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace halvercott::platform
