// The branch mesh: the node's registry of peer branches for peer-to-peer synchronisation. It
// keeps the records only: no address is parsed or resolved and no connection is ever opened.
//
// Thread safety: a `BranchMesh` is a cheap handle; copies share one list behind a reader-writer
// lock, held for the append alone or, shared, for a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/spine/event_bus.hpp"

namespace halvercott {

struct BranchPeer {
  std::string id;
  std::string name;
  std::string address;  // host:port, stored as given
  std::uint64_t sync_marker = 0;
  bool active = true;

  friend bool operator==(const BranchPeer&, const BranchPeer&) = default;
};

class BranchJournal;  // see journal.hpp

class BranchMesh {
 public:
  // Creates an empty mesh holding its own bus handle, for future synchronisation events.
  explicit BranchMesh(EventBus bus);

  // The same, its peers kept by `journal` (a store on disk) before they count.
  BranchMesh(EventBus bus, std::shared_ptr<BranchJournal> journal);

  // Appends a peer with copies of the three texts, sync marker 0 and active. Duplicate ids and
  // any address form are kept as given. Fails only with a journal, with its error, changing
  // nothing.
  Status register_branch(std::string_view id, std::string_view name,
                         std::string_view address) noexcept;

  // Restoring a mesh read back from storage, before it is used: appends without the journal.
  void restore_branch(BranchPeer peer);

  // A copy of the peers, in registration order.
  [[nodiscard]] std::vector<BranchPeer> peers() const;

 private:
  struct Registry;  // the peers behind their lock, and the bus handle

  std::shared_ptr<Registry> registry_;
};

}  // namespace halvercott
