/*
 * Works out the GSTR-3B return of one month and writes it as JSON. gstr3b takes the tax per head
 * from gst_summary, then walks the same vouchers again to sort their lines into the return's
 * tables, which split them differently. If the caller gives the credit claimed, that replaces the
 * credit of the books and the set-off is run again. Sums below zero pass through filed, which puts
 * them at zero and records the excess. gstr3b_json only formats the finished Gstr3b.
 */
#include "halvercott/gst/gstr3b.hpp"

#include <array>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "gst/return_json.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

namespace {

constexpr BalancePaisa kMax = std::numeric_limits<BalancePaisa>::max();

using gst_json::Adder;

// A figure above kMax comes back as 0, which is never filed: the flag makes gstr3b fail before it
// uses the sums.
BalancePaisa signed_paisa(Paisa paisa, bool negate, Adder& adder) {
  if (paisa > static_cast<Paisa>(kMax)) {
    adder.overflowed = true;
    return 0;
  }
  const auto value = static_cast<BalancePaisa>(paisa);
  return negate ? -value : value;
}

// A table's figures as filed: each below zero (notes above supplies) filed at zero, the excess
// kept in `exceed` under the table's name.
GstAmounts filed(const GstAmounts& sum, std::string table, Gstr3b& figures) {
  GstAmounts kept = sum;
  GstAmounts excess;
  bool over = false;
  for (auto [value, left] : {std::pair{&kept.taxable_paisa, &excess.taxable_paisa},
                             {&kept.cgst_paisa, &excess.cgst_paisa},
                             {&kept.sgst_paisa, &excess.sgst_paisa},
                             {&kept.igst_paisa, &excess.igst_paisa}}) {
    // Each figure is judged alone. Sales of 1,000 with notes of 1,500 make -500, so 0 is filed and
    // 500 kept as the excess, while a tax above zero in the same table stays as it is.
    if (*value < 0) {
      *left = -*value;  // no overflow: the sums are of amounts each below the range's top
      *value = 0;
      over = true;
    }
  }
  if (over) figures.notes_exceed.emplace_back(std::move(table), excess);
  return kept;
}

using gst_json::amount;
using gst_json::array;
using gst_json::Member;
using gst_json::object;
using gst_json::text;

// The members of some figures in the portal's names: taxable value, then the heads asked.
std::string figures_json(const GstAmounts& a, bool taxable, bool igst, bool cgst_sgst) {
  std::vector<Member> members;
  if (taxable) members.emplace_back("txval", amount(a.taxable_paisa));
  if (igst) members.emplace_back("iamt", amount(a.igst_paisa));
  if (cgst_sgst) {
    members.emplace_back("camt", amount(a.cgst_paisa));
    members.emplace_back("samt", amount(a.sgst_paisa));
  }
  // Written whichever members were asked for, and at zero.
  members.emplace_back("csamt", amount(0));
  return object(members);
}

std::string credit_row(std::string_view type, const GstAmounts& a) {
  return object({{"ty", text(type)},
                 {"iamt", amount(a.igst_paisa)},
                 {"camt", amount(a.cgst_paisa)},
                 {"samt", amount(a.sgst_paisa)},
                 {"csamt", amount(0)}});
}

}  // namespace

