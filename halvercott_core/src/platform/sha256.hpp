// SHA-256 (FIPS 180-4) as the node uses it: fed incrementally, finished into 32 bytes.
//
// The implementation comes from the platform's cryptographic library, chosen at build time:
// OpenSSL's libcrypto (sha256_openssl.cpp) or Windows' BCrypt (sha256_bcrypt.cpp).
// One `Sha256` object is not thread-safe; it may be reused for any number of digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace halvercott::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Starts a new digest, discarding anything fed since the last `finish`.
  void reset();
  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // Completes the digest of everything fed since the last `reset`.
  Sha256Digest finish();

  // One-shot digest of `bytes`.
  static Sha256Digest of(std::string_view bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halvercott::platform
