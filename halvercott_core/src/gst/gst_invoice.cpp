#include "halvercott/gst/gst_invoice.hpp"

#include <algorithm>
#include <limits>

#include "halvercott/gst/gstin.hpp"

namespace halvercott {

namespace {

constexpr Paisa kMax = std::numeric_limits<Paisa>::max();

std::unexpected<Error> bad(std::string why) {
  return fail(ErrorKind::kInvalidArgument, std::move(why));
}

std::unexpected<Error> overflow() {
  return fail(ErrorKind::kAmountOverflow, "the invoice's figures do not fit in 64 bits of paisa");
}

bool add(Paisa& total, Paisa amount) {
  if (amount > kMax - total) return false;
  total += amount;
  return true;
}

// round(amount x rate_bps / divisor), half up, or nullopt when it does not fit.
std::optional<Paisa> tax_of(Paisa amount, std::uint32_t rate_bps, Paisa divisor) {
  if (rate_bps != 0 && amount > (kMax - divisor / 2) / rate_bps) return std::nullopt;
  return (amount * rate_bps + divisor / 2) / divisor;
}

bool is_invoice_number(std::string_view number) {
  return !number.empty() && number.size() <= 16 &&
         std::all_of(number.begin(), number.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c == '-' || c == '/';
         });
}

bool is_hsn_sac(std::string_view code) {
  return (code.size() == 4 || code.size() == 6 || code.size() == 8) &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Status check_invoice(const GstInvoice& invoice) {
  if (!is_invoice_number(invoice.number)) {
    return bad("the invoice number " + invoice.number + " is not 1 to 16 letters, digits, - or /");
  }
  if (Status good = check_gstin(invoice.supplier_gstin); !good) {
    return bad("the supplier's GSTIN: " + std::string(good.error().message()));
  }
  if (invoice.recipient_gstin) {
    if (Status good = check_gstin(*invoice.recipient_gstin); !good) {
      return bad("the recipient's GSTIN: " + std::string(good.error().message()));
    }
  }
  if (invoice.place_of_supply != "96" && gst_state_name(invoice.place_of_supply).empty()) {
    return bad("the place of supply " + invoice.place_of_supply + " is not a GST state code");
  }
  if (invoice.without_payment && invoice.place_of_supply != "96") {
    return bad("only an export (place of supply 96) is made without payment of tax");
  }
  if (invoice.lines.empty()) return bad("an invoice needs a line");
  for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
    const GstInvoiceLine& line = invoice.lines[i];
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (!is_hsn_sac(line.hsn_sac)) {
      return bad(where + "the HSN or SAC code " + line.hsn_sac + " is not 4, 6 or 8 digits");
    }
    if (line.taxable_paisa == 0) return bad(where + "a taxable value of 0");
    if (line.supply == GstSupply::kTaxable &&
        std::find(kGstRatesBps.begin(), kGstRatesBps.end(), line.rate_bps) == kGstRatesBps.end()) {
      return bad(where + gst_rate_text(line.rate_bps) + " is not a GST rate");
    }
    if (line.supply != GstSupply::kTaxable && line.rate_bps != 0) {
      return bad(where + "a nil-rated or exempt supply has no rate");
    }
    if (line.unit.empty()) continue;  // given by its value alone
    if (std::find(kGstUnits.begin(), kGstUnits.end(), line.unit) == kGstUnits.end()) {
      return bad(where + "the unit " + line.unit + " is not a GST unit quantity code");
    }
    if (line.quantity_milli == 0) return bad(where + "an item of no quantity");
    const Result<Paisa> value =
        item_taxable_value(line.quantity_milli, line.unit_price_paisa, line.discount_paisa);
    if (!value) {
      return std::unexpected(
          Error(value.error().kind(), where + std::string(value.error().message())));
    }
    if (*value != line.taxable_paisa) {
      return bad(where + "a taxable value of " + std::to_string(line.taxable_paisa) +
                 " paisa, where the quantity, price and discount give " + std::to_string(*value));
    }
  }
  return {};
}

}  // namespace

