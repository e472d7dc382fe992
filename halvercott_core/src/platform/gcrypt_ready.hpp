// libgcrypt set up once, before its first use (the Windows build's Ed25519 and scrypt): it must
// be told its version is checked and that setting up is done. Keys and passwords are held in
// ordinary memory, as the library's callers hold them.
#pragma once

#include <gcrypt.h>

namespace halvercott::platform {

inline bool gcrypt_ready() noexcept {
  static const bool set_up = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return set_up;
}

}  // namespace halvercott::platform
