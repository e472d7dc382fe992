/*
 * Keeps a shop's GST settings and turns entered invoices and notes into taxed, posted vouchers. An
 * entered document is read, resolved against the settings and its party's account, taxed, made
 * into a voucher, and checked for a number used before; posting then hands the accepted ones to
 * the ledger together, while a preview stops at the figures. The e-invoice and GSTR-1 writers go
 * the other way, from posted vouchers to JSON. The settings are read afresh from the store on each
 * call, so a change to them applies from the next one.
 */
#include "gst_entry.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "book_entry.hpp"
#include "book_text.hpp"
#include "gst_report.hpp"
#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/gst/gstr1.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "invoice_input.hpp"

namespace halvercott::tools {

namespace {

// The GSTINs and place of supply of `entered`, from the books' settings and its party's
// account, and its voucher; or why it cannot be posted.
struct Resolved {
  // Kept beside its voucher because figures() prints the tax split from it.
  TaxedInvoice taxed;
  Voucher voucher;
};

// Takes the books as a Result so that settings which cannot make books become the refusal of each
// document, reported with its line, and not a separate failure. `entered` is taken by value
// because its invoice is filled in here and then moved into tax_invoice.
Result<Resolved> resolve(const Ledger& ledger, const Result<GstBooks>& books,
                         EnteredInvoice entered) {
  const auto bad = [](std::string why) {
    return fail(ErrorKind::kInvalidArgument, std::move(why));
  };
  if (!books) return std::unexpected(books.error());
  const std::optional<LedgerAccount> party = ledger.account(entered.party);
  if (!party) return bad("the party " + entered.party + " is not an account of the books");
  // Outward documents have the shop as supplier. A credit note goes with sales and a debit note
  // with purchases, so the shop is the recipient on a debit note.
  const bool outward =
      entered.document == GstDocument::kSale || entered.document == GstDocument::kCreditNote;
  const bool note =
      entered.document == GstDocument::kCreditNote || entered.document == GstDocument::kDebitNote;
  if (note && !entered.invoice.amends) {
    return bad("a note names the invoice it amends: its number and date");
  }
  if (!note && entered.invoice.amends) return bad("only a note amends an invoice");
  // The party's GSTIN as given ("" for a consumer), or its account's.
  std::optional<std::string> gstin;
  // Three cases: no GSTIN given falls back to the account's; an empty one leaves `gstin` unset
  // even when the account has one, which makes the sale one to a consumer; any other text is used
  // as given.
  if (!entered.gstin) {
    gstin = party->gstin;
  } else if (!entered.gstin->empty()) {
    gstin.emplace(*entered.gstin);
  }
  GstInvoice& invoice = entered.invoice;
  const std::string& seller = books->seller.gstin;
  if (outward) {
    invoice.supplier_gstin = seller;
    invoice.recipient_gstin = gstin;
  } else {
    if (!gstin) return bad("a purchase or a debit note needs its supplier's GSTIN");
    invoice.supplier_gstin = *gstin;
    invoice.recipient_gstin = seller;
  }
  // A place that was given wins. Otherwise an inward document takes the shop's own state, and an
  // outward one the first two characters of the customer's GSTIN, its state code: 27 for a GSTIN
  // that begins with 27. A consumer has none to read it from, hence the refusal.
  if (entered.place_of_supply) {
    invoice.place_of_supply = *entered.place_of_supply;
  } else if (!outward) {
    invoice.place_of_supply = books->seller.state();
  } else if (gstin) {
    invoice.place_of_supply = gstin->substr(0, 2);
  } else {
    return bad("a supply to a consumer needs its place_of_supply");
  }
  Result<TaxedInvoice> taxed = tax_invoice(std::move(invoice));
  if (!taxed) return std::unexpected(std::move(taxed.error()));
  // Reads `taxed` before it is moved into the result below; only `entered.invoice` was moved from,
  // so the document and party are still good.
  Result<Voucher> voucher =
      gst_voucher(*taxed, entered.document, books->accounts(entered.document, entered.party));
  if (!voucher) return std::unexpected(std::move(voucher.error()));
  return Resolved{std::move(*taxed), std::move(*voucher)};
}

// The numbers of the shop's own documents (its sales and credit notes, cancelled ones too) used
// in each financial year: the law has a number used once a year in each series.
class NumbersUsed {
 public:
  explicit NumbersUsed(const Ledger& ledger) : ledger_(ledger) {}

