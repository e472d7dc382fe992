// Books rebuilt from an audit export alone. Stored books chain a record of every change beside
// their events (an account opened, a voucher posted with all its lines and its retry key, a
// deal kept, a sheet column or row added, an agent or branch registered; the format page gives
// each record's JSON), so their export carries the books themselves, not only their totals:
// anyone holding it can rebuild every account, voucher, deal, sheet and registry, and with a
// signed checkpoint of the same leaves, prove that these are the books the shop kept.
//
// Example:
//   std::ifstream in("shop.export");
//   Result<RebuiltBooks> books = rebuild_books(in);
//   if (books) print(*books->ledger.trial_balance());
#pragma once

#include <istream>
#include <map>
#include <string>

#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/common.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/sheet/sheet.hpp"
#include "halvercott/spine/event_bus.hpp"

namespace halvercott {

struct RebuiltBooks {
  EventBus bus;  // every leaf of the export, in its spine
  Ledger ledger;
  CrmPipeline crm;
  Sheet sheet;
  AgentFleet fleet;
  BranchMesh mesh;
  std::map<std::string, std::string> settings;  // by name, as their last changes left them
};

// Reads the export from `in`, checking its chain leaf by leaf as check_audit_export does, and
// replays each record in order into books in memory. Every record must be written exactly as
// the books write it. Fails with the first fault, in the order of the export:
//  - the reader's error ("line {n}: …") when the input is not an export;
//  - kChainBroken, "leaf {p}: …", for a leaf that does not hold;
//  - kInconsistent, "leaf {p}: …", for a record that cannot stand: "not a record as the books
//    write it", "names leaf 4, which announced no voucher waiting for its record", "its voucher
//    is not the one leaf 4 announced", "opens the account cash again", "adds column 3 where
//    the sheet has 2", "the voucher does not post: …", or a VoucherCreated or DealWon event
//    that no record accounts for ("leaf 4: a VoucherCreated event without its record", as in
//    an export of books kept in memory, which chain no records).
[[nodiscard]] Result<RebuiltBooks> rebuild_books(std::istream& in);

}  // namespace halvercott
