#include "halvercott/mesh/branch_mesh.hpp"

#include "common/shared_list.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

struct BranchMesh::Registry {
  explicit Registry(EventBus bus_handle) : bus(std::move(bus_handle)) {}

  SharedList<BranchPeer> peers;
  EventBus bus;  // held for the run; nothing publishes through it yet
};

BranchMesh::BranchMesh(EventBus bus) : registry_(std::make_shared<Registry>(std::move(bus))) {}

void BranchMesh::register_branch(std::string_view id, std::string_view name,
                                 std::string_view address) noexcept try {
  registry_->peers.append(
      BranchPeer{std::string(id), std::string(name), std::string(address), 0, true});
} catch (...) {
  internal::stop_on_exception();
}

std::vector<BranchPeer> BranchMesh::peers() const { return registry_->peers.snapshot(); }

}  // namespace halvercott
