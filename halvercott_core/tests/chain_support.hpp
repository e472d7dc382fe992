// Helpers for tests of the audit chain: digests as hash text, and leaves forged to link in.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "halvercott/spine/audit_spine.hpp"

namespace halvercott::test_support {

// The spine's worked example: two events chained at 1700000000000 and 1700000000250 ms, and the
// hashes of the two leaves they make.
inline const std::string kWorkedFirstJson =
    R"({"FinancialsUpdated":{"cash_in_bank_paisa":150000,"receivables_paisa":0,"payables_paisa":2500}})";
inline const std::string kWorkedSecondJson =
    R"({"AgentActionDispatched":{"agent_id":"agent_inv_01","action_name":"rebalance","payload_json":"{\"sku\":\"A1\",\"qty\":5}"}})";
inline const std::string kWorkedFirstHash =
    "b17238ef35c162d2df91833d75e4bf0b402388703540bd7bc182eaf4dcadd122";
inline const std::string kWorkedSecondHash =
    "525e0eff951ea8cb50f8a29b0f60c67234725fccf1061e60a67d26bdfa7742ee";

// The spine of that example, its leaves chained at those times.
inline std::vector<AuditLeaf> worked_leaves() {
  AuditSpine spine([readings = std::vector<std::int64_t>{1700000000000, 1700000000250},
                    n = std::size_t{0}]() mutable {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(readings[n++]));
  });
  spine.append_leaf(kWorkedFirstJson);
  spine.append_leaf(kWorkedSecondJson);
  return spine.leaves();
}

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
