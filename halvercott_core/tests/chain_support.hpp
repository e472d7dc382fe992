// Helpers for tests of the audit chain: digests as hash text, and leaves forged to link in.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "halvercott/spine/audit_spine.hpp"

namespace halvercott::test_support {

// Digest bytes as lower-case hexadecimal digits, first byte first.
inline std::string hex(std::span<const std::uint8_t> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

// A leaf of its own event that links correctly after `prev` at `index`, its hash computed: what
// someone rewriting a chain would make.
inline AuditLeaf forged_leaf(const std::string& prev, std::uint64_t index,
                             std::int64_t timestamp_ms = 1700000000150) {
  AuditLeaf leaf{
      prev,
      R"({"FinancialsUpdated":{"cash_in_bank_paisa":999,"receivables_paisa":0,"payables_paisa":0}})",
      "", index, timestamp_ms};
  leaf.leaf_hash = leaf_hash_of(leaf.prev_hash, leaf.index, leaf.timestamp_ms, leaf.event_json);
  return leaf;
}

}  // namespace halvercott::test_support
