#include "gst_report.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "book_text.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/gst/gstin.hpp"

namespace halvercott::tools {

namespace {

constexpr std::size_t kAmountWidth = 15;

std::string rate_text(GstSupply supply, std::uint32_t rate_bps) {
  if (supply == GstSupply::kNilRated) return "Nil rated";
  if (supply == GstSupply::kExempt) return "Exempt";
  return gst_rate_text(rate_bps);
}

std::string supply_code(GstSupply supply) {
  return supply == GstSupply::kTaxable    ? "taxable"
         : supply == GstSupply::kNilRated ? "nil_rated"
                                          : "exempt";
}

// A quantity in thousandths of a unit, with its three decimals.
std::string quantity_text(std::int64_t milli) {
  const std::uint64_t whole = magnitude(milli);
  std::string fraction = std::to_string(whole % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return (milli < 0 ? "-" : "") + std::to_string(whole / 1000) + "." + fraction;
}

std::string amounts_text(const GstAmounts& a) {
  std::string text;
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

void by_rate(const GstSummary& s, bool as_csv) {
  if (as_csv) {
    std::cout << "direction,supply,rate_bps,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n";
    for (const auto& [direction, rows] :
         {std::pair{"outward", &s.outward_by_rate}, std::pair{"inward", &s.inward_by_rate}}) {
      for (const GstRateRow& row : *rows) {
        std::cout << direction << ',' << supply_code(row.supply) << ',' << row.rate_bps << ','
                  << amounts_csv(row.amounts) << "\n";
      }
    }
    return;
  }
  const auto table = [](const char* title, const std::vector<GstRateRow>& rows,
                        const GstAmounts& total) {
    std::cout << left(title, 28) << amounts_heading() << "\n";
    for (const GstRateRow& row : rows) {
      std::cout << left(rate_text(row.supply, row.rate_bps), 28) << amounts_text(row.amounts)
                << "\n";
    }
    std::cout << left("Total", 28) << amounts_text(total) << "\n";
  };
  table("Outward supplies", s.outward_by_rate, s.outward);
  GstAmounts registered = s.outward;
  registered.taxable_paisa -= s.consumers.taxable_paisa;
  registered.cgst_paisa -= s.consumers.cgst_paisa;
  registered.sgst_paisa -= s.consumers.sgst_paisa;
  registered.igst_paisa -= s.consumers.igst_paisa;
  std::cout << left("  to registered businesses", 28) << amounts_text(registered) << "\n"
            << left("  to consumers", 28) << amounts_text(s.consumers) << "\n\n";
  table("Inward supplies", s.inward_by_rate, s.inward);
}

void by_tax(const GstSummary& s, bool as_csv) {
  const std::pair<const char*, const GstHeadTax*> heads[] = {
      {"IGST", &s.igst}, {"CGST", &s.cgst}, {"SGST", &s.sgst}};
  if (as_csv) {
    std::cout << "head,output_paisa,credit_paisa,paid_by_credit_paisa,payable_paisa,"
                 "carried_forward_paisa\n";
  } else {
    std::cout << left("Tax", 6);
    for (const char* title :
         {"Output tax", "Input credit", "Paid by credit", "Payable in cash", "Carried forward"}) {
      std::cout << "  " << right(title, kAmountWidth);
    }
    std::cout << "\n";
  }
  for (const auto& [name, head] : heads) {
    const BalancePaisa values[] = {head->output_paisa, head->credit_paisa,
                                   head->paid_by_credit_paisa, head->payable_paisa,
                                   head->carried_forward_paisa};
    std::cout << (as_csv ? name : left(name, 6));
    for (const BalancePaisa value : values) {
      if (as_csv) {
        std::cout << ',' << value;
      } else {
        std::cout << "  " << right(signed_rupees(value), kAmountWidth);
      }
    }
    std::cout << "\n";
  }
}

void by_hsn(const GstSummary& s, bool as_csv) {
  if (as_csv) {
    std::cout << "hsn_sac,rate_bps,quantity_milli,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n";
  } else {
    std::cout << left("HSN/SAC", 10) << left("Rate", 10) << right("Quantity", 14)
              << amounts_heading() << "\n";
  }
  for (const GstHsnRow& row : s.outward_by_hsn) {
    if (as_csv) {
      std::cout << csv(row.hsn_sac) << ',' << row.rate_bps << ',' << row.quantity_milli << ','
                << amounts_csv(row.amounts) << "\n";
    } else {
      std::cout << left(row.hsn_sac, 10) << left(rate_text(GstSupply::kTaxable, row.rate_bps), 10)
                << right(quantity_text(row.quantity_milli), 14) << amounts_text(row.amounts)
                << "\n";
    }
  }
}

void by_gstin(const GstSummary& s, bool as_csv) {
  if (as_csv) {
    std::cout << "gstin,valid,documents,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n";
  } else {
    std::cout << left("Customer GSTIN", 17) << right("Documents", 10) << amounts_heading() << "\n";
  }
  for (const GstPartyRow& row : s.business) {
    if (as_csv) {
      std::cout << csv(row.gstin) << ',' << (check_gstin(row.gstin) ? 1 : 0) << ',' << row.documents
                << ',' << amounts_csv(row.amounts) << "\n";
    } else {
      std::cout << left(row.gstin, 17) << right(std::to_string(row.documents), 10)
                << amounts_text(row.amounts);
      if (const Status good = check_gstin(row.gstin); !good) {
        std::cout << "  not a valid GSTIN: " << good.error().message();
      }
      std::cout << "\n";
    }
  }
  if (as_csv) {
    std::cout << "consumers,,," << amounts_csv(s.consumers) << "\n";
  } else {
    std::cout << left("Consumers", 27) << amounts_text(s.consumers) << "\n";
  }
}

}  // namespace

int gst_report(const Ledger& ledger, std::int64_t from_ms, std::int64_t to_ms, std::string_view by,
               bool as_csv) {
  const Result<GstSummary> summary = gst_summary(ledger, from_ms, to_ms);
  if (!summary) {
    std::cerr << "halvercott-books: " << summary.error().message() << "\n";
    return 2;
  }
  if (!as_csv) {
    std::cout << "GST, " << ist_day(from_ms) << " to " << ist_day(to_ms) << "\n\n";
  }
  std::size_t columns = 7;  // of the CSV view
  if (by == "hsn") {
    by_hsn(*summary, as_csv);
  } else if (by == "gstin") {
    by_gstin(*summary, as_csv);
  } else if (by == "tax") {
    by_tax(*summary, as_csv);
    columns = 6;
  } else {
    by_rate(*summary, as_csv);
    if (!as_csv) {
      std::cout << "\n";
      by_tax(*summary, false);
    }
  }
  name_left_out(std::cout, summary->without_detail,
                as_csv ? std::optional<std::size_t>(columns) : std::nullopt);
  return 0;
}

void name_left_out(std::ostream& out, const std::vector<std::string>& ids,
                   std::optional<std::size_t> csv_columns) {
  if (ids.empty()) return;
  constexpr std::size_t kNamed = 5;
  std::string named;
  for (std::size_t i = 0; i < ids.size() && i < kNamed; ++i) named += (i ? " " : "") + ids[i];
  if (ids.size() > kNamed) named += " and " + std::to_string(ids.size() - kNamed) + " more";
  if (csv_columns) {
    out << "without_gst_detail," << ids.size() << ',' << csv(named)
        << std::string(*csv_columns - 3, ',') << "\n";
  }
  out.flush();  // the report first, where both go to one place
  const bool one = ids.size() == 1;
  std::cerr << "halvercott-books: " << ids.size() << (one ? " voucher" : " vouchers")
            << " of the period " << (one ? "moves" : "move")
            << " a duties-and-taxes account without GST detail, and the figures leave "
            << (one ? "it" : "them") << " out: " << named << "\n";
}

int run_gst_summary(BookArgs& args) {
  return gst_report(args.store.ledger(), *args.range.from_ms, *args.range.to_ms, args.by,
                    args.as_csv);
}

}  // namespace halvercott::tools
