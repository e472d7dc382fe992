#include "halvercott/crm/crm_pipeline.hpp"

#include <mutex>

#include "common/string_map.hpp"
#include "common/sync.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

std::string deal_won_description(std::string_view title) {
  return "Automated Invoice for Deal: " + std::string(title);
}

struct CrmPipeline::Deals {
  explicit Deals(EventBus bus_handle) : bus(std::move(bus_handle)) {}

  Guarded<StringMap<Deal>> by_id;
  EventBus bus;
};

CrmPipeline::CrmPipeline(EventBus bus) : deals_(std::make_shared<Deals>(std::move(bus))) {}

void CrmPipeline::add_deal(Deal deal) noexcept try {
  std::string key = deal.id;
  WriteLock lock(deals_->by_id.mutex());
  deals_->by_id.write().insert_or_assign(std::move(key), std::move(deal));
} catch (...) {
  internal::stop_on_exception();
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
