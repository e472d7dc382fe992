// scrypt, the memory-hard password key derivation of RFC 7914, from OpenSSL's libcrypto, and on
// Windows from libgcrypt: the same bytes from both. The block size r is 8 (libgcrypt's only one).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::platform {

inline constexpr std::uint64_t kScryptBlockSize = 8;

// Whether scrypt takes the cost `n` (a power of two from 2 to 2^20) and parallelism `p` (1 to
// 16): fails with kInvalidArgument saying so when it does not.
[[nodiscard]] inline Status scrypt_takes(std::uint64_t n, std::uint32_t p) {
  if (n >= 2 && n <= (std::uint64_t{1} << 20) && (n & (n - 1)) == 0 && p >= 1 && p <= 16) {
    return {};
  }
  return fail(ErrorKind::kInvalidArgument,
              "scrypt's cost is a power of two up to 2^20 and its parallelism 1 to 16");
}

// Derives `out.size()` bytes from `password` and `salt` with cost `n` (a power of two, at most
// 2^20) and parallelism `p` (1 to 16). Fails with kInvalidArgument for other costs, and with
// kInternal when the library cannot derive them (the memory it needs not given).
[[nodiscard]] Status scrypt(std::string_view password, std::span<const std::uint8_t> salt,
                            std::uint64_t n, std::uint32_t p, std::span<std::uint8_t> out);

}  // namespace halvercott::platform