  // Why `voucher`'s number cannot be used, the line of the input it came from being `line`; or
  // nothing, noting it used.
  std::optional<std::string> take(const Voucher& voucher, std::size_t line) {
    const bool sale = voucher.voucher_type == VoucherType::Sales;
    // Purchases and debit notes pass unchecked and are not noted.
    if (!sale && voucher.voucher_type != VoucherType::CreditNote) return std::nullopt;
    const BookDay start = financial_year_start(day_of(voucher.timestamp_ms));
    std::map<Number, std::string>& used = year(start);
    // The type is part of the key, so a sale and a credit note may both be numbered 7 in one year.
    const Number number{voucher.voucher_type, voucher.voucher_id};
    // A number of 10 May 2024 falls in the year that starts in 2024, which the message writes as
    // 2024-25. The text found says where the number was first used: a leaf of the ledger or a line
    // of this input.
    if (const auto found = used.find(number); found != used.end()) {
      return std::string(sale ? "the invoice number " : "the credit note number ") +
             voucher.voucher_id + " is used already in the financial year " +
             std::to_string(start.year) + "-" + std::to_string((start.year + 1) % 100) + " (" +
             found->second + ")";
    }
    // Noted at once, before anything is posted, so that a later line of the same input cannot take
    // the number again.
    used.emplace(number, "line " + std::to_string(line) + " of this input");
    return std::nullopt;
  }

 private:
  using Number = std::pair<VoucherType, std::string>;

  // Reads the ledger once for each financial year, when the first voucher of that year is checked;
  // later calls get the same map, with the numbers take() has added. Vouchers posted by others
  // after that read are not seen.
  std::map<Number, std::string>& year(BookDay start) {
    const auto [at, fresh] = years_.try_emplace(start.year);
    if (fresh) {
      // The last millisecond of 31 March: the day book is asked for the year up to just before the
      // next 1 April.
      const std::int64_t end = first_ms(BookDay{start.year + 1, 4, 1}) - 1;
      for (const FiledVoucher& filed : ledger_.day_book(first_ms(start), end)) {
        at->second.emplace(Number{filed.voucher.voucher_type, filed.voucher.voucher_id},
                           "leaf " + std::to_string(filed.leaf.index));
      }
    }
    return at->second;
  }

