#include "halvercott/crm/crm_pipeline.hpp"

#include <mutex>

#include "common/string_map.hpp"
#include "common/sync.hpp"
#include "halvercott/crm/journal.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

std::string deal_won_description(std::string_view title) {
  return "Automated Invoice for Deal: " + std::string(title);
}

struct CrmPipeline::Deals {
  Deals(EventBus bus_handle, std::shared_ptr<CrmJournal> journal_to_use)
      : bus(std::move(bus_handle)), journal(std::move(journal_to_use)) {}

  Guarded<StringMap<Deal>> by_id;
  EventBus bus;
  const std::shared_ptr<CrmJournal> journal;  // or null: the deals live in memory alone
};

CrmPipeline::CrmPipeline(EventBus bus) : deals_(std::make_shared<Deals>(std::move(bus), nullptr)) {}

CrmPipeline::CrmPipeline(EventBus bus, std::shared_ptr<CrmJournal> journal)
    : deals_(std::make_shared<Deals>(std::move(bus), std::move(journal))) {}

Status CrmPipeline::add_deal(Deal deal) noexcept try {
  std::string key = deal.id;
  WriteLock lock(deals_->by_id.mutex());
  if (deals_->journal) {
    if (Status kept = deals_->journal->add_deal(deal); !kept) return kept;
  }
  deals_->by_id.write().insert_or_assign(std::move(key), std::move(deal));
  return {};
} catch (...) {
  internal::stop_on_exception();
}

void CrmPipeline::restore_deal(Deal deal) {
  std::string key = deal.id;
  WriteLock lock(deals_->by_id.mutex());
  deals_->by_id.write().insert_or_assign(std::move(key), std::move(deal));
}

Status CrmPipeline::mark_closed_won(std::string_view deal_id) noexcept try {
  WriteLock lock(deals_->by_id.mutex());  // held across the publication
  StringMap<Deal>& by_id = deals_->by_id.write();
  const auto found = by_id.find(deal_id);
  if (found == by_id.end()) {
    return fail(ErrorKind::kNotFound, "Deal " + std::string(deal_id) + " not found");
  }
  Deal& deal = found->second;
  DealWon event{deal.id, deal.customer_name, deal.customer_gstin, deal.amount_paisa,
                deal_won_description(deal.title)};
  // The move must be chained into the audit spine: a deal whose event cannot be serialised is
  // refused before anything changes, with the serialiser's own message.
  if (Result<std::string> json = to_json(event); !json) {
    return std::unexpected(std::move(json.error()));
  }
  if (deals_->journal) {
    Status won =
        deals_->bus.publish_committed(std::move(event), [&](std::span<const AuditLeaf> leaves) {
          return deals_->journal->win_deal(deal.id, leaves.front());
        });
    if (!won) return won;
    deal.stage = DealStage::ClosedWon;
    return {};
  }
  deal.stage = DealStage::ClosedWon;
  (void)deals_->bus.publish(std::move(event));
  return {};
} catch (...) {
  internal::stop_on_exception();
}

std::optional<Deal> CrmPipeline::deal(std::string_view deal_id) const {
  ReadLock lock(deals_->by_id.mutex());
  const StringMap<Deal>& by_id = deals_->by_id.read();
  const auto found = by_id.find(deal_id);
  if (found == by_id.end()) return std::nullopt;
  return found->second;
}

std::size_t CrmPipeline::deal_count() const {
  ReadLock lock(deals_->by_id.mutex());
  return deals_->by_id.read().size();
}

}  // namespace halvercott
