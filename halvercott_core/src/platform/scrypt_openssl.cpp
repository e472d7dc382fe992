// scrypt from OpenSSL's libcrypto.

#include <openssl/evp.h>

#include "platform/scrypt.hpp"

namespace halvercott::platform {

Status scrypt(std::string_view password, std::span<const std::uint8_t> salt, std::uint64_t n,
              std::uint32_t p, std::span<std::uint8_t> out) {
  if (Status taken = scrypt_takes(n, p); !taken) return taken;
  // What it needs, 128 * r * n * p bytes, and a little over for its own use.
  const std::uint64_t memory = 128 * kScryptBlockSize * n * p + (1u << 20);
  if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n,
                     kScryptBlockSize, p, memory, out.data(), out.size()) != 1) {
    return fail(ErrorKind::kUnavailable, "scrypt failed in libcrypto");
  }
  return {};
}

}  // namespace halvercott::platform
