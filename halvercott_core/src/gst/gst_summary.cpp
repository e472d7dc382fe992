#include "halvercott/gst/gst_summary.hpp"

#include <limits>
#include <map>
#include <tuple>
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
bool signed_amounts(const VoucherEntry& entry, bool negate, GstAmounts& out) {
  const Paisa figures[] = {entry.amount_paisa, entry.tax->cgst_paisa, entry.tax->sgst_paisa,
                           entry.tax->igst_paisa};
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

bool set_off_credit(GstSummary& summary) {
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
  std::map<std::pair<std::string, std::uint32_t>, GstHsnRow> hsn;
  std::map<std::string, GstPartyRow> business;
  GstSummary summary;
  const auto overflow = [] {
    return fail(ErrorKind::kBalanceOverflow, "the period's GST figures leave the 64-bit range");
  };
  std::unordered_set<std::string> tax_accounts;  // of group DutiesAndTaxes
  for (const LedgerAccount& account : ledger.accounts()) {
    if (account.group == AccountGroup::DutiesAndTaxes) tax_accounts.insert(account.id);
  }
  for (const Voucher& voucher : ledger.vouchers(from_ms, to_ms)) {
    const VoucherType type = voucher.voucher_type;
    const bool outward = type == VoucherType::Sales || type == VoucherType::CreditNote;
    const bool inward = type == VoucherType::Purchase || type == VoucherType::DebitNote;
    if (!outward && !inward) continue;
    const auto has = [&voucher](auto&& test) {
      return std::any_of(voucher.entries.begin(), voucher.entries.end(), test);
    };
    if (!has([](const VoucherEntry& e) { return e.tax != nullptr; })) {
      if (has([&](const VoucherEntry& e) { return tax_accounts.contains(e.ledger_id); })) {
        summary.without_detail.push_back(voucher.voucher_id);
      }
      continue;
    }
    const bool negate = type == VoucherType::CreditNote || type == VoucherType::DebitNote;
    std::vector<std::string> parties;  // the GSTINs this document counts for
    for (const VoucherEntry& entry : voucher.entries) {
      if (!entry.tax) continue;
      const LineTax& tax = *entry.tax;
      GstAmounts amounts;
      if (!signed_amounts(entry, negate, amounts)) return overflow();
      const RateKey rate{tax.supply, tax.supply == GstSupply::kTaxable ? tax.rate_bps : 0};
      if (inward) {
        if (!add(inward_rates[rate], amounts) || !add(summary.inward, amounts)) return overflow();
        continue;
      }
      if (!add(outward_rates[rate], amounts) || !add(summary.outward, amounts)) return overflow();
      GstHsnRow& code = hsn[{tax.hsn_sac, rate.second}];
      code.hsn_sac = tax.hsn_sac;
      code.rate_bps = rate.second;
      if (tax.quantity_milli > static_cast<std::uint64_t>(kMax) ||
          !add(code.quantity_milli,
               (negate ? -1 : 1) * static_cast<BalancePaisa>(tax.quantity_milli)) ||
          !add(code.amounts, amounts)) {
        return overflow();
      }
      if (!tax.party_gstin) {
        if (!add(summary.consumers, amounts)) return overflow();
        continue;
      }
      GstPartyRow& party = business[*tax.party_gstin];
      party.gstin = *tax.party_gstin;
      if (!add(party.amounts, amounts)) return overflow();
      if (std::find(parties.begin(), parties.end(), party.gstin) == parties.end()) {
        parties.push_back(party.gstin);
        ++party.documents;
      }
    }
  }
  summary.outward_by_rate = rate_rows(outward_rates);
  summary.inward_by_rate = rate_rows(inward_rates);
  for (auto& [key, row] : hsn) summary.outward_by_hsn.push_back(std::move(row));
  for (auto& [key, row] : business) summary.business.push_back(std::move(row));
  summary.igst = GstHeadTax{summary.outward.igst_paisa, summary.inward.igst_paisa, 0, 0, 0};
  summary.cgst = GstHeadTax{summary.outward.cgst_paisa, summary.inward.cgst_paisa, 0, 0, 0};
  summary.sgst = GstHeadTax{summary.outward.sgst_paisa, summary.inward.sgst_paisa, 0, 0, 0};
  if (!set_off_credit(summary)) return overflow();
  return summary;
}

}  // namespace halvercott
