#include "halvercott/agents/adapter_registry.hpp"

#include <mutex>

#include "common/sync.hpp"

namespace halvercott {

struct AdapterRegistry::Slot {
  explicit Slot(std::optional<AdapterRecord> active) : record(std::move(active)) {}

  Guarded<std::optional<AdapterRecord>> record;
};

AdapterRegistry::AdapterRegistry(std::optional<AdapterRecord> active)
    : slot_(std::make_shared<Slot>(std::move(active))) {}

std::optional<AdapterRecord> AdapterRegistry::active_adapter() const {
  ReadLock lock(slot_->record.mutex());
  return slot_->record.read();
}

}  // namespace halvercott
