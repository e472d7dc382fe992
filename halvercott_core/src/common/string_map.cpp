/*
 * Computes the keyed hash behind StringMap and holds the one key the process uses for it. Text is
 * read as little-endian 64-bit words, each mixed into a four-word state, so a given key and text
 * hash alike on any machine.
 */
#include "common/string_map.hpp"

#include <bit>
#include <cstring>

#include "platform/random.hpp"

namespace halvercott {

namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
    v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  }
};

std::uint64_t load_le64(const char* at) noexcept {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, at, sizeof word);
  } else {
    // Starts from the last byte, so that the first ends up lowest, as on a little-endian machine.
    for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(at[i]);
  }
  return word;
}

}  // namespace

std::uint64_t siphash24(const SipKey& key, std::string_view bytes) noexcept {
  SipState s{key.k0 ^ 0x736f6d6570736575, key.k1 ^ 0x646f72616e646f6d, key.k0 ^ 0x6c7967656e657261,
             key.k1 ^ 0x7465646279746573};
  // The bytes that fill complete words: 8 of 13, leaving 5 for the tail.
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le64(bytes.data() + i));
  char tail[8] = {};
  std::memcpy(tail, bytes.data() + whole, bytes.size() - whole);
  // At most 7 bytes are left over, so the top byte is free for the length modulo 256. Texts that
  // differ only in trailing zero bytes thus still give different last words.
  const std::uint64_t last = load_le64(tail) | static_cast<std::uint64_t>(bytes.size() & 0xFF)
                                                   << 56;
  s.compress(last);
  s.v2 ^= 0xFF;
  for (int i = 0; i < 4; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

const SipKey& process_sip_key() noexcept {
  // A local static is initialized once even when threads race to it. The key must then stay the
  // same, or entries already placed in a map could not be found again.
  static const SipKey key = [] {
    unsigned char bytes[16];
    platform::random_bytes(bytes, sizeof bytes);
    SipKey drawn;
    drawn.k0 = load_le64(reinterpret_cast<const char*>(bytes));
    drawn.k1 = load_le64(reinterpret_cast<const char*>(bytes + 8));
    return drawn;
  }();
  return key;
}

}  // namespace halvercott
