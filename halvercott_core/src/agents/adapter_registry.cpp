#include "halvercott/agents/adapter_registry.hpp"

#include <mutex>

namespace halvercott {

AdapterRegistry::AdapterRegistry(std::optional<AdapterRecord> active)
    : slot_(std::make_shared<Guarded<std::optional<AdapterRecord>>>(std::move(active))) {}

std::optional<AdapterRecord> AdapterRegistry::active_adapter() const {
  ReadLock lock(slot_->mutex());
  return slot_->read();
}

}  // namespace halvercott
