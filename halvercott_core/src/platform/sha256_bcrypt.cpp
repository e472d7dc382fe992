// SHA-256 from the Windows CNG API (BCrypt).
//
// The algorithm provider is opened once and shared; each `Sha256` keeps one reusable hash object,
// so a digest costs no object creation.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include "platform/fatal.hpp"
#include "platform/sha256.hpp"

namespace halvercott::platform {

namespace {

BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_HASH_REUSABLE_FLAG))) {
      fatal("BCrypt offers no reusable SHA-256");
    }
    return handle;
  }();
  return provider;
}

void check(NTSTATUS status, const char* what) {
  if (!BCRYPT_SUCCESS(status)) fatal(what);
}

}  // namespace

struct Sha256::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  check(BCryptCreateHash(sha256_provider(), &impl_->hash, nullptr, 0, nullptr, 0,
                         BCRYPT_HASH_REUSABLE_FLAG),
        "SHA-256 initialisation failed");
}

Sha256::~Sha256() { BCryptDestroyHash(impl_->hash); }

void Sha256::reset() {
  // A reusable hash starts afresh after each finish; to drop what was fed, finish into nothing.
  Sha256Digest discard{};
  check(BCryptFinishHash(impl_->hash, discard.data(), static_cast<ULONG>(discard.size()), 0),
        "SHA-256 reset failed");
}

void Sha256::update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const UCHAR*>(data);
  while (size > 0) {  // BCryptHashData takes at most ULONG bytes at a time
    const ULONG part = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(size);
    check(BCryptHashData(impl_->hash, const_cast<PUCHAR>(bytes), part, 0), "SHA-256 update failed");
    bytes += part;
    size -= part;
  }
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  check(BCryptFinishHash(impl_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
        "SHA-256 finalisation failed");
  return digest;  // the reusable hash is ready for the next digest
}

}  // namespace halvercott::platform
