#include "halvercott/crm/crm_pipeline.hpp"

#include <mutex>

namespace halvercott {

std::string deal_won_description(std::string_view title) {
  return "Automated Invoice for Deal: " + std::string(title);
}

CrmPipeline::CrmPipeline(EventBus bus) : deals_(std::make_shared<Deals>()), bus_(std::move(bus)) {}

void CrmPipeline::add_deal(Deal deal) noexcept try {
  std::string key = deal.id;
  WriteLock lock(deals_->mutex());
  deals_->write().insert_or_assign(std::move(key), std::move(deal));
} catch (...) {
  internal::stop_on_exception();
}

Status CrmPipeline::mark_closed_won(std::string_view deal_id) noexcept try {
  WriteLock lock(deals_->mutex());  // held across the publication
  StringMap<Deal>& by_id = deals_->write();
  const auto found = by_id.find(deal_id);
  if (found == by_id.end()) return Error("Deal " + std::string(deal_id) + " not found");
  Deal& deal = found->second;
  DealWon event{deal.id, deal.customer_name, deal.customer_gstin, deal.amount_paisa,
                deal_won_description(deal.title)};
  // The move must be chained into the audit spine: a deal whose event cannot be serialised is
  // refused before anything changes, with the serialiser's own message.
  if (const Result<std::string> json = to_json(event); !json) return Error(json.error());
  deal.stage = DealStage::ClosedWon;
  (void)bus_.publish(std::move(event));
  return {};
} catch (...) {
  internal::stop_on_exception();
}

std::optional<Deal> CrmPipeline::deal(std::string_view deal_id) const {
  ReadLock lock(deals_->mutex());
  const StringMap<Deal>& by_id = deals_->read();
  const auto found = by_id.find(deal_id);
  if (found == by_id.end()) return std::nullopt;
  return found->second;
}

std::size_t CrmPipeline::deal_count() const {
  ReadLock lock(deals_->mutex());
  return deals_->read().size();
}

}  // namespace halvercott
