// SHA-256 from OpenSSL's libcrypto.
//
// libcrypto is initialised without its configuration file: the node reads no settings, and the
// file (or OPENSSL_CONF) could otherwise load further modules into the process. The digest
// algorithm is fetched once and shared; each `Sha256` keeps its own reusable context.

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/fatal.hpp"
#include "platform/sha256.hpp"

namespace halvercott::platform {

namespace {

const EVP_MD* sha256_algorithm() {
  static const EVP_MD* const algorithm = [] {
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
      fatal("libcrypto could not be initialised");
    }
    const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (md == nullptr) fatal("libcrypto offers no SHA-256");
    return md;
  }();
  return algorithm;
}

void check(int rc, const char* what) {
  if (rc != 1) fatal(what);
}

}  // namespace

struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  const EVP_MD* md = sha256_algorithm();
  impl_->ctx = EVP_MD_CTX_new();
  if (impl_->ctx == nullptr) fatal("libcrypto could not allocate a digest context");
  check(EVP_DigestInit_ex2(impl_->ctx, md, nullptr), "SHA-256 initialisation failed");
}

Sha256::~Sha256() { EVP_MD_CTX_free(impl_->ctx); }

void Sha256::reset() {
  check(EVP_DigestInit_ex2(impl_->ctx, nullptr, nullptr), "SHA-256 initialisation failed");
}

void Sha256::update(const void* data, std::size_t size) {
  check(EVP_DigestUpdate(impl_->ctx, data, size), "SHA-256 update failed");
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(impl_->ctx, digest.data(), &length), "SHA-256 finalisation failed");
  if (length != digest.size()) fatal("SHA-256 produced a digest of unexpected length");
  reset();
  return digest;
}

}  // namespace halvercott::platform
