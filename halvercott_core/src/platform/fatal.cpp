#include "platform/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace halvercott::platform {

void fatal(std::string_view message) noexcept {
  // stderr is unbuffered; a failure to write here cannot be reported anywhere else.
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace halvercott::platform
