/*
 * Turns entered sales, purchases and notes into taxed vouchers, and posts, previews or alters
 * them. An entry first goes through resolve_document, which settles the GSTINs and the place of
 * supply and has tax and voucher worked out. NumbersUsed then checks its number within the
 * financial year, and amends_a_sale the invoice of a credit note. Posting does this for a run of
 * entries in input order, since later ones are checked against earlier ones, and hands vouchers
 * and faults together to post_entered. Preview and alteration run the same checks on a single
 * entry.
 */
#include "halvercott/entry/gst_documents.hpp"

#include <map>
#include <set>
#include <utility>

#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

namespace {

// The numbers of the shop's own documents (its sales and credit notes, cancelled ones too) used
// in each financial year: the law has a number used once a year in each series. A few documents
// look their numbers up in the books one by one; more read each year's numbers once.
class NumbersUsed {
 public:
  // `own_leaf`: a voucher being altered, whose own number stays its own (0: none).
  explicit NumbersUsed(const Ledger& ledger, std::uint64_t own_leaf = 0)
      : ledger_(ledger), own_leaf_(own_leaf) {}

  // Why `voucher`'s number cannot be used, the line of the input it came from being `line`; or
  // nothing, noting it used.
  std::optional<std::string> take(const Voucher& voucher, std::size_t line) {
    // The type is part of the key, so invoice 5 and credit note 5 can stand in the same year.
    // Other voucher types return at once and are not noted.
    const bool sale = voucher.voucher_type == VoucherType::Sales;
    if (!sale && voucher.voucher_type != VoucherType::CreditNote) return std::nullopt;
    const BookDay start = financial_year_start(day_of(voucher.timestamp_ms));
    const Number number{voucher.voucher_type, voucher.voucher_id};
    std::map<Number, std::string>& taken = taken_[start.year];
    std::optional<std::string> where;
    // This input is asked before the books, since its vouchers are not posted yet and the ledger
    // cannot show them.
    if (const auto found = taken.find(number); found != taken.end()) where = found->second;
    if (!where) where = in_books(number, start);
    if (where) {
      return std::string(sale ? "the invoice number " : "the credit note number ") +
             voucher.voucher_id + " is used already in the financial year " +
             std::to_string(start.year) + "-" + std::to_string((start.year + 1) % 100) + " (" +
             *where + ")";
    }
    // Reached when the number is free, so a refused voucher does not replace the line that used
    // the number first.
    taken.emplace(number, "line " + std::to_string(line) + " of this input");
    return std::nullopt;
  }

 private:
  using Number = std::pair<VoucherType, std::string>;
  // Counted over the years together: the 17th lookup, whatever its year, is the first to read a
  // whole year.
  static constexpr std::size_t kLookups = 16;  // then a year is read whole

  // The leaf of the books' voucher of `number` in the year from `start`, as "leaf N".
  std::optional<std::string> in_books(const Number& number, BookDay start) {
    // Cancelled vouchers are not filtered out, so their numbers stay used. A lookup by id can
    // bring other types and years, hence both tests.
    const auto in_year = [&](const FiledVoucher& filed) {
      return filed.leaf.index != own_leaf_ && filed.voucher.voucher_type == number.first &&
             financial_year_start(day_of(filed.voucher.timestamp_ms)) == start;
    };
    // The order of the two tests matters: a year already in years_ is answered from there without
    // raising the count.
    if (!years_.contains(start.year) && ++lookups_ <= kLookups) {
      for (const FiledVoucher& filed : ledger_.vouchers_with_id(number.second)) {
        if (in_year(filed)) return "leaf " + std::to_string(filed.leaf.index);
      }
      return std::nullopt;
    }
    // The empty map added here marks the year as read, so the day book is not read again even for
    // a year without vouchers.
    const auto [at, fresh] = years_.try_emplace(start.year);
    if (fresh) {
      const std::int64_t end = first_ms(BookDay{start.year + 1, 4, 1}) - 1;
      for (const FiledVoucher& filed : ledger_.day_book(first_ms(start), end)) {
        if (filed.leaf.index == own_leaf_) continue;
        // emplace keeps the first entry of a repeated key, so the message names the first such
        // leaf the day book gave.
        at->second.emplace(Number{filed.voucher.voucher_type, filed.voucher.voucher_id},
                           "leaf " + std::to_string(filed.leaf.index));
      }
    }
    if (const auto found = at->second.find(number); found != at->second.end()) {
      return found->second;
    }
    return std::nullopt;
  }

