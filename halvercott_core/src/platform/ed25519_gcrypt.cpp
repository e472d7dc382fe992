// Ed25519 from libgcrypt (the Windows build's: Windows' BCrypt has none), through its
// S-expression interface: a key is its 32-byte seed, or its 32-byte public point, and a
// signature is R then S, 32 bytes each, as RFC 8032 writes them.

#include <gcrypt.h>

#include <cstring>
#include <memory>

#include "platform/ed25519.hpp"
#include "platform/gcrypt_ready.hpp"

namespace halvercott::platform {

namespace {

struct FreeSexp {
  void operator()(gcry_sexp_t sexp) const noexcept { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, FreeSexp>;

struct FreeContext {
  void operator()(gcry_ctx_t context) const noexcept { gcry_ctx_release(context); }
};
using Context = std::unique_ptr<gcry_context, FreeContext>;

struct FreeMpi {
  void operator()(gcry_mpi_t mpi) const noexcept { gcry_mpi_release(mpi); }
};
using Mpi = std::unique_ptr<gcry_mpi, FreeMpi>;

Sexp build(const char* format, const void* first, std::size_t first_size,
           const void* second = nullptr, std::size_t second_size = 0) {
  gcry_sexp_t out = nullptr;
  const int size_one = static_cast<int>(first_size);
  const int size_two = static_cast<int>(second_size);
  const gcry_error_t error =
      second == nullptr ? gcry_sexp_build(&out, nullptr, format, size_one, first)
                        : gcry_sexp_build(&out, nullptr, format, size_one, first, size_two, second);
  return Sexp(error == 0 ? out : nullptr);
}

Sexp private_key(const Ed25519Seed& seed) {
  return build("(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", seed.data(),
               seed.size());
}

Sexp message_data(std::span<const std::uint8_t> message) {
  // An empty message is a valid one: %b with no bytes writes an empty value.
  static const std::uint8_t kNothing = 0;
  return build("(data (flags eddsa) (hash-algo sha512) (value %b))",
               message.empty() ? &kNothing : message.data(), message.size());
}

// Copies the value of `token` within `sexp` into `out`, which it must fill exactly.
bool copy_value(gcry_sexp_t sexp, const char* token, std::uint8_t* out, std::size_t size) {
  const Sexp found(gcry_sexp_find_token(sexp, token, 0));
  if (!found) return false;
  std::size_t length = 0;
  const char* data = gcry_sexp_nth_data(found.get(), 1, &length);
  if (data == nullptr || length != size) return false;
  std::memcpy(out, data, size);
  return true;
}

}  // namespace

bool ed25519_available() noexcept { return gcrypt_ready(); }

std::optional<Ed25519PublicKey> ed25519_public_key(const Ed25519Seed& seed) noexcept {
  if (!gcrypt_ready()) return std::nullopt;
  const Sexp key = private_key(seed);
  gcry_ctx_t made = nullptr;
  if (!key || gcry_mpi_ec_new(&made, key.get(), nullptr) != 0) return std::nullopt;
  const Context context(made);
  // The public point, worked out from the seed, in the compact form of RFC 8032.
  const Mpi point(gcry_mpi_ec_get_mpi("q@eddsa", context.get(), 1));
  unsigned int bits = 0;
  const void* bytes = point ? gcry_mpi_get_opaque(point.get(), &bits) : nullptr;
  Ed25519PublicKey public_key{};
  if (bytes == nullptr || bits != 8 * public_key.size()) return std::nullopt;
  std::memcpy(public_key.data(), bytes, public_key.size());
  return public_key;
}

std::optional<Ed25519Signature> ed25519_sign(const Ed25519Seed& seed,
                                             std::span<const std::uint8_t> message) noexcept {
  if (!gcrypt_ready()) return std::nullopt;
  const Sexp key = private_key(seed);
  const Sexp data = message_data(message);
  gcry_sexp_t made = nullptr;
  if (!key || !data || gcry_pk_sign(&made, data.get(), key.get()) != 0) return std::nullopt;
  const Sexp signed_value(made);
  Ed25519Signature signature{};
  if (!copy_value(signed_value.get(), "r", signature.data(), 32) ||
      !copy_value(signed_value.get(), "s", signature.data() + 32, 32)) {
    return std::nullopt;
  }
  return signature;
}

bool ed25519_verify(const Ed25519PublicKey& public_key, std::span<const std::uint8_t> message,
                    const Ed25519Signature& signature) noexcept {
  if (!gcrypt_ready()) return false;
  const Sexp key = build("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                         public_key.data(), public_key.size());
  const Sexp data = message_data(message);
  const Sexp value =
      build("(sig-val (eddsa (r %b) (s %b)))", signature.data(), 32, signature.data() + 32, 32);
  return key && data && value && gcry_pk_verify(value.get(), data.get(), key.get()) == 0;
}

}  // namespace halvercott::platform
