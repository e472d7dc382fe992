#include "halvercott/mesh/branch_mesh.hpp"

#include "common/shared_list.hpp"
#include "halvercott/mesh/journal.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

struct BranchMesh::Registry {
  Registry(EventBus bus_handle, std::shared_ptr<BranchJournal> journal_to_use)
      : bus(std::move(bus_handle)), journal(std::move(journal_to_use)) {}

  SharedList<BranchPeer> peers;
  EventBus bus;  // held for the run; nothing publishes through it yet
  const std::shared_ptr<BranchJournal> journal;  // or null: the mesh lives in memory alone
};

BranchMesh::BranchMesh(EventBus bus)
    : registry_(std::make_shared<Registry>(std::move(bus), nullptr)) {}

BranchMesh::BranchMesh(EventBus bus, std::shared_ptr<BranchJournal> journal)
    : registry_(std::make_shared<Registry>(std::move(bus), std::move(journal))) {}

Status BranchMesh::register_branch(std::string_view id, std::string_view name,
                                   std::string_view address) noexcept try {
  BranchPeer peer{std::string(id), std::string(name), std::string(address), 0, true};
  return registry_->peers.append(
      std::move(peer), registry_->journal,
      [](BranchJournal& journal, const BranchPeer& kept, std::uint64_t position) {
        return journal.register_branch(kept, position);
      });
} catch (...) {
  internal::stop_on_exception();
}

void BranchMesh::restore_branch(BranchPeer peer) { registry_->peers.append(std::move(peer)); }

std::vector<BranchPeer> BranchMesh::peers() const { return registry_->peers.snapshot(); }

}  // namespace halvercott