  // Held by reference, so the ledger must outlive this object.
  const Ledger& ledger_;
  const std::uint64_t own_leaf_;
  std::size_t lookups_ = 0;
  std::map<std::int32_t, std::map<Number, std::string>> taken_;  // by this input, by year
  // Not refreshed once read: vouchers posted after that are not seen, so an object should serve
  // one run of checks.
  std::map<std::int32_t, std::map<Number, std::string>> years_;  // the books', by year
};

// An error is not handled by the callers; they pass it into resolve_document, which returns it.
Result<GstBooks> books_of(const SettingReader& settings) { return gst_books(settings); }

// Whether the invoice a credit note `voucher` reduces is one of the shop's own, standing, as it
// was dated: in the books, or among `earlier` (the sales of the same input before it).
Status amends_a_sale(const Ledger& ledger, const Voucher& voucher,
                     const std::vector<Voucher>& earlier) {
  if (voucher.voucher_type != VoucherType::CreditNote) return {};
  std::optional<GstReference> amends;
  // The last entry that carries a reference decides.
  for (const VoucherEntry& entry : voucher.entries) {
    if (entry.tax && entry.tax->amends) amends = entry.tax->amends;
  }
  if (!amends) return {};
  const BookDay day = day_of(amends->date_ms);
  std::optional<BookDay> dated_otherwise;
  // Besides answering, this notes the date of a sale with the right number but another day, which
  // later chooses the error text. Days are compared, so the time of day plays no part.
  const auto looked = [&](const Voucher& sale) {
    if (sale.voucher_type != VoucherType::Sales || sale.voucher_id != amends->number) return false;
    if (day_of(sale.timestamp_ms) == day) return true;
    dated_otherwise = day_of(sale.timestamp_ms);
    return false;
  };
  for (const Voucher& sale : earlier) {
    if (looked(sale)) return {};
  }
  // A cancelled sale is passed over before `looked` sees it, so it neither satisfies the note nor
  // supplies a date for the error.
  for (const FiledVoucher& filed : ledger.vouchers_with_id(amends->number)) {
    if (!filed.cancelled && looked(filed.voucher)) return {};
  }
  if (dated_otherwise) {
    return fail(ErrorKind::kInvalidArgument,
                "the invoice " + amends->number + " that the note amends is dated " +
                    day_text(*dated_otherwise) + ", not " + day_text(day));
  }
  return fail(ErrorKind::kInvalidArgument,
              "the invoice " + amends->number + " that the note amends is no sale in the books");
}

}  // namespace

