// What a CRM pipeline whose deals are kept somewhere durable (a store file) hands to that place
// before a change counts, as the ledger's journal does for postings (see
// halvercott/ledger/journal.hpp): called inside each operation with its lock held; nothing
// changes in memory unless it succeeds. Calls must not call back into the pipeline or its bus.
#pragma once

#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/spine/audit_spine.hpp"

namespace halvercott {

class CrmJournal {
 public:
  virtual ~CrmJournal() = default;

  // Keeps `deal`, replacing a deal kept under the same id.
  [[nodiscard]] virtual Status add_deal(const Deal& deal) = 0;

  // Keeps the win of the deal under `deal_id` (its stage ClosedWon) with the leaf of its DealWon
  // event, as one unit.
  [[nodiscard]] virtual Status win_deal(std::string_view deal_id, const AuditLeaf& leaf) = 0;
};

}  // namespace halvercott
