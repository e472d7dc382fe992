// What a branch mesh kept somewhere durable (a store file) hands to that place before a peer is
// registered (see halvercott/ledger/journal.hpp): called with the mesh's lock held, with the
// peer's position from 0; nothing changes unless it succeeds.
#pragma once

#include <cstdint>

#include "halvercott/common.hpp"
#include "halvercott/mesh/branch_mesh.hpp"

namespace halvercott {

class BranchJournal {
 public:
  virtual ~BranchJournal() = default;
  [[nodiscard]] virtual Status register_branch(const BranchPeer& peer, std::uint64_t position) = 0;
};

}  // namespace halvercott
