// Ed25519 signatures (RFC 8032) from a kept cryptographic library, chosen at build time:
// OpenSSL's libcrypto (ed25519_openssl.cpp), and on Windows, whose BCrypt has no Ed25519,
// libgcrypt (ed25519_gcrypt.cpp). Both give the same keys and signatures byte for byte.
//
// Keys are the raw forms of RFC 8032: a 32-byte private seed and a 32-byte public key; a
// signature is 64 bytes. The functions keep no state and are thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace halvercott::platform {

using Ed25519Seed = std::array<std::uint8_t, 32>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

// Whether this build can make and check Ed25519 signatures.
[[nodiscard]] bool ed25519_available() noexcept;

// The public key of the private seed `seed`; nullopt when this build has no Ed25519 or the
// library failed.
[[nodiscard]] std::optional<Ed25519PublicKey> ed25519_public_key(const Ed25519Seed& seed) noexcept;

// The signature of `message` by the key of `seed`; nullopt as for ed25519_public_key.
[[nodiscard]] std::optional<Ed25519Signature> ed25519_sign(
    const Ed25519Seed& seed, std::span<const std::uint8_t> message) noexcept;

// Whether `signature` is a valid signature of `message` by `public_key` (false also when this
// build has no Ed25519).
[[nodiscard]] bool ed25519_verify(const Ed25519PublicKey& public_key,
                                  std::span<const std::uint8_t> message,
                                  const Ed25519Signature& signature) noexcept;

}  // namespace halvercott::platform
