// SHA-256 from OpenSSL's libcrypto, through its SHA-256 functions themselves.
//
// OpenSSL 3 marks these functions deprecated in favour of its EVP interface, but EVP's first use
// fetches the algorithm from a provider: it initialises the library's provider machinery (more
// than half a millisecond and some 2,600 allocations at start-up, measured) and could be steered
// by a configuration file. These functions compute the same FIPS 180-4 digest with the same
// processor-specific code, read no configuration and keep no state outside the context.

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "platform/fatal.hpp"
#include "platform/sha256.hpp"

namespace halvercott::platform {

namespace {

void check(int rc, const char* what) {
  if (rc != 1) fatal(what);
}

}  // namespace

struct Sha256::Impl {
  SHA256_CTX ctx;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) { reset(); }

Sha256::~Sha256() = default;

void Sha256::reset() { check(SHA256_Init(&impl_->ctx), "SHA-256 initialisation failed"); }

void Sha256::update(const void* data, std::size_t size) {
  check(SHA256_Update(&impl_->ctx, data, size), "SHA-256 update failed");
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  check(SHA256_Final(digest.data(), &impl_->ctx), "SHA-256 finalisation failed");
  reset();
  return digest;
}

}  // namespace halvercott::platform