  // Held by reference: the ledger must outlive this object.
  const Ledger& ledger_;
  std::map<std::int32_t, std::map<Number, std::string>> years_;  // by the year's first year
};

// Both the preview and the posting print through this, so the two show the same figures for the
// same document. The round-off is printed with its sign because it can go either way.
std::string figures(const TaxedInvoice& t) {
  return "taxable value " + rupees(t.taxable_paisa) + ", CGST " + rupees(t.cgst_paisa) + ", SGST " +
         rupees(t.sgst_paisa) + ", IGST " + rupees(t.igst_paisa) + ", round-off " +
         signed_rupees(t.round_off_paisa) + ", value " + rupees(t.total_paisa);
}

}  // namespace

int print_settings(std::ostream& out, const BookStore& store) {
  const std::vector<BookSetting> settings = store.settings();
  const auto find = [&](std::string_view name) {
    return std::ranges::find(settings, name, &BookSetting::name);
  };
  // Goes by the table of known settings and not by what is stored, so that a setting still missing
  // is listed with what it should hold.
  for (const GstSettingName& setting : kGstSettings) {
    out << left(std::string(setting.name), 16) << "  ";
    if (const auto found = find(setting.name); found != settings.end()) {
      out << found->value << "  (" << found->user << ", leaf " << found->leaf << ")\n";
    } else {
      out << "not set: " << setting.holds << "\n";
    }
  }
  for (const BookSetting& setting : settings) {
    // Already printed above; what remains are the others, such as those of a party.
    if (gst_setting(setting.name) != nullptr) continue;
    out << left(setting.name, 16) << "  " << setting.value << "  (" << setting.user << ", leaf "
        << setting.leaf << ")\n";
  }
  return 0;
}

// The name is judged first, then the party, then the value, and the store is changed only when all
// have passed. An unknown name is a usage error, status 2 on standard error; a refusal is status
// 1, told on `out`.
int set_setting(std::ostream& out, BookStore& store, const std::string& name,
                const std::optional<std::string>& value, const std::string& user) {
  const GstSettingName* setting = gst_setting(name);
  const std::optional<std::string_view> party = party_of_setting(name);
  if (setting == nullptr && !party) {
    std::cerr << "halvercott-books: " << name << " is not a setting; `settings` lists them\n";
    return 2;
  }
  // Checked before `value` is looked at, so clearing a party's setting needs the account too.
  if (party && !store.ledger().account(*party)) {
    out << "refused: " << name << ": " << *party << " is not an account of the books\n";
    return 1;
  }
  // Clearing has no value to check and goes straight to the change.
  if (value) {
    if (Status good = check_gst_setting(name, *value); !good) {
      out << "refused: " << good.error().message() << "\n";
      return 1;
    }
    if (setting != nullptr && setting->account) {
      const std::optional<LedgerAccount> account = store.ledger().account(*value);
      if (!account) {
        out << "refused: " << name << ": " << *value << " is not an account of the books\n";
        return 1;
      }
      // A tax setting is known by its name containing cgst, sgst or igst. Other account settings
      // may name an account of any group.
      const bool tax = name.find("cgst") != std::string::npos ||
                       name.find("sgst") != std::string::npos ||
                       name.find("igst") != std::string::npos;
      if (tax && account->group != AccountGroup::DutiesAndTaxes) {
        out << "refused: " << name << ": " << *value << " is not of duties_and_taxes\n";
        return 1;
      }
    }
  }
  if (Status changed = store.change_setting(name, value, user); !changed) {
    out << "refused: " << changed.error().message() << "\n";
    return 1;
  }
  out << name << (value ? " is " + *value : std::string(" is cleared")) << "\n";
  return 0;
}

// Runs the same steps as post_invoices on one document, short of posting it. Only the first
// document read is looked at, and the first fault found is the answer.
Result<std::string> invoice_preview(BookStore& store, std::string_view line) {
  std::istringstream in{std::string(line)};
  Result<EnteredUnits<EnteredInvoice>> read = read_invoices(in, false);
  if (!read) return std::unexpected(read.error());
  if (!read->faults.empty()) return fail(ErrorKind::kInvalidArgument, read->faults.front().reason);
  if (read->units.empty()) return fail(ErrorKind::kInvalidArgument, "no document");
  Ledger& ledger = store.ledger();
  const Result<GstBooks> books =
      gst_books([&store](std::string_view name) { return store.setting(name); });
  Result<Resolved> resolved = resolve(ledger, books, std::move(read->units.front().second));
  if (!resolved) return std::unexpected(resolved.error());
  NumbersUsed numbers(ledger);
  // A fresh NumbersUsed holds only what the ledger has. The retry key is not consulted here, so a
  // document already posted is answered with its number being used.
  if (std::optional<std::string> used = numbers.take(resolved->voucher, 1)) {
    return fail(ErrorKind::kAlreadyExists, std::move(*used));
  }
  return figures(resolved->taxed);
}

// One bad document does not stop the others: its reason joins `faults` and the loop goes on.
// Posting starts only after the whole input has been read and resolved. Status 2 is returned here
// for input that cannot be read; otherwise report_posting gives the status.
int post_invoices(std::ostream& out, BookStore& store, std::istream& in, bool as_csv) {
  Result<EnteredUnits<EnteredInvoice>> read = read_invoices(in, as_csv);
  if (!read) {
    std::cerr << "halvercott-books: " << read.error().message() << "\n";
    return 2;
  }
  Ledger& ledger = store.ledger();
  const Result<GstBooks> books =
      gst_books([&store](std::string_view name) { return store.setting(name); });
  std::vector<InputFault> faults = std::move(read->faults);
  std::vector<EnteredVoucher> vouchers;
  std::vector<TaxedInvoice> taxed;
  NumbersUsed numbers(ledger);
  std::set<std::string> keys;  // of this input: a key brought again is posted once, by its key
  for (auto& [line, entered] : read->units) {
    // Copied out first, since resolve() takes the document by move.
    std::string key = entered.retry_key;
    Result<Resolved> resolved = resolve(ledger, books, std::move(entered));
    if (!resolved) {
      faults.push_back({line, std::string(resolved.error().message())});
      continue;
    }
    // A document whose key stands in the ledger or came earlier in this input is a repeat, and its
    // number was used by the first one. Checking the number would refuse a harmless retry, so the
    // check is skipped and the key decides.
    const bool by_key =
        !key.empty() && (keys.contains(key) || ledger.retry_key_stands(key).has_value());
    if (!by_key) {
      if (std::optional<std::string> used = numbers.take(resolved->voucher, line)) {
        faults.push_back({line, std::move(*used)});
        continue;
      }
    }
    // Reached only by accepted documents: the key of a refused one is not noted, so a later line
    // with that key still has its number checked. It must come before the key is moved away below.
    if (!key.empty()) keys.insert(key);
    vouchers.push_back({line, std::move(resolved->voucher), std::move(key)});
    // Pushed in step with `vouchers`, because the callback below finds the figures of voucher i at
    // taxed[i].
    taxed.push_back(std::move(resolved->taxed));
  }
  PostCounts counts;
  const Status done =
      post_units(ledger, vouchers, faults, counts, [&](std::size_t i, bool already) {
        out << taxed[i].invoice.number << ": "
            << (already ? std::string("already posted") : figures(taxed[i])) << "\n";
      });
  return report_posting(out, "invoices", done, counts, faults);
}

EInvoiceBuyer buyer_of(BookStore& store, const FiledVoucher& filed, const GstBooks& books) {
  // The buyer: the party's account, the line that is neither an item nor a tax or round-off.
  EInvoiceBuyer buyer;
  // Item lines carry tax detail and the others are known by the accounts the settings name, which
  // leaves the party's line. Should several lines be left, the last one wins.
  for (const VoucherEntry& entry : filed.voucher.entries) {
    const bool tax_account =
        entry.ledger_id == books.output_cgst || entry.ledger_id == books.output_sgst ||
        entry.ledger_id == books.output_igst || entry.ledger_id == books.round_off;
    if (!entry.tax && !tax_account) buyer.account = entry.ledger_id;
  }
  // For an account named Asha, the place is read from the setting party.Asha.place; one that is
  // not set gives an empty text.
  const auto party = [&](std::string_view field) {
    return store.setting("party." + buyer.account + "." + std::string(field)).value_or("");
  };
  const std::optional<LedgerAccount> account = store.ledger().account(buyer.account);
  buyer.legal_name = party("legal_name");
  // Without a legal name in the settings, the account's own name stands in.
  if (buyer.legal_name.empty() && account) buyer.legal_name = account->name;
  buyer.address = party("address");
  buyer.place = party("place");
  buyer.pin = party("pin");
  return buyer;
}

// Nothing reaches `out` until the JSON is complete, so a failure leaves it empty and puts its
// reason on standard error.
int write_e_invoice(std::ostream& out, BookStore& store, std::uint64_t leaf) {
  const std::optional<FiledVoucher> filed = store.ledger().voucher_at(leaf);
  if (!filed) {
    std::cerr << "halvercott-books: no voucher was posted at leaf " << leaf << "\n";
    return 1;
  }
  const Result<GstBooks> books =
      gst_books([&store](std::string_view name) { return store.setting(name); });
  if (!books) {
    std::cerr << "halvercott-books: " << books.error().message() << "\n";
    return 1;
  }
  const EInvoiceBuyer buyer = buyer_of(store, *filed, *books);
  const Result<std::string> json = e_invoice_json(*filed, books->seller, buyer);
  if (!json) {
    std::cerr << "halvercott-books: " << json.error().message() << "\n";
    return 1;
  }
  out << *json << "\n";
  return 0;
}

// The return is written first and the warning after it; vouchers left out do not change the
// status, which stays 0.
int write_gstr1(std::ostream& out, BookStore& store, int year, int month) {
  const std::optional<std::string> gstin = store.setting("gst.gstin");
  if (!gstin) {
    std::cerr << "halvercott-books: gst.gstin is not set (the shop's own GSTIN)\n";
    return 1;
  }
  const Result<std::string> json = gstr1_json(store.ledger(), *gstin, year, month);
  if (!json) {
    std::cerr << "halvercott-books: " << json.error().message() << "\n";
    return 1;
  }
  out << *json << "\n";
  // A sale whose tax was posted by hand is in no table: say so.
  const BookDay first{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), 1};
  if (const Result<GstSummary> summary =
          gst_summary(store.ledger(), first_ms(first), last_ms_of_month(first))) {
    // No CSV row is asked for, so the warning goes to standard error alone and `out` holds nothing
    // but the JSON.
    name_left_out(out, std::cerr, summary->without_detail, std::nullopt);
  }
  return 0;
}

int run_settings(BookArgs& args) { return print_settings(std::cout, args.store); }

int run_set(BookArgs& args) {
  // A name with no second word means clearing the setting. The name and the user must have been
  // supplied by now, as neither is checked here.
  const std::optional<std::string> value =
      args.words.size() > 1 ? std::optional<std::string>(args.words[1]) : std::nullopt;
  return set_setting(std::cout, args.store, args.words[0], value, *args.user);
}

int run_invoice(BookArgs& args) {
  return post_invoices(std::cout, args.store, std::cin, args.as_csv);
}

int run_gstr1(BookArgs& args) {
  // The period must be set: it is read without a check, as is the leaf in run_e_invoice.
  return write_gstr1(std::cout, args.store, args.period->first, args.period->second);
}

int run_e_invoice(BookArgs& args) { return write_e_invoice(std::cout, args.store, *args.leaf); }

}  // namespace halvercott::tools
