#include "halvercott/gst/gst_summary.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace halvercott {

namespace {

constexpr BalancePaisa kMax = std::numeric_limits<BalancePaisa>::max();
constexpr BalancePaisa kMin = std::numeric_limits<BalancePaisa>::min();

// Adds `amount` to `total`; false, changing nothing, when the sum leaves the signed range.
bool add(BalancePaisa& total, BalancePaisa amount) {
  if ((amount > 0 && total > kMax - amount) || (amount < 0 && total < kMin - amount)) return false;
  total += amount;
  return true;
}

// A line's figures, negated for a note that reverses its document.
bool signed_amounts(Paisa taxable_paisa, const LineTax& tax, bool negate, GstAmounts& out) {
  const Paisa figures[] = {taxable_paisa, tax.cgst_paisa, tax.sgst_paisa, tax.igst_paisa};
  BalancePaisa* fields[] = {&out.taxable_paisa, &out.cgst_paisa, &out.sgst_paisa, &out.igst_paisa};
  for (std::size_t i = 0; i < 4; ++i) {
    if (figures[i] > static_cast<Paisa>(kMax)) return false;
    const auto value = static_cast<BalancePaisa>(figures[i]);
    *fields[i] = negate ? -value : value;
  }
  return true;
}

bool add(GstAmounts& total, const GstAmounts& amounts) {
  GstAmounts sum = total;
  if (!add(sum.taxable_paisa, amounts.taxable_paisa) || !add(sum.cgst_paisa, amounts.cgst_paisa) ||
      !add(sum.sgst_paisa, amounts.sgst_paisa) || !add(sum.igst_paisa, amounts.igst_paisa)) {
    return false;
  }
  total = sum;
  return true;
}

// Takes what it can of `credit` against `tax`, counting it as paid by credit.
void set_off(GstHeadTax& liability, BalancePaisa& tax, BalancePaisa& credit) {
  const BalancePaisa used = std::min(tax, credit);
  tax -= used;
  credit -= used;
  liability.paid_by_credit_paisa += used;
}

}  // namespace

bool set_off_gst_credit(GstSummary& summary) {
  GstHeadTax* heads[] = {&summary.igst, &summary.cgst, &summary.sgst};
  BalancePaisa tax[3] = {};
  BalancePaisa credit[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    // A head whose credit notes exceed its sales owes nothing and adds the excess to its
    // credit; one whose debit notes exceed its purchases owes the excess as tax.
    const BalancePaisa output = heads[i]->output_paisa;
    const BalancePaisa input = heads[i]->credit_paisa;
    if (!add(tax[i], std::max<BalancePaisa>(output, 0)) ||
        (input < 0 && (input == kMin || !add(tax[i], -input))) ||
        !add(credit[i], std::max<BalancePaisa>(input, 0)) ||
        (output < 0 && (output == kMin || !add(credit[i], -output)))) {
      return false;
    }
  }
  constexpr std::size_t kIgst = 0, kCgst = 1, kSgst = 2;
  for (const std::size_t head : {kIgst, kCgst, kSgst})
    set_off(*heads[head], tax[head], credit[kIgst]);
  set_off(*heads[kCgst], tax[kCgst], credit[kCgst]);
  set_off(*heads[kIgst], tax[kIgst], credit[kCgst]);
  set_off(*heads[kSgst], tax[kSgst], credit[kSgst]);
  set_off(*heads[kIgst], tax[kIgst], credit[kSgst]);
  for (std::size_t i = 0; i < 3; ++i) {
    heads[i]->payable_paisa = tax[i];
    heads[i]->carried_forward_paisa = credit[i];
  }
  return true;
}

namespace {

// Rows by rate in the order: taxable rates rising, then nil rated, then exempt.
using RateKey = std::pair<GstSupply, std::uint32_t>;

std::vector<GstRateRow> rate_rows(const std::map<RateKey, GstAmounts>& rates) {
  std::vector<GstRateRow> rows;
  for (const auto& [key, amounts] : rates)
    rows.push_back(GstRateRow{key.first, key.second, amounts});
  return rows;
}

}  // namespace

