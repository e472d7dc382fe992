/*
 * Turns a leaf's fields into its digest and checks a given leaf against its place in the chain.
 * leaf_hash_of and check_link both reach the bytes through digest_leaf, so a leaf is hashed and
 * checked over the same layout. The hasher belongs to the caller and can serve one leaf after
 * another; the output pointers need room for the full fixed size, since no length is passed.
 */
#include "spine/chain_links.hpp"

#include <array>
#include <cstring>

namespace halvercott {

namespace chain_links {

using platform::Sha256;
using platform::Sha256Digest;

namespace {

// Why a leaf does not hold, in the order its checks run.
constexpr const char* kIndexNotPosition = "index is not the leaf's position";
constexpr const char* kHashNotText = "leaf_hash is not 64 lower-case hexadecimal digits";
constexpr const char* kPrevNotLinked = "prev_hash does not link to the previous leaf";
constexpr const char* kHashNotDigest = "leaf_hash does not match the leaf's bytes";

// Each byte's two lower-case hexadecimal digits.
constexpr std::array<char, 512> kHexPairs = [] {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    // For byte 0xAF (175), entries 350 and 351 become 'a' and 'f'.
    pairs[2 * byte] = kDigits[byte >> 4];
    pairs[2 * byte + 1] = kDigits[byte & 0x0F];
  }
  return pairs;
}();

}  // namespace

void put_index_and_time(std::uint64_t index, std::int64_t timestamp_ms, char* out) {
  // Unsigned, so that a negative time is written as its two's complement: -1 becomes eight 0xFF
  // bytes.
  auto time = static_cast<std::uint64_t>(timestamp_ms);
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<char>(index & 0xFF);
    out[8 + i] = static_cast<char>(time & 0xFF);
    index >>= 8;
    time >>= 8;
  }
}

Sha256Digest digest_leaf(Sha256& hasher, std::string_view prev_hash, std::uint64_t index,
                         std::int64_t timestamp_ms, std::string_view event_json) {
  char index_and_time[kIndexAndTime];
  put_index_and_time(index, timestamp_ms, index_and_time);
  // The previous hash goes in as its text, not as decoded bytes. Another order or encoding here
  // would change every leaf_hash and break chains already written.
  hasher.update(prev_hash);
  hasher.update(index_and_time, sizeof index_and_time);
  hasher.update(event_json);
  return hasher.finish();
}

void put_hex(const Sha256Digest& digest, char* out) {
  for (std::size_t i = 0; i < digest.size(); ++i) {
    std::memcpy(out + 2 * i, &kHexPairs[2 * digest[i]], 2);
  }
}

std::string hex(const Sha256Digest& digest) {
  std::string out(2 * digest.size(), '\0');
  put_hex(digest, out.data());
  return out;
}

const char* check_link(Sha256& hasher, const AuditLeaf& leaf, std::uint64_t position,
                       std::string_view prev, Sha256Digest& digest) {
  // The first three checks cost no hashing, and `digest` is left untouched when one of them fails.
  if (leaf.index != position) return kIndexNotPosition;
  if (!is_hash_text(leaf.leaf_hash)) return kHashNotText;
  if (leaf.prev_hash != prev) return kPrevNotLinked;
  digest = digest_leaf(hasher, leaf.prev_hash, leaf.index, leaf.timestamp_ms, leaf.event_json);
  std::array<char, 64> text;
  put_hex(digest, text.data());
  // The text has no terminator, so its length is given explicitly.
  if (std::string_view(text.data(), text.size()) != leaf.leaf_hash) return kHashNotDigest;
  return nullptr;
}

}  // namespace chain_links

bool is_hash_text(std::string_view text) noexcept {
  if (text.size() != 64) return false;
  bool all_digits = true;  // no early exit: one pass the compiler can widen
  for (const char c : text) all_digits &= (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  return all_digits;
}

std::string leaf_hash_of(std::string_view prev_hash, std::uint64_t index, std::int64_t timestamp_ms,
                         std::string_view event_json) {
  platform::Sha256 hasher;
  return chain_links::hex(
      chain_links::digest_leaf(hasher, prev_hash, index, timestamp_ms, event_json));
}

}  // namespace halvercott
