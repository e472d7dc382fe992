/*
 * Fills the e_way_bills template with one row for each consignment, in the order given, and frames
 * it as a page. The dates are shown but not used to pick rows, so the caller must pass the
 * consignments of that same period.
 */
#include "desk/pages_e_way.hpp"

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "text/book_text.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

std::string e_way_bills_page(const std::vector<EWayConsignment>& consignments, std::int64_t from_ms,
                             std::int64_t to_ms, std::string_view csrf, std::string_view refusal) {
  Values values;
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  values.set("from", desk_day(from_ms));
  values.set("to", desk_day(to_ms));
  values.set("csrf", std::string(csrf));
  Values rows = value_list();
  for (const EWayConsignment& c : consignments) {
    Values row;
    row.set("leaf", std::to_string(c.leaf));
    row.set("voucher", c.voucher_id);
    row.set("date", desk_day(c.date_ms));
    row.set("buyer", c.buyer);
    row.set("gstin", c.buyer_gstin.value_or("unregistered"));
    row.set("value", signed_rupees(c.consignment_paisa));
    // Set only when the consignment has a bill, so a row without this value is one still waiting
    // for it.
    if (c.bill) {
      row.set("bill", e_way_bill_said(*c.bill));
    }
    rows.push_back(row);
  }
  values.set("consignments", rows);
  values.set("none", consignments.empty());
  return framed("E-way bills", render("e_way_bills", values));
}

}  // namespace halvercott::tools
