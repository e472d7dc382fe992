/*
 * Works out a month's GSTR-3B and writes it as JSON or as titled tables. gstr3b_of reads the
 * GSTIN, reconciles the month's GSTR-2B and passes the claimable credit, if there is one, into the
 * figures. write_gstr3b calls it first and stops with status 1 if it fails. Otherwise it sends the
 * figures to `out` in one of the two forms, then names on `err` the notes that exceed their
 * supplies and the vouchers left out, with the status still 0.
 */
#include "text/gstr3b_text.hpp"

#include <string>

#include "halvercott/entry/gstr2b.hpp"
#include "halvercott/gst/gstin.hpp"
#include "text/book_text.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

constexpr std::size_t kTitleWidth = 44;
constexpr std::size_t kAmountWidth = 15;

// One row: its title and the taxable value and tax by head, "" where the table has none.
void row(std::ostream& out, const std::string& title, const GstAmounts& a, bool taxable = true,
         bool igst = true, bool cgst_sgst = true) {
  out << left(title, kTitleWidth);
  // A cell that is not shown still fills its column with spaces, so the cells after it stay under
  // their headings.
  const auto cell = [&out](bool shown, BalancePaisa value) {
    out << "  " << right(shown ? signed_rupees(value) : std::string(), kAmountWidth);
  };
  // IGST comes before CGST and SGST here, unlike the views of gst-summary, and must match the
  // headings print_text writes.
  cell(taxable, a.taxable_paisa);
  cell(igst, a.igst_paisa);
  cell(cgst_sgst, a.cgst_paisa);
  cell(cgst_sgst, a.sgst_paisa);
  out << "\n";
}

void print_text(std::ostream& out, const Gstr3b& f, const std::string& gstin, int year, int month) {
  out << "GSTR-3B of " << month_name(month) << " " << year << " for " << gstin << "\n\n";
  out << left("3.1 Outward and reverse-charge inward supplies", kTitleWidth);
  for (const char* heading : {"Taxable value", "IGST", "CGST", "SGST"}) {
    out << "  " << right(heading, kAmountWidth);
  }
  out << "\n";
  const GstAmounts none;
  row(out, "(a) Outward taxable supplies", f.outward_taxable);
  row(out, "(b) Zero rated (exports)", f.zero_rated, true, true, false);
  row(out, "(c) Nil rated and exempt", GstAmounts{f.nil_exempt_paisa, 0, 0, 0}, true, false, false);
  row(out, "(d) Inward supplies on reverse charge", none);
  row(out, "(e) Non-GST outward supplies", none, true, false, false);
  out << "\n3.2 Of 3.1(a), inter-state supplies to consumers\n";
  if (f.to_consumers.empty()) out << "    none\n";
  for (const Gstr3bPlaceRow& place : f.to_consumers) {
    // GstAmounts is filled in its members' order, where IGST is fourth, although it is printed
    // second.
    row(out,
        "    " + place.place_of_supply + " " + std::string(gst_state_name(place.place_of_supply)),
        GstAmounts{place.taxable_paisa, 0, 0, place.igst_paisa}, true, true, false);
  }
  out << "\n4 Input tax credit\n";
  row(out, "(A)(5) All other ITC", f.credit_available, false);
  row(out, "(B)(2) Reversed, others", f.credit_reversed, false);
  row(out, "(C) Net ITC available", f.credit_net, false);
  row(out, "(D) Ineligible", none, false);
  out << "\n5 Nil rated and exempt inward supplies\n";
  row(out, "    Inter-state", GstAmounts{f.inward_nil_exempt_inter_paisa, 0, 0, 0}, true, false,
      false);
  row(out, "    Intra-state", GstAmounts{f.inward_nil_exempt_intra_paisa, 0, 0, 0}, true, false,
      false);
  if (f.held_back) {
    out << "    (A)(5) is the credit matched with GSTR-2B; held back: " << credit_text(*f.held_back)
        << " (gstr2b reconcile says why)\n";
  }
  out << "\n6 Tax payable after the credit is set off\n";
  print_set_off(out, f.igst, f.cgst, f.sgst, false);
}

}  // namespace

Result<Gstr3b> gstr3b_of(const Ledger& ledger, const SettingReader& settings, int year, int month) {
  const std::optional<std::string> gstin = settings("gst.gstin");
  if (!gstin) return fail(ErrorKind::kNotFound, "gst.gstin is not set (the shop's own GSTIN)");
  // With the month's GSTR-2B kept, the credit claimed is what matches it.
  const Result<Gstr2bReconciliation> matched = reconcile_gstr2b(ledger, settings, year, month);
  // When the reconciliation gives no result, gstr3b gets nullopt in place of a claimable amount,
  // and the return is still worked out.
  return gstr3b(ledger, *gstin, year, month,
                matched ? std::optional<GstAmounts>(matched->claimable) : std::nullopt);
}

int write_gstr3b(std::ostream& out, std::ostream& err, const Ledger& ledger,
                 const SettingReader& settings, int year, int month, bool as_text) {
  const Result<Gstr3b> figures = gstr3b_of(ledger, settings, year, month);
  if (!figures) {
    err << "halvercott-books: " << figures.error().message() << "\n";
    return 1;
  }
  // Read without a test because gstr3b_of has already failed if the GSTIN is unset, so this must
  // stay after the check above.
  const std::string gstin = *settings("gst.gstin");
  if (as_text) {
    print_text(out, *figures, gstin, year, month);
  } else {
    out << gstr3b_json(*figures, gstin, year, month) << "\n";
  }
  // The three heads are added into one tax figure: IGST 100.00 with CGST and SGST of 50.00 each is
  // said as 200.00.
  for (const auto& [table, excess] : figures->notes_exceed) {
    err << "halvercott-books: in " << table << " the notes exceed the supplies by "
        << signed_rupees(excess.taxable_paisa) << " of value and "
        << signed_rupees(excess.igst_paisa + excess.cgst_paisa + excess.sgst_paisa)
        << " of tax; filed at zero, the excess set off as the tax below has it\n";
  }
  // With nullopt no CSV row is added, so `out` holds the return alone.
  name_left_out(out, err, figures->without_detail, std::nullopt);
  return 0;
}

}  // namespace halvercott::tools
