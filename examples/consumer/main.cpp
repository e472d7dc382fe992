// Using the core library from another program: a ledger that announces its postings on an
// event bus, and a check of the audit chain they leave.
#include <cstdio>

#include "halvercott/ledger/ledger.hpp"
#include "halvercott/spine/event_bus.hpp"

int main() {
  using namespace halvercott;

  EventBus bus = EventBus::create();
  Ledger ledger(bus);  // the ledger keeps its own copy of the handle
  ledger.add_account("cash_01", "Cash", AccountGroup::Cash);
  ledger.add_account("sales_01", "Sales A/c (18% GST)", AccountGroup::Sales);

  Voucher sale;
  sale.voucher_id = "VCH-SALES-42";
  sale.entries = {{"cash_01", std::nullopt, 118'000, true},
                  {"sales_01", std::nullopt, 118'000, false}};
  sale.voucher_type = VoucherType::Sales;

  const Result<std::string> posted = ledger.post_voucher(sale);
  if (!posted) {
    std::fprintf(stderr, "refused: %s\n", posted.error().c_str());
    return 1;
  }
  const SpineAnchor anchor = bus.spine().anchor();
  const bool intact = verify_anchor(bus.spine().leaves(), anchor).has_value();
  std::printf("posted %s; cash %lld paisa; %llu leaf, chain %s\n", posted->c_str(),
              static_cast<long long>(ledger.account("cash_01")->balance_paisa),
              static_cast<unsigned long long>(anchor.leaf_count), intact ? "intact" : "BROKEN");
  return intact ? 0 : 1;
}
