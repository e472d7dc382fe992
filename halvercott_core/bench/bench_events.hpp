// The scenario's events and voucher, as the benchmarks use them.
#pragma once

#include <string>

#include "halvercott/ledger/ledger.hpp"
#include "halvercott/spine/business_event.hpp"

namespace halvercott::bench {

inline DealWon scenario_deal_won() {
  return DealWon{"deal_enterprise_01", "Apex Global Industries", "27AABCA1234F1Z5", 50'000'000,
                 "Automated Invoice for Deal: Enterprise Quorvalis Suite Licensing"};
}

inline Voucher scenario_sales_voucher() {
  return Voucher{
      .voucher_id = "VCH-SALES-1765000000",
      .entries = {{"apex_debtor", "Invoice generated automatically from Closed-Won CRM Deal",
                   50'000'000, true},
                  {"sales_01", "Domestic software supply @ 18% GST included", 50'000'000, false}},
      .narration = "Auto-invoiced deal enterprise_01",
      .hsn_sac = "998313",
      .voucher_number = 1001,
      .timestamp_ms = 1765000000123,
      .gst_rate_bps = 1800,
      .voucher_type = VoucherType::Sales,
  };
}

}  // namespace halvercott::bench
