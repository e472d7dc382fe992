#include "halvercott/mesh/branch_mesh.hpp"

namespace halvercott {

void BranchMesh::register_branch(std::string_view id, std::string_view name,
                                 std::string_view address) noexcept try {
  peers_.append(BranchPeer{std::string(id), std::string(name), std::string(address), 0, true});
} catch (...) {
  internal::stop_on_exception();
}

}  // namespace halvercott
