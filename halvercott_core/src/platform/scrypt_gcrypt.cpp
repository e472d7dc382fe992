// scrypt from libgcrypt (the Windows build's), whose block size is fixed at 8: its KDF takes
// the cost as its sub-algorithm and the parallelism as its iterations.

#include <gcrypt.h>

#include "platform/gcrypt_ready.hpp"
#include "platform/scrypt.hpp"

namespace halvercott::platform {

Status scrypt(std::string_view password, std::span<const std::uint8_t> salt, std::uint64_t n,
              std::uint32_t p, std::span<std::uint8_t> out) {
  if (Status taken = scrypt_takes(n, p); !taken) return taken;
  if (!gcrypt_ready()) return fail(ErrorKind::kUnavailable, "libgcrypt could not be set up");
  if (gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_SCRYPT, static_cast<int>(n),
                      salt.data(), salt.size(), p, out.size(), out.data()) != 0) {
    return fail(ErrorKind::kUnavailable, "scrypt failed in libgcrypt");
  }
  return {};
}

}  // namespace halvercott::platform