// Without claimed, the credit is what the month's taxable purchases less debit notes add up to.
// The month and GSTIN are checked before the ledger is read.
Result<Gstr3b> gstr3b(const Ledger& ledger, std::string_view gstin, int year, int month,
                      std::optional<GstAmounts> claimed) {
  if (month < 1 || month > 12) return fail(ErrorKind::kInvalidArgument, "a month is 1 to 12");
  if (Status good = check_gstin(gstin); !good) {
    return fail(ErrorKind::kInvalidArgument,
                "the shop's GSTIN: " + std::string(good.error().message()));
  }
  const std::string state(gstin.substr(0, 2));
  const BookDay first{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), 1};
  const std::int64_t from_ms = first_ms(first);
  const std::int64_t to_ms = last_ms_of_month(first);
  // Also gives the set-off and the list of vouchers without detail; its error is passed on
  // unchanged.
  Result<GstSummary> summary = gst_summary(ledger, from_ms, to_ms);
  if (!summary) return std::unexpected(std::move(summary.error()));

  GstAmounts outward, zero, credit;
  BalancePaisa nil_exempt = 0, inward_inter = 0, inward_intra = 0;
  std::map<std::string, Gstr3bPlaceRow> places;
  Adder adder;
  static constexpr std::array<VoucherType, 4> kDocuments = {
      VoucherType::Sales, VoucherType::CreditNote, VoucherType::Purchase, VoucherType::DebitNote};
  ledger.visit_vouchers(from_ms, to_ms, kDocuments, [&](const Ledger::VoucherView& voucher) {
    const VoucherType type = voucher.voucher_type;
    const bool inward = type == VoucherType::Purchase || type == VoucherType::DebitNote;
    const bool negate = type == VoucherType::CreditNote || type == VoucherType::DebitNote;
    for (const Ledger::VoucherView::Line& line : voucher.lines) {
      if (line.tax == nullptr) continue;
      const LineTax& tax = *line.tax;
      // GstAmounts is filled by position: taxable value, CGST, SGST, IGST.
      const GstAmounts amounts{signed_paisa(line.amount_paisa, negate, adder),
                               signed_paisa(tax.cgst_paisa, negate, adder),
                               signed_paisa(tax.sgst_paisa, negate, adder),
                               signed_paisa(tax.igst_paisa, negate, adder)};
      const bool taxable = tax.supply == GstSupply::kTaxable;
      if (inward) {
        // Taxable purchases count as credit in full; nil rated and exempt ones give only their
        // value, split by state.
        if (taxable) {
          adder(credit, amounts);
        } else {
          // Across states when the supplier is of another state than the place of supply.
          const std::string supplier =
              tax.party_gstin ? tax.party_gstin->substr(0, 2) : std::string(state);
          // A supplier without a GSTIN is taken to be in the shop's own state. A supplier whose
          // GSTIN starts with 27 and a place of supply of 29 go to inward_inter.
          adder(supplier != tax.place_of_supply ? inward_inter : inward_intra,
                amounts.taxable_paisa);
        }
      } else if (!taxable) {
        // Tested before place 96, so a nil rated or exempt export is counted here and not as zero
        // rated.
        adder(nil_exempt, amounts.taxable_paisa);
      } else if (tax.place_of_supply == "96") {
        adder(zero, amounts);
      } else {
        // An inter-state sale to a consumer is added both here and to its place's row below, as
        // table 3.2 shows a part of 3.1(a).
        adder(outward, amounts);
        if (!tax.party_gstin && tax.place_of_supply != state) {
          Gstr3bPlaceRow& row = places[tax.place_of_supply];
          row.place_of_supply = tax.place_of_supply;
          adder(row.taxable_paisa, amounts.taxable_paisa);
          adder(row.igst_paisa, amounts.igst_paisa);
        }
      }
    }
  });
  // The sums are used only after this test, since after an overflow they are not complete.
  if (adder.overflowed) {
    return fail(ErrorKind::kBalanceOverflow, "the month's GST figures leave the 64-bit range");
  }
  Gstr3b figures;
  // Each call to filed may add to notes_exceed, so the order of the calls is the order of its
  // entries.
  figures.outward_taxable = filed(outward, "3.1(a)", figures);
  figures.zero_rated = filed(zero, "3.1(b)", figures);
  figures.nil_exempt_paisa =
      filed(GstAmounts{nil_exempt, 0, 0, 0}, "3.1(c)", figures).taxable_paisa;
  for (const auto& [place, row] : places) {
    const GstAmounts kept =
        filed(GstAmounts{row.taxable_paisa, 0, 0, row.igst_paisa}, "3.2 " + place, figures);
    // A place whose notes cancel its sales gets no row; if they go beyond, filed has already
    // recorded the excess.
    if (kept.taxable_paisa > 0) {
      figures.to_consumers.push_back(Gstr3bPlaceRow{place, kept.taxable_paisa, kept.igst_paisa});
    }
  }
  // The credit's taxable value is the purchases', shown beside it, not filed.
  if (claimed) {
    // The part of the books' credit not claimed, taken before credit is replaced below: 900 of
    // CGST with 700 claimed holds back 200. It is below zero when more is claimed than the books
    // hold.
    figures.held_back = GstAmounts{0, credit.cgst_paisa - claimed->cgst_paisa,
                                   credit.sgst_paisa - claimed->sgst_paisa,
                                   credit.igst_paisa - claimed->igst_paisa};
    credit = GstAmounts{credit.taxable_paisa, claimed->cgst_paisa, claimed->sgst_paisa,
                        claimed->igst_paisa};
    // The tax is set off against the credit claimed.
    summary->igst.credit_paisa = credit.igst_paisa;
    summary->cgst.credit_paisa = credit.cgst_paisa;
    summary->sgst.credit_paisa = credit.sgst_paisa;
    for (GstHeadTax* head : {&summary->igst, &summary->cgst, &summary->sgst}) {
      // gst_summary has already run the set-off once. Without this reset the second run would add
      // to paid_by_credit_paisa and count credit twice.
      head->paid_by_credit_paisa = head->payable_paisa = head->carried_forward_paisa = 0;
    }
    if (!set_off_gst_credit(*summary)) {
      return fail(ErrorKind::kBalanceOverflow, "the month's GST figures leave the 64-bit range");
    }
  }
  // Comes after the claimed credit is put in place, so 4(A)(5) shows what is claimed. This
  // function takes nothing off for reversals, so the net credit is the same.
  figures.credit_available = filed(credit, "4(A)(5)", figures);
  figures.credit_net = figures.credit_available;
  figures.inward_nil_exempt_inter_paisa =
      filed(GstAmounts{inward_inter, 0, 0, 0}, "5 inter-state", figures).taxable_paisa;
  figures.inward_nil_exempt_intra_paisa =
      filed(GstAmounts{inward_intra, 0, 0, 0}, "5 intra-state", figures).taxable_paisa;
  // These rest on the sums before filed put any at zero: set_off_gst_credit has moved a negative
  // output into credit, so the excess of notes over sales is counted there and not lost.
  figures.igst = summary->igst;
  figures.cgst = summary->cgst;
  figures.sgst = summary->sgst;
  figures.without_detail = std::move(summary->without_detail);
  return figures;
}

