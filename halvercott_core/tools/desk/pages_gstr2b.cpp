/*
 * Shows a month's matching of the portal's file with the purchase register, or the import form
 * when there is no matching to show. Each matched line becomes one row, made from its portal side,
 * its books side or both, followed by the reasons behind its status. The totals below come ready
 * from the reconciliation and are not summed from the rows here.
 */
#include "desk/pages_gstr2b.hpp"

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "text/book_text.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

std::string tax_text(const GstAmounts& a) {
  // Tax alone: the taxable value is not part of the sum.
  return signed_rupees(a.igst_paisa + a.cgst_paisa + a.sgst_paisa);
}

}  // namespace

std::string gstr2b_page(const Result<Gstr2bReconciliation>& matched, int year, int month,
                        std::string_view csrf, std::string_view refusal) {
  const std::string period = month_period_text(year, month);
  const std::string title =
      "GSTR-2B of " + std::string(month_name(month)) + " " + std::to_string(year);
  Values values;
  values.set("period", period);
  values.set("csrf", std::string(csrf));
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  if (!matched) {
    // A missing file is the usual state before the import, so it is not shown as a refusal. Other
    // errors are shown in their own words, and both cases still offer the import form.
    if (matched.error().kind() != ErrorKind::kNotFound) {
      values.set("refusal", std::string(matched.error().message()));
    }
    values.set("import", true);
    return framed(title, render("gstr2b", values));
  }
  Values lines = value_list();
  for (const Gstr2bLine& line : matched->lines) {
    Values row;
    row.set("status", std::string(gstr2b_status_text(line.status)));
    // The portal's side is preferred because it has the supplier's name. A line without it must
    // have a books side, which is read here without a test.
    row.set("supplier", line.portal
                            ? line.portal->supplier_name + " (" + line.portal->supplier_gstin + ")"
                            : line.books->supplier_gstin);
    row.set("portal_number", line.portal ? line.portal->number : "");
    row.set("portal_date", line.portal ? desk_day(line.portal->date_ms) : "");
    row.set("portal_tax", line.portal ? tax_text(line.portal->amounts) : "");
    if (line.books) {
      row.set("leaf", std::to_string(line.books->leaf));
      row.set("voucher", line.books->voucher_id);
      row.set("books_date", desk_day(line.books->date_ms));
      row.set("books_tax", tax_text(line.books->amounts));
    }
    row.set("claimable", tax_text(line.claimable));
    // Differences are joined by semicolons and the rest follow as sentences: differences a and b,
    // held back for c and paired by hand, give "a; b. c. Paired by hand".
    std::string why;
    for (const std::string& d : line.differences) why += (why.empty() ? "" : "; ") + d;
    if (!line.held_back.empty()) why += (why.empty() ? "" : ". ") + line.held_back;
    if (line.by_hand) why += (why.empty() ? "" : ". ") + std::string("Paired by hand");
    row.set("why", why);
    lines.push_back(row);
  }
  values.set("lines", lines);
  values.set("books_credit", credit_text(matched->books_credit));
  values.set("claimable", credit_text(matched->claimable));
  values.set("held_back", credit_text(matched->held_back));
  return framed(title, render("gstr2b", values));
}

}  // namespace halvercott::tools
