// Hash maps keyed by identifier text, compared byte for byte (case-sensitive, no trimming), that
// can be searched with a std::string_view without building a std::string.
//
// Keys are hashed with SipHash-2-4 under a 128-bit key drawn from the operating system's random
// source once per process, so ids that come from outside cannot be chosen to collide: without
// the key nobody can tell which ids share a bucket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvercott {

// A 128-bit SipHash key: k0 from the first 8 key bytes, k1 from the last 8, little-endian.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-2-4 of `bytes` under `key`.
[[nodiscard]] std::uint64_t siphash24(const SipKey& key, std::string_view bytes) noexcept;

// The key every StringMap of this process hashes with: random, drawn at its first use (with
// getrandom on Linux, BCryptGenRandom on Windows; no file is opened). A process that can get no
// random bytes stops.
[[nodiscard]] const SipKey& process_sip_key() noexcept;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return static_cast<std::size_t>(siphash24(key, text));
  }
  SipKey key = process_sip_key();
};

template <typename Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

}  // namespace halvercott