Result<Paisa> item_taxable_value(std::uint64_t quantity_milli, Paisa unit_price_paisa,
                                 Paisa discount_paisa) {
  // Whole units and thousandths apart, so that neither product leaves 64 bits unseen.
  const std::uint64_t whole = quantity_milli / 1000;
  const std::uint64_t part = quantity_milli % 1000;
  if ((whole != 0 && unit_price_paisa > kMax / whole) || unit_price_paisa > (kMax - 500) / 1000) {
    return overflow();
  }
  Paisa gross = whole * unit_price_paisa;
  if (!add(gross, (part * unit_price_paisa + 500) / 1000)) return overflow();
  if (discount_paisa >= gross) {
    return bad("a discount of " + std::to_string(discount_paisa) +
               " paisa leaves nothing of the item's " + std::to_string(gross));
  }
  return gross - discount_paisa;
}

std::string gst_rate_text(std::uint32_t rate_bps) {
  std::string text = std::to_string(rate_bps / 100);
  if (rate_bps % 100 != 0) {
    text += '.' + std::to_string(rate_bps % 100 / 10);
    if (rate_bps % 10 != 0) text += std::to_string(rate_bps % 10);
  }
  return text + " %";
}

Result<TaxedInvoice> tax_invoice(GstInvoice invoice) {
  if (Status good = check_invoice(invoice); !good) return std::unexpected(good.error());
  TaxedInvoice taxed;
  taxed.inter_state = invoice.place_of_supply != invoice.supplier_gstin.substr(0, 2);
  for (const GstInvoiceLine& line : invoice.lines) {
    TaxedLine with_tax{line, 0, 0, 0};
    // Zero-rated, an export without payment keeps each line's rate and carries no tax.
    const std::uint32_t rate =
        line.supply == GstSupply::kTaxable && !invoice.without_payment ? line.rate_bps : 0;
    const std::optional<Paisa> half = tax_of(line.taxable_paisa, rate, 20000);
    const std::optional<Paisa> whole = tax_of(line.taxable_paisa, rate, 10000);
    if (!half || !whole) return overflow();
    if (taxed.inter_state) {
      with_tax.igst_paisa = *whole;
    } else {
      with_tax.cgst_paisa = *half;
      with_tax.sgst_paisa = *half;
    }
    if (!add(taxed.taxable_paisa, line.taxable_paisa) ||
        !add(taxed.cgst_paisa, with_tax.cgst_paisa) ||
        !add(taxed.sgst_paisa, with_tax.sgst_paisa) ||
        !add(taxed.igst_paisa, with_tax.igst_paisa)) {
      return overflow();
    }
    taxed.lines.push_back(std::move(with_tax));
  }
  Paisa exact = taxed.taxable_paisa;
  if (!add(exact, taxed.cgst_paisa) || !add(exact, taxed.sgst_paisa) ||
      !add(exact, taxed.igst_paisa) || exact > kMax - 50) {
    return overflow();
  }
  taxed.total_paisa = (exact + 50) / 100 * 100;
  taxed.round_off_paisa = taxed.total_paisa >= exact
                              ? static_cast<BalancePaisa>(taxed.total_paisa - exact)
                              : -static_cast<BalancePaisa>(exact - taxed.total_paisa);
  taxed.invoice = std::move(invoice);
  return taxed;
}

std::optional<Paisa> gst_document_value(const Voucher& voucher) {
  const auto item = std::find_if(voucher.entries.begin(), voucher.entries.end(),
                                 [](const VoucherEntry& entry) { return entry.tax != nullptr; });
  if (item == voucher.entries.end()) return std::nullopt;
  Paisa value = 0;
  for (const VoucherEntry& entry : voucher.entries) {
    if (!entry.tax && entry.is_debit != item->is_debit) value = std::max(value, entry.amount_paisa);
  }
  return value;
}

