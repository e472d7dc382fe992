// What links a chain's leaves: a leaf's digest (over the previous hash text, its index and time,
// and its JSON), written as the 64 hexadecimal digits its leaf_hash states, and the checks of a
// leaf against its place in the chain. The spine appends by them and the verifier checks by
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "halvercott/spine/audit_spine.hpp"
#include "platform/sha256.hpp"

namespace halvercott::chain_links {

// The bytes a leaf's digest covers between the previous hash text and the JSON: its index and
// its time, 8 big-endian bytes each (the time in two's complement), written to `out`.
inline constexpr std::size_t kIndexAndTime = 16;
void put_index_and_time(std::uint64_t index, std::int64_t timestamp_ms, char* out);

// The digest of a leaf's bytes, with `hasher` (reset by it).
[[nodiscard]] platform::Sha256Digest digest_leaf(platform::Sha256& hasher,
                                                 std::string_view prev_hash, std::uint64_t index,
                                                 std::int64_t timestamp_ms,
                                                 std::string_view event_json);

// Writes the 64 digits of `digest` to `out`; the same as a text.
void put_hex(const platform::Sha256Digest& digest, char* out);
[[nodiscard]] std::string hex(const platform::Sha256Digest& digest);

// Checks `leaf` as the chain's leaf at `position` following `prev` (the genesis text for the
// first), in the order the checks are documented, leaving its digest in `digest`. Returns why it
// does not hold, or null.
[[nodiscard]] const char* check_link(platform::Sha256& hasher, const AuditLeaf& leaf,
                                     std::uint64_t position, std::string_view prev,
                                     platform::Sha256Digest& digest);

}  // namespace halvercott::chain_links
