// The CRM deal pipeline: sales deals keyed by deal id, and the move to Closed-Won, which
// announces the won deal on the event bus as a DealWon event.
//
// Thread safety: a `CrmPipeline` is a cheap handle; copies share one deal map behind a
// reader-writer lock. `mark_closed_won` holds the write side across its publication, so the
// deal-map lock is always taken before the spine's; no other lock is taken while holding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/spine/event_bus.hpp"

namespace halvercott {

// Where a deal stands in the pipeline, in order.
enum class DealStage : std::uint8_t {
  Lead,
  Qualified,
  Proposal,
  Negotiation,
  ClosedWon,  // written "Closed-Won"
  ClosedLost,
};

struct Deal {
  std::string id;
  std::string title;
  std::string customer_name;
  std::string contact_email;
  std::string contact_phone;
  std::optional<std::string> customer_gstin;
  Paisa amount_paisa = 0;
  std::int64_t created_at_ms = 0;
  DealStage stage = DealStage::Lead;

  friend bool operator==(const Deal&, const Deal&) = default;
};

// The DealWon description for a deal titled `title`: "Automated Invoice for Deal: {title}".
std::string deal_won_description(std::string_view title);

class CrmJournal;  // see journal.hpp

class CrmPipeline {
 public:
  // Creates an empty pipeline that publishes on `bus` (its own handle).
  explicit CrmPipeline(EventBus bus);

  // The same, its changes kept by `journal` (a store on disk) before they count: a deal is
  // added, and a win moved and chained, only once the journal has kept it; when the journal
  // fails, the operation fails with its error and nothing changes.
  CrmPipeline(EventBus bus, std::shared_ptr<CrmJournal> journal);

  // Stores `deal` under a copy of its id, replacing (and dropping) a deal stored under the same
  // id. Publishes nothing. Fails only with a journal, with its error, changing nothing.
  Status add_deal(Deal deal) noexcept;

  // Restoring deals read back from storage, before they are used: stores `deal` as it is,
  // without the journal.
  void restore_deal(Deal deal);

  // Moves the deal stored under exactly `deal_id` to ClosedWon, whatever its stage (a deal won
  // again is announced again), and publishes DealWon with its id, customer name, GSTIN, amount
  // and description. The publish result is not examined: the move stands even when the bus
  // refuses the event. Fails, changing nothing, with kNotFound, "Deal {} not found" naming
  // `deal_id`, or with kInvalidText, "DealWon.{field} is not valid UTF-8", when a text of the
  // deal could not be carried by its event (so the move could not be chained into the audit
  // spine).
  [[nodiscard]] Status mark_closed_won(std::string_view deal_id) noexcept;

  // A copy of the deal stored under exactly `deal_id`, if any.
  [[nodiscard]] std::optional<Deal> deal(std::string_view deal_id) const;

  [[nodiscard]] std::size_t deal_count() const;

 private:
  struct Deals;  // the deal map behind its lock, and the bus

  std::shared_ptr<Deals> deals_;
};

}  // namespace halvercott
