#include "halvercott/crm/crm_pipeline.hpp"

#include <mutex>

namespace halvercott {

std::string deal_won_description(std::string_view title) {
  return "Automated Invoice for Deal: " + std::string(title);
}

namespace {

// A move to Closed-Won must be chained into the audit spine; a deal whose DealWon event could
// not be serialised is refused before anything changes, with the serialiser's message.
Status check_announceable(const Deal& deal) {
  const auto check = [](const std::string& text, const char* field) -> Status {
    if (is_valid_utf8(text)) return {};
    return Error(std::string("DealWon.") + field + " is not valid UTF-8");
  };
  if (Status s = check(deal.id, "deal_id"); !s) return s;
  if (Status s = check(deal.customer_name, "customer_name"); !s) return s;
  if (deal.customer_gstin) {
    if (Status s = check(*deal.customer_gstin, "customer_gstin"); !s) return s;
  }
  return check(deal.title, "description");
}

}  // namespace

CrmPipeline::CrmPipeline(EventBus bus) : deals_(std::make_shared<Deals>()), bus_(std::move(bus)) {}

void CrmPipeline::add_deal(Deal deal) {
  std::string key = deal.id;
  WriteLock lock(deals_->mutex);
  deals_->by_id.insert_or_assign(std::move(key), std::move(deal));
}

Status CrmPipeline::mark_closed_won(std::string_view deal_id) {
  WriteLock lock(deals_->mutex);  // held across the publication
  const auto found = deals_->by_id.find(deal_id);
  if (found == deals_->by_id.end()) return Error("Deal " + std::string(deal_id) + " not found");
  Deal& deal = found->second;
  if (Status announceable = check_announceable(deal); !announceable) return announceable;
  deal.stage = DealStage::ClosedWon;
  (void)bus_.publish(DealWon{deal.id, deal.customer_name, deal.customer_gstin, deal.amount_paisa,
                             deal_won_description(deal.title)});
  return {};
}

std::optional<Deal> CrmPipeline::deal(std::string_view deal_id) const {
  ReadLock lock(deals_->mutex);
  const auto found = deals_->by_id.find(deal_id);
  if (found == deals_->by_id.end()) return std::nullopt;
  return found->second;
}

std::size_t CrmPipeline::deal_count() const {
  ReadLock lock(deals_->mutex);
  return deals_->by_id.size();
}

}  // namespace halvercott