Result<GstSummary> gst_summary(const Ledger& ledger, std::int64_t from_ms, std::int64_t to_ms) {
  if (from_ms > to_ms) return fail(ErrorKind::kInvalidArgument, "the period ends before it starts");
  std::map<RateKey, GstAmounts> outward_rates;
  std::map<RateKey, GstAmounts> inward_rates;
  // By HSN and rate, and by GSTIN: hashed while the lines are read, sorted at the end.
  std::unordered_map<std::string, GstHsnRow> hsn;  // by code and rate, "8413/1800"
  std::unordered_map<std::string, GstPartyRow> business;
  GstSummary summary;
  const auto overflow = [] {
    return fail(ErrorKind::kBalanceOverflow, "the period's GST figures leave the 64-bit range");
  };
  std::unordered_set<std::string> tax_accounts;  // of group DutiesAndTaxes
  for (const LedgerAccount& account : ledger.accounts()) {
    if (account.group == AccountGroup::DutiesAndTaxes) tax_accounts.insert(account.id);
  }
  // Read in place, in filing order: a copy of each would cost more than the figures.
  static constexpr std::array<VoucherType, 4> kDocuments = {
      VoucherType::Sales, VoucherType::CreditNote, VoucherType::Purchase, VoucherType::DebitNote};
  bool overflowed = false;
  std::vector<std::string_view> parties;  // the GSTINs a document counts for
  ledger.visit_vouchers(from_ms, to_ms, kDocuments, [&](const Ledger::VoucherView& voucher) {
    if (overflowed) return;
    const VoucherType type = voucher.voucher_type;
    const bool inward = type == VoucherType::Purchase || type == VoucherType::DebitNote;
    const auto has = [&voucher](auto&& test) {
      return std::any_of(voucher.lines.begin(), voucher.lines.end(), test);
    };
    if (!has([](const Ledger::VoucherView::Line& l) { return l.tax != nullptr; })) {
      if (has([&](const Ledger::VoucherView::Line& l) {
            return tax_accounts.contains(std::string(l.ledger_id));
          })) {
        summary.without_detail.emplace_back(voucher.voucher_id);
      }
      return;
    }
    const bool negate = type == VoucherType::CreditNote || type == VoucherType::DebitNote;
    parties.clear();
    for (const Ledger::VoucherView::Line& line : voucher.lines) {
      if (line.tax == nullptr) continue;
      const LineTax& tax = *line.tax;
      GstAmounts amounts;
      if (!signed_amounts(line.amount_paisa, tax, negate, amounts)) {
        overflowed = true;
        return;
      }
      const RateKey rate{tax.supply, tax.supply == GstSupply::kTaxable ? tax.rate_bps : 0};
      if (inward) {
        overflowed = !add(inward_rates[rate], amounts) || !add(summary.inward, amounts);
        if (overflowed) return;
        continue;
      }
      if (!add(outward_rates[rate], amounts) || !add(summary.outward, amounts)) {
        overflowed = true;
        return;
      }
      std::string hsn_key = tax.hsn_sac;
      hsn_key += '/';
      hsn_key += std::to_string(rate.second);
      GstHsnRow& code = hsn[hsn_key];
      if (code.hsn_sac.empty()) {
        code.hsn_sac = tax.hsn_sac;
        code.rate_bps = rate.second;
      }
      if (tax.quantity_milli > static_cast<std::uint64_t>(kMax) ||
          !add(code.quantity_milli,
               (negate ? -1 : 1) * static_cast<BalancePaisa>(tax.quantity_milli)) ||
          !add(code.amounts, amounts)) {
        overflowed = true;
        return;
      }
      if (!tax.party_gstin) {
        overflowed = !add(summary.consumers, amounts);
        if (overflowed) return;
        continue;
      }
      GstPartyRow& party = business[*tax.party_gstin];
      if (party.gstin.empty()) party.gstin = *tax.party_gstin;
      if (!add(party.amounts, amounts)) {
        overflowed = true;
        return;
      }
      if (std::find(parties.begin(), parties.end(), party.gstin) == parties.end()) {
        parties.push_back(party.gstin);
        ++party.documents;
      }
    }
  });
  if (overflowed) return overflow();
  summary.outward_by_rate = rate_rows(outward_rates);
  summary.inward_by_rate = rate_rows(inward_rates);
  for (auto& [key, row] : hsn) summary.outward_by_hsn.push_back(std::move(row));
  std::ranges::sort(summary.outward_by_hsn, {}, [](const GstHsnRow& row) {
    return std::pair<const std::string&, std::uint32_t>(row.hsn_sac, row.rate_bps);
  });
  for (auto& [key, row] : business) summary.business.push_back(std::move(row));
  std::ranges::sort(summary.business, {}, &GstPartyRow::gstin);
  summary.igst = GstHeadTax{summary.outward.igst_paisa, summary.inward.igst_paisa, 0, 0, 0};
  summary.cgst = GstHeadTax{summary.outward.cgst_paisa, summary.inward.cgst_paisa, 0, 0, 0};
  summary.sgst = GstHeadTax{summary.outward.sgst_paisa, summary.inward.sgst_paisa, 0, 0, 0};
  if (!set_off_gst_credit(summary)) return overflow();
  return summary;
}

}  // namespace halvercott
