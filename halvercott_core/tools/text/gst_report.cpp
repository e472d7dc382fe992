/*
 * Lays out a period's GST figures in one of four views, as padded text or CSV. The overload taking
 * a ledger works out the summary and hands it to the other, which reports a failed one, heads the
 * text with the period, picks the view and ends with the vouchers left out. Text amounts go
 * through signed_rupees, while CSV amounts stay whole paisa. The set-off table and the naming of
 * left-out vouchers can also be called on their own, and the functions share no state beyond the
 * streams passed in.
 */
#include "text/gst_report.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/gst/gstin.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// Headings and figures are both padded to this width after two spaces, which is what keeps the
// columns aligned.
constexpr std::size_t kAmountWidth = 15;

// The kind of supply is tested before the rate, so a nil rated or exempt row shows its name
// whatever `rate_bps` holds.
std::string rate_text(GstSupply supply, std::uint32_t rate_bps) {
  if (supply == GstSupply::kNilRated) return "Nil rated";
  if (supply == GstSupply::kExempt) return "Exempt";
  return gst_rate_text(rate_bps);
}

// Whatever is neither taxable nor nil rated comes out as exempt, so a further GstSupply value
// would need a branch of its own.
std::string supply_code(GstSupply supply) {
  return supply == GstSupply::kTaxable    ? "taxable"
         : supply == GstSupply::kNilRated ? "nil_rated"
                                          : "exempt";
}

// A quantity in thousandths of a unit, with its three decimals.
std::string quantity_text(std::int64_t milli) {
  // The sign is set aside and put back at the end because -500 / 1000 is 0 and would lose it: -500
  // gives "-0.500". The fraction is padded on the left, so 2005 gives "5", then "005", then
  // "2.005".
  const std::uint64_t whole = magnitude(milli);
  std::string fraction = std::to_string(whole % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return (milli < 0 ? "-" : "") + std::to_string(whole / 1000) + "." + fraction;
}

std::string amounts_text(const GstAmounts& a) {
  std::string text;
  // This order must match amounts_heading, and amounts_csv repeats it for the CSV headers: taxable
  // value, CGST, SGST, IGST.
  for (const BalancePaisa value : {a.taxable_paisa, a.cgst_paisa, a.sgst_paisa, a.igst_paisa}) {
    text += "  " + right(signed_rupees(value), kAmountWidth);
  }
  return text;
}

std::string amounts_csv(const GstAmounts& a) {
  return std::to_string(a.taxable_paisa) + ',' + std::to_string(a.cgst_paisa) + ',' +
         std::to_string(a.sgst_paisa) + ',' + std::to_string(a.igst_paisa);
}

std::string amounts_heading() {
  return "  " + right("Taxable value", kAmountWidth) + "  " + right("CGST", kAmountWidth) + "  " +
         right("SGST", kAmountWidth) + "  " + right("IGST", kAmountWidth);
}

void by_rate(std::ostream& out, const GstSummary& s, bool as_csv) {
  if (as_csv) {
    out << "direction,supply,rate_bps,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n";
    // Both directions share one CSV table, told apart by the first field. No total rows are
    // written, so adding up a direction's rows counts each amount once.
    for (const auto& [direction, rows] :
         {std::pair{"outward", &s.outward_by_rate}, std::pair{"inward", &s.inward_by_rate}}) {
      for (const GstRateRow& row : *rows) {
        out << direction << ',' << supply_code(row.supply) << ',' << row.rate_bps << ','
            << amounts_csv(row.amounts) << "\n";
      }
    }
    return;
  }
  const auto table = [&out](const char* title, const std::vector<GstRateRow>& rows,
                            const GstAmounts& total) {
    out << left(title, 28) << amounts_heading() << "\n";
    for (const GstRateRow& row : rows) {
      out << left(rate_text(row.supply, row.rate_bps), 28) << amounts_text(row.amounts) << "\n";
    }
    out << left("Total", 28) << amounts_text(total) << "\n";
  };
  table("Outward supplies", s.outward_by_rate, s.outward);
  // The summary's consumer share is taken from the outward total head by head, so the two lines
  // printed below add up to "Total": 1,000.00 outward with 300.00 to consumers leaves 700.00.
  GstAmounts registered = s.outward;
  registered.taxable_paisa -= s.consumers.taxable_paisa;
  registered.cgst_paisa -= s.consumers.cgst_paisa;
  registered.sgst_paisa -= s.consumers.sgst_paisa;
  registered.igst_paisa -= s.consumers.igst_paisa;
  out << left("  to registered businesses", 28) << amounts_text(registered) << "\n"
      << left("  to consumers", 28) << amounts_text(s.consumers) << "\n\n";
  table("Inward supplies", s.inward_by_rate, s.inward);
}

}  // namespace