// Does no checks or sums: gstin, year and month must be those given to gstr3b. The tax per head,
// notes_exceed, held_back and without_detail are not written, so a caller must show them some
// other way.
std::string gstr3b_json(const Gstr3b& f, std::string_view gstin, int year, int month) {
  const std::string period = month_period_text(year, month);
  // Fills the rows for which this code gathers no figures, so they are written at zero instead of
  // left out.
  const GstAmounts none;
  std::vector<std::string> unregistered;
  for (const Gstr3bPlaceRow& row : f.to_consumers) {
    unregistered.push_back(object({{"pos", text(row.place_of_supply)},
                                   {"txval", amount(row.taxable_paisa)},
                                   {"iamt", amount(row.igst_paisa)}}));
  }
  const std::string sup_details =
      object({{"osup_det", figures_json(f.outward_taxable, true, true, true)},
              {"osup_zero", figures_json(f.zero_rated, true, true, false)},
              {"osup_nil_exmp", object({{"txval", amount(f.nil_exempt_paisa)}})},
              {"isup_rev", figures_json(none, true, true, true)},
              {"osup_nongst", object({{"txval", amount(0)}})}});
  const std::string itc_elg =
      object({{"itc_avl",
               array({credit_row("IMPG", none), credit_row("IMPS", none), credit_row("ISRC", none),
                      credit_row("ISD", none), credit_row("OTH", f.credit_available)})},
              {"itc_rev", array({credit_row("RUL", none), credit_row("OTH", f.credit_reversed)})},
              {"itc_net", object({{"iamt", amount(f.credit_net.igst_paisa)},
                                  {"camt", amount(f.credit_net.cgst_paisa)},
                                  {"samt", amount(f.credit_net.sgst_paisa)},
                                  {"csamt", amount(0)}})},
              {"itc_inelg", array({credit_row("RUL", none), credit_row("OTH", none)})}});
  const std::string inward_sup = object(
      {{"isup_details",
        array({object({{"ty", text("GST")},
                       {"inter", amount(f.inward_nil_exempt_inter_paisa)},
                       {"intra", amount(f.inward_nil_exempt_intra_paisa)}}),
               object({{"ty", text("NONGST")}, {"inter", amount(0)}, {"intra", amount(0)}})})}});
  return object({{"gstin", text(gstin)},
                 {"ret_period", text(period)},
                 {"sup_details", sup_details},
                 {"inter_sup", object({{"unreg_details", array(unregistered)},
                                       {"comp_details", array({})},
                                       {"uin_details", array({})}})},
                 {"eco_dtls", object({{"eco_sup", figures_json(none, true, true, true)},
                                      {"eco_reg_sup", object({{"txval", amount(0)}})}})},
                 {"itc_elg", itc_elg},
                 {"inward_sup", inward_sup},
                 {"intr_ltfee", object({{"intr_details", object({{"iamt", amount(0)},
                                                                 {"camt", amount(0)},
                                                                 {"samt", amount(0)},
                                                                 {"csamt", amount(0)}})},
                                        {"ltfee_details",
                                         object({{"camt", amount(0)}, {"samt", amount(0)}})}})}});
}

}  // namespace halvercott
