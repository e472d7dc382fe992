/*
 * Fills the buffer from the system-preferred BCrypt generator, in pieces because its count is a
 * ULONG, narrower than size_t on 64-bit Windows.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include "platform/fatal.hpp"
#include "platform/random.hpp"

namespace halvercott::platform {

void random_bytes(void* out, std::size_t size) noexcept {
  auto* at = static_cast<unsigned char*>(out);
  while (size > 0) {
    // A size of 100,000 goes as 65,536 bytes, then 34,464.
    const ULONG part = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, at, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      fatal("the operating system gave no random bytes");
    }
    at += part;
    size -= part;
  }
}

}  // namespace halvercott::platform