std::string e_way_bill_said(const EWayBillNumber& bill) {
  return bill.number + ", valid until " + indian_day_text(bill.valid_until);
}

// The taxable value is left out, as a credit line is about tax alone, and IGST comes first as in
// the set-off table.
std::string credit_text(const GstAmounts& a) {
  return "IGST " + signed_rupees(a.igst_paisa) + ", CGST " + signed_rupees(a.cgst_paisa) +
         ", SGST " + signed_rupees(a.sgst_paisa);
}

void print_set_off(std::ostream& out, const GstHeadTax& igst, const GstHeadTax& cgst,
                   const GstHeadTax& sgst, bool as_csv) {
  // Pointers avoid copying the heads and stay valid for the whole call. IGST leads here, though it
  // is the last column of the other views.
  const std::pair<const char*, const GstHeadTax*> heads[] = {
      {"IGST", &igst}, {"CGST", &cgst}, {"SGST", &sgst}};
  if (as_csv) {
    out << "head,output_paisa,credit_paisa,paid_by_credit_paisa,payable_paisa,"
           "carried_forward_paisa\n";
  } else {
    out << left("Tax", 6);
    for (const char* title :
         {"Output tax", "Input credit", "Paid by credit", "Payable in cash", "Carried forward"}) {
      out << "  " << right(title, kAmountWidth);
    }
    out << "\n";
  }
  for (const auto& [name, head] : heads) {
    const BalancePaisa values[] = {head->output_paisa, head->credit_paisa,
                                   head->paid_by_credit_paisa, head->payable_paisa,
                                   head->carried_forward_paisa};
    out << (as_csv ? name : left(name, 6));
    for (const BalancePaisa value : values) {
      if (as_csv) {
        out << ',' << value;
      } else {
        out << "  " << right(signed_rupees(value), kAmountWidth);
      }
    }
    out << "\n";
  }
}

namespace {

void by_hsn(std::ostream& out, const GstSummary& s, bool as_csv) {
  if (as_csv) {
    out << "hsn_sac,rate_bps,quantity_milli,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n";
  } else {
    out << left("HSN/SAC", 10) << left("Rate", 10) << right("Quantity", 14) << amounts_heading()
        << "\n";
  }
  for (const GstHsnRow& row : s.outward_by_hsn) {
    if (as_csv) {
      out << csv(row.hsn_sac) << ',' << row.rate_bps << ',' << row.quantity_milli << ','
          << amounts_csv(row.amounts) << "\n";
    } else {
      // Passing kTaxable makes rate_text print the rate itself, so a row at zero is not called nil
      // rated or exempt here.
      out << left(row.hsn_sac, 10) << left(rate_text(GstSupply::kTaxable, row.rate_bps), 10)
          << right(quantity_text(row.quantity_milli), 14) << amounts_text(row.amounts) << "\n";
    }
  }
}

void by_gstin(std::ostream& out, const GstSummary& s, bool as_csv) {
  if (as_csv) {
    out << "gstin,valid,documents,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n";
  } else {
    out << left("Customer GSTIN", 17) << right("Documents", 10) << amounts_heading() << "\n";
  }
  for (const GstPartyRow& row : s.business) {
    if (as_csv) {
      // A row with an invalid GSTIN is kept with its amounts. CSV marks it 0 in the second field,
      // while the text view adds the reason at the end of the line.
      out << csv(row.gstin) << ',' << (check_gstin(row.gstin) ? 1 : 0) << ',' << row.documents
          << ',' << amounts_csv(row.amounts) << "\n";
    } else {
      out << left(row.gstin, 17) << right(std::to_string(row.documents), 10)
          << amounts_text(row.amounts);
      if (const Status good = check_gstin(row.gstin); !good) {
        out << "  not a valid GSTIN: " << good.error().message();
      }
      out << "\n";
    }
  }
  if (as_csv) {
    // The two empty fields stand for `valid` and `documents`, which keeps this row at seven
    // fields. In text, the label's width of 27 is the 17 and 10 of the columns it spans.
    out << "consumers,,," << amounts_csv(s.consumers) << "\n";
  } else {
    out << left("Consumers", 27) << amounts_text(s.consumers) << "\n";
  }
}

}  // namespace