// Completes an entry from the party's account and the shop's GST settings. It posts nothing and
// leaves the number and the amended invoice for its callers to check. `books` comes as a Result so
// that the settings can be read once for many entries.
Result<ResolvedDocument> resolve_document(const Ledger& ledger, const Result<GstBooks>& books,
                                          EnteredInvoice entered) {
  const auto bad = [](std::string why) {
    return fail(ErrorKind::kInvalidArgument, std::move(why));
  };
  if (!books) return std::unexpected(books.error());
  const std::optional<LedgerAccount> party = ledger.account(entered.party);
  if (!party) return bad("the party " + entered.party + " is not an account of the books");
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
  // Three cases: with no GSTIN entered the account's is taken, an empty one makes the party a
  // consumer even if the account has a GSTIN, and other text is the GSTIN itself.
  if (!entered.gstin) {
    gstin = party->gstin;
  } else if (!entered.gstin->empty()) {
    gstin.emplace(gstin_as_typed(*entered.gstin));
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
  // A place that was entered wins. Otherwise an inward supply belongs to the shop's state and an
  // outward one to the recipient's, whose code is the first two characters of the GSTIN.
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
  Result<Voucher> voucher =
      gst_voucher(*taxed, entered.document, books->accounts(entered.document, entered.party));
  if (!voucher) return std::unexpected(std::move(voucher.error()));
  return ResolvedDocument{std::move(*taxed), std::move(*voucher)};
}

// Offers the shop's own state for an outward entry to a consumer that names no place, the case
// resolve_document refuses. It gives nothing if the shop's GSTIN setting is absent or too short.
std::optional<std::string> counter_place_of_supply(const Ledger& ledger,
                                                   const SettingReader& settings,
                                                   const EnteredInvoice& entered) {
  const bool outward =
      entered.document == GstDocument::kSale || entered.document == GstDocument::kCreditNote;
  if (!outward || entered.place_of_supply) return std::nullopt;
  const std::optional<LedgerAccount> party = ledger.account(entered.party);
  const bool consumer = entered.gstin ? entered.gstin->empty() : party && !party->gstin;
  const std::optional<std::string> shop = settings("gst.gstin");
  if (!consumer || !shop || shop->size() < 2) return std::nullopt;
  return shop->substr(0, 2);
}

// Collects faults instead of stopping at the first, and passes them on with those the caller
// brought.
PostingReport post_documents(Ledger& ledger, const SettingReader& settings,
                             std::vector<std::pair<std::size_t, EnteredInvoice>> units,
                             std::vector<InputFault> faults,
                             const std::function<void(const TaxedInvoice&, bool)>& posted_one) {
  const Result<GstBooks> books = books_of(settings);
  std::vector<EnteredVoucher> vouchers;
  std::vector<TaxedInvoice> taxed;
  NumbersUsed numbers(ledger);
  std::vector<Voucher> earlier;  // of these units, for the notes after them
  std::set<std::string> keys;    // of these units: a key brought again is posted once, by its key
  for (auto& [line, entered] : units) {
    // Copied before `entered` is moved away on the next line.
    std::string key = entered.retry_key;
    Result<ResolvedDocument> resolved = resolve_document(ledger, books, std::move(entered));
    if (!resolved) {
      faults.push_back({line, std::string(resolved.error().message())});
      continue;
    }
    // A repeated key belongs to a document whose number is already used by its own first posting,
    // so the checks below would refuse it. It skips them and still goes to post_entered with its
    // key.
    const bool by_key =
        !key.empty() && (keys.contains(key) || ledger.retry_key_stands(key).has_value());
    if (!by_key) {
      if (std::optional<std::string> used = numbers.take(resolved->voucher, line)) {
        faults.push_back({line, std::move(*used)});
        continue;
      }
      // A note can amend a sale of the same input only if that sale comes before it.
      if (Status amends = amends_a_sale(ledger, resolved->voucher, earlier); !amends) {
        faults.push_back({line, std::string(amends.error().message())});
        continue;
      }
    }
    earlier.push_back(resolved->voucher);
    if (!key.empty()) keys.insert(key);
    // `vouchers` and `taxed` grow together, so the index given to the callback below names the
    // same document in both.
    vouchers.push_back({line, std::move(resolved->voucher), std::move(key)});
    taxed.push_back(std::move(resolved->taxed));
  }
  return post_entered(ledger, vouchers, std::move(faults), [&](std::size_t i, bool already) {
    if (posted_one) posted_one(taxed[i], already);
  });
}

// Checks one entry as a posting would and returns its tax, leaving the ledger unchanged.
// `altering` is the leaf whose number may be kept, 0 for a new document.
Result<TaxedInvoice> preview_document(const Ledger& ledger, const SettingReader& settings,
                                      EnteredInvoice entered, std::uint64_t altering) {
  Result<ResolvedDocument> resolved =
      resolve_document(ledger, books_of(settings), std::move(entered));
  if (!resolved) return std::unexpected(resolved.error());
  NumbersUsed numbers(ledger, altering);
  if (std::optional<std::string> used = numbers.take(resolved->voucher, 1)) {
    return fail(ErrorKind::kAlreadyExists, std::move(*used));
  }
  // No earlier sales are passed, so the amended invoice has to be in the books.
  if (Status amends = amends_a_sale(ledger, resolved->voucher, {}); !amends) {
    return std::unexpected(std::move(amends.error()));
  }
  return std::move(resolved->taxed);
}

// Makes the checks of preview_document, with `leaf` left out of the number check so that the
// document may keep its number, then replaces the voucher through the ledger.
Result<std::string> alter_document(Ledger& ledger, const SettingReader& settings,
                                   std::uint64_t leaf, EnteredInvoice entered,
                                   const std::string& user) {
  std::string key = entered.retry_key;
  Result<ResolvedDocument> resolved =
      resolve_document(ledger, books_of(settings), std::move(entered));
  if (!resolved) return std::unexpected(resolved.error());
  NumbersUsed numbers(ledger, leaf);
  if (std::optional<std::string> used = numbers.take(resolved->voucher, 1)) {
    return fail(ErrorKind::kAlreadyExists, std::move(*used));
  }
  if (Status amends = amends_a_sale(ledger, resolved->voucher, {}); !amends) {
    return std::unexpected(std::move(amends.error()));
  }
  return ledger.alter_voucher(leaf, std::move(resolved->voucher), user, key);
}

}  // namespace halvercott