Result<Voucher> gst_voucher(const TaxedInvoice& taxed, GstDocument document,
                            const GstAccounts& accounts) {
  for (const std::string* account : {&accounts.party, &accounts.goods, &accounts.cgst,
                                     &accounts.sgst, &accounts.igst, &accounts.round_off}) {
    if (account->empty()) return bad("every GST account must be named");
  }
  const GstInvoice& invoice = taxed.invoice;
  // A sale and a purchase note reversing it put the party on the debit side.
  const bool party_debit = document == GstDocument::kSale || document == GstDocument::kDebitNote;
  const bool outward = document == GstDocument::kSale || document == GstDocument::kCreditNote;
  Voucher voucher;
  voucher.voucher_id = invoice.number;
  voucher.timestamp_ms = invoice.date_ms;
  voucher.narration = invoice.narration;
  voucher.voucher_type = document == GstDocument::kSale         ? VoucherType::Sales
                         : document == GstDocument::kPurchase   ? VoucherType::Purchase
                         : document == GstDocument::kCreditNote ? VoucherType::CreditNote
                                                                : VoucherType::DebitNote;
  const std::optional<std::string> party_gstin =
      outward ? invoice.recipient_gstin : std::optional(invoice.supplier_gstin);
  voucher.entries.push_back(
      VoucherEntry{accounts.party, std::nullopt, taxed.total_paisa, party_debit, nullptr});
  for (const TaxedLine& line : taxed.lines) {
    LineTax tax{line.line.hsn_sac,        line.line.supply,        line.line.rate_bps,
                line.line.quantity_milli, line.cgst_paisa,         line.sgst_paisa,
                line.igst_paisa,          invoice.place_of_supply, party_gstin};
    if (!line.line.unit.empty()) {
      tax.item = GstItem{line.line.unit, line.line.unit_price_paisa, line.line.discount_paisa};
    }
    tax.amends = invoice.amends;
    const std::optional<std::string> narration =
        line.line.description.empty() ? std::nullopt : std::optional(line.line.description);
    voucher.entries.push_back(VoucherEntry{accounts.goods, narration, line.line.taxable_paisa,
                                           !party_debit,
                                           std::make_shared<const LineTax>(std::move(tax))});
  }
  const std::pair<const std::string*, Paisa> heads[] = {{&accounts.cgst, taxed.cgst_paisa},
                                                        {&accounts.sgst, taxed.sgst_paisa},
                                                        {&accounts.igst, taxed.igst_paisa}};
  for (const auto& [account, amount] : heads) {
    if (amount != 0) {
      voucher.entries.push_back(
          VoucherEntry{*account, std::nullopt, amount, !party_debit, nullptr});
    }
  }
  // Rounded up, the party's side carries more: the round-off stands with the lines; rounded
  // down, against them.
  if (taxed.round_off_paisa != 0) {
    const bool up = taxed.round_off_paisa > 0;
    const auto amount = static_cast<Paisa>(up ? taxed.round_off_paisa : -taxed.round_off_paisa);
    voucher.entries.push_back(VoucherEntry{accounts.round_off, std::nullopt, amount,
                                           up ? !party_debit : party_debit, nullptr});
  }
  // A single HSN and rate, as the node's own invoices carry them, is noted on the voucher too.
  const auto same = [&](auto field) {
    return std::all_of(taxed.lines.begin(), taxed.lines.end(), [&](const TaxedLine& line) {
      return field(line) == field(taxed.lines.front());
    });
  };
  if (same([](const TaxedLine& l) { return l.line.hsn_sac; })) {
    voucher.hsn_sac = taxed.lines.front().line.hsn_sac;
  }
  if (same([](const TaxedLine& l) { return l.line.rate_bps; })) {
    voucher.gst_rate_bps = taxed.lines.front().line.rate_bps;
  }
  return voucher;
}

}  // namespace halvercott