int gst_report(std::ostream& out, std::ostream& err, const Ledger& ledger, std::int64_t from_ms,
               std::int64_t to_ms, std::string_view by, bool as_csv) {
  return gst_report(out, err, gst_summary(ledger, from_ms, to_ms), from_ms, to_ms, by, as_csv);
}

int gst_report(std::ostream& out, std::ostream& err, const Result<GstSummary>& summary,
               std::int64_t from_ms, std::int64_t to_ms, std::string_view by, bool as_csv) {
  if (!summary) {
    err << "halvercott-books: " << summary.error().message() << "\n";
    return 2;
  }
  if (!as_csv) {
    out << "GST, " << ist_day(from_ms) << " to " << ist_day(to_ms) << "\n\n";
  }
  // Must equal the number of fields in the chosen view's CSV header, because name_left_out pads
  // its row to it. The set-off table has a head and five amounts, hence 6 below.
  std::size_t columns = 7;  // of the CSV view
  if (by == "hsn") {
    by_hsn(out, *summary, as_csv);
  } else if (by == "gstin") {
    by_gstin(out, *summary, as_csv);
  } else if (by == "tax") {
    print_set_off(out, summary->igst, summary->cgst, summary->sgst, as_csv);
    columns = 6;
  } else {
    // "rate" and any unknown name both land here. The set-off table follows in text only, as its
    // six columns would not fit under this view's seven-field CSV header.
    by_rate(out, *summary, as_csv);
    if (!as_csv) {
      out << "\n";
      print_set_off(out, summary->igst, summary->cgst, summary->sgst, false);
    }
  }
  name_left_out(out, err, summary->without_detail,
                as_csv ? std::optional<std::size_t>(columns) : std::nullopt);
  return 0;
}

void name_left_out(std::ostream& out, std::ostream& err, const std::vector<std::string>& ids,
                   std::optional<std::size_t> csv_columns) {
  if (ids.empty()) return;
  constexpr std::size_t kNamed = 5;
  std::string named;
  // At most five ids are spelled out and the rest counted: seven ids give five names and "and 2
  // more".
  for (std::size_t i = 0; i < ids.size() && i < kNamed; ++i) named += (i ? " " : "") + ids[i];
  if (ids.size() > kNamed) named += " and " + std::to_string(ids.size() - kNamed) + " more";
  if (csv_columns) {
    // Three fields are written, then a comma for each one still owed: with 7 columns, four commas
    // make seven fields. The count must be at least 3, or the unsigned subtraction would wrap to a
    // huge length.
    out << "without_gst_detail," << ids.size() << ',' << csv(named)
        << std::string(*csv_columns - 3, ',') << "\n";
  }
  out.flush();  // the report first, where both go to one place
  const bool one = ids.size() == 1;
  err << "halvercott-books: " << ids.size() << (one ? " voucher" : " vouchers") << " of the period "
      << (one ? "moves" : "move")
      << " a duties-and-taxes account without GST detail, and the figures leave "
      << (one ? "it" : "them") << " out: " << named << "\n";
}

}  // namespace halvercott::tools
