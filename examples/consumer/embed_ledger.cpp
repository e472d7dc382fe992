#include "embed_ledger.hpp"

#include <cstdio>
#include <string>

#include "halvercott/ledger/ledger.hpp"
#include "halvercott/spine/event_bus.hpp"

int embed_ledger() {
  using namespace halvercott;

  EventBus bus = EventBus::create();
  Ledger ledger(bus);  // the ledger keeps its own copy of the handle
  if (!ledger.add_account("cash_01", "Cash", AccountGroup::Cash) ||
      !ledger.add_account("sales_01", "Sales A/c (18% GST)", AccountGroup::Sales)) {
    return 1;
  }

  Voucher sale;
  sale.voucher_id = "VCH-SALES-42";
  sale.entries = {{"cash_01", std::nullopt, 118'000, true},
                  {"sales_01", std::nullopt, 118'000, false}};
  sale.voucher_type = VoucherType::Sales;

  const Result<std::string> posted = ledger.post_voucher(sale);
  if (!posted) {
    std::fprintf(stderr, "refused: %s\n", std::string(posted.error().message()).c_str());
    return 1;
  }

  // A receipt into an account that was never opened: the kind tells why, no text is compared.
  Voucher receipt = sale;
  receipt.voucher_type = VoucherType::Receipt;
  receipt.entries[1].ledger_id = "apex_debtor";
  const Result<std::string> refused = ledger.post_voucher(receipt);
  const char* why = "posted";
  if (!refused) {
    switch (refused.error().kind()) {
      case ErrorKind::kNotFound: why = "no such account"; break;
      case ErrorKind::kUnbalanced: why = "unbalanced"; break;
      default: why = "other"; break;
    }
  }

  const SpineAnchor anchor = bus.spine().anchor();
  const bool intact = verify_anchor(bus.spine().leaves(), anchor).has_value();
  std::printf("posted %s; cash %lld paisa; %llu leaf, chain %s; receipt: %s\n", posted->c_str(),
              static_cast<long long>(ledger.account("cash_01")->balance_paisa),
              static_cast<unsigned long long>(anchor.leaf_count), intact ? "intact" : "BROKEN",
              why);
  return intact ? 0 : 1;
}
