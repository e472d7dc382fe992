// The on-device adapter registry: the record of the node's active language-model adapter. It
// keeps the record only; no model or adapter file is loaded and nothing is inferred.
//
// Thread safety: an `AdapterRegistry` is a cheap handle; copies share one slot behind a
// reader-writer lock, held shared only while `active_adapter` copies the record out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace halvercott {

struct AdapterRecord {
  std::string name;
  std::string base_model;  // the model the adapter applies to
  std::uint64_t delta_size_bytes = 0;
  std::uint64_t aux_count = 0;    // carried, read by nothing in the node
  std::int64_t timestamp_ms = 0;  // Unix time of the record, carried

  friend bool operator==(const AdapterRecord&, const AdapterRecord&) = default;
};

class AdapterRegistry {
 public:
  // Creates a registry whose active slot holds `active` (or nothing).
  explicit AdapterRegistry(std::optional<AdapterRecord> active);

  // A copy of the active record, or nothing when the slot is empty.
  [[nodiscard]] std::optional<AdapterRecord> active_adapter() const;

 private:
  struct Slot;  // the record behind its lock

  std::shared_ptr<Slot> slot_;
};

}  // namespace halvercott
