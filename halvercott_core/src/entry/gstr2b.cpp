/*
 * Reads a GSTR-2B statement from JSON, keeps it in the settings under its month, and reconciles it
 * with the books' purchases and debit notes. What is kept is the raw JSON, so reconcile_gstr2b and
 * pair_gstr2b look it up and parse it again. Reconciling pairs documents first by the pairs
 * pair_gstr2b stored, then by supplier, kind and normalised number, and reports what is left on
 * both sides. Amounts are signed paisa, negative for the books' debit notes and the supplier's
 * credit notes, so the two sides can be compared and summed directly.
 */
#include "halvercott/entry/gstr2b.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/rupees.hpp"

namespace halvercott {

namespace {

using Json = nlohmann::json;

std::unexpected<Error> malformed(std::string why) {
  return fail(ErrorKind::kMalformed, std::move(why));
}

// A plain ASCII test, free of the locale and of the undefined behaviour std::isdigit has for
// negative char values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An amount of the file, a number of rupees with at most two decimals, in paisa. The portal
// writes them as JSON numbers; below 10^13 rupees a double holds each such exactly enough for
// its paisa to be the nearest whole.
std::optional<BalancePaisa> paisa_of(const Json& value) {
  // Whole rupees stay integers and do not pass through a double. The bound keeps the product by
  // 100 well inside 64 bits.
  if (value.is_number_integer()) {
    const auto rupees = value.get<std::int64_t>();
    if (rupees > 99'999'999'999'999 || rupees < -99'999'999'999'999) return std::nullopt;
    return rupees * 100;
  }
  if (!value.is_number_float()) return std::nullopt;
  const double paisa = value.get<double>() * 100.0;
  // Written as a negated less-than so that NaN is refused too.
  if (!(std::fabs(paisa) < 1e15)) return std::nullopt;
  // 1234.56 times 100 may miss 123456 by a tiny binary error, which rounding removes. 12.345 gives
  // about 1234.5, half a paisa from a whole, and is refused below.
  const double whole = std::nearbyint(paisa);
  if (std::fabs(paisa - whole) > 1e-4) return std::nullopt;  // more than two decimals
  return static_cast<BalancePaisa>(whole);
}

// An absent field and one that is not a string both give empty text, so callers need a single test
// for the two.
std::string text_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// One document of b2b's inv or cdnr's nt, with its supplier's GSTIN and name.
Result<Gstr2bDocument> document_of(const Json& d, const std::string& where, bool note,
                                   const std::string& ctin, const std::string& name) {
  if (!d.is_object()) return malformed(where + ": not an object");
  Gstr2bDocument doc;
  doc.supplier_gstin = ctin;
  doc.supplier_name = name;
  doc.number = text_of(d, note ? "ntnum" : "inum");
  if (doc.number.empty())
    return malformed(where + ": " + (note ? "ntnum" : "inum") + " is missing");
  const std::string dt = text_of(d, "dt");
  // The length is tested first: a text of another length leaves `day` empty, and the next line
  // then stops before it reads dt[2].
  const std::optional<BookDay> day = dt.size() == 10 ? read_day(dt) : std::nullopt;
  if (!day || dt[2] != '-') return malformed(where + ": dt is not DD-MM-YYYY");
  doc.date_ms = first_ms(*day);
  // The kind is settled before the items are read, since their sign depends on it: IGST of 180
  // rupees on a credit note adds -18000 paisa. value_paisa keeps the sign it was read with.
  if (note) {
    const std::string typ = text_of(d, "typ");
    if (typ != "C" && typ != "D") return malformed(where + ": typ is not C or D");
    doc.credit_note = typ == "C";
    doc.debit_note = typ == "D";
  }
  // `contains` guards the subscript, because operator[] on a const Json must not be given an
  // absent key.
  const std::optional<BalancePaisa> value = d.contains("val") ? paisa_of(d["val"]) : std::nullopt;
  if (!value) return malformed(where + ": val is not rupees with at most two decimals");
  doc.value_paisa = *value;
  doc.place_of_supply = text_of(d, "pos");
  doc.reverse_charge = text_of(d, "rev") == "Y";
  const std::string itcavl = text_of(d, "itcavl");
  // An explicit N withholds the credit; an absent itcavl counts as available.
  doc.credit_available = itcavl != "N";
  doc.reason = text_of(d, "rsn");
  const auto items = d.find("items");
  if (items == d.end() || !items->is_array()) return malformed(where + ": items is missing");
  for (std::size_t i = 0; i < items->size(); ++i) {
    const Json& item = (*items)[i];
    const std::string at = where + ".items[" + std::to_string(i) + "]";
    // `fields` and `keys` run in step, so a change to one needs the same change in the other and
    // in the loop's bound.
    BalancePaisa* fields[] = {&doc.amounts.taxable_paisa, &doc.amounts.igst_paisa,
                              &doc.amounts.cgst_paisa, &doc.amounts.sgst_paisa};
    const char* keys[] = {"txval", "igst", "cgst", "sgst"};
    for (std::size_t k = 0; k < 4; ++k) {
      // txval (k = 0) must be present, while an absent tax counts as zero. A tax that is present
      // but unreadable is still an error, and an item that is not an object fails at txval.
      const std::optional<BalancePaisa> amount =
          item.is_object() && item.contains(keys[k]) ? paisa_of(item[keys[k]])
          : item.is_object() && k > 0                ? std::optional<BalancePaisa>(0)
                                                     : std::nullopt;
      if (!amount) {
        return malformed(at + ": " + keys[k] + " is not rupees with at most two decimals");
      }
      *fields[k] += doc.credit_note ? -*amount : *amount;
    }
  }
  return doc;
}

// b2b's or cdnr's suppliers and their documents.
Status read_section(const Json& docdata, const char* section, const char* list, bool note,
                    std::vector<Gstr2bDocument>& out) {
  // An absent section means no such documents; one that is not a list is an error.
  const auto found = docdata.find(section);
  if (found == docdata.end()) return {};
  if (!found->is_array()) return malformed(std::string(section) + " is not a list");
  for (std::size_t s = 0; s < found->size(); ++s) {
    const Json& supplier = (*found)[s];
    const std::string where = std::string(section) + "[" + std::to_string(s) + "]";
    const std::string ctin = supplier.is_object() ? text_of(supplier, "ctin") : std::string();
    if (!check_gstin(ctin)) return malformed(where + ": ctin is not a GSTIN");
    const auto documents = supplier.find(list);
    if (documents == supplier.end() || !documents->is_array()) {
      return malformed(where + ": " + list + " is missing");
    }
    for (std::size_t i = 0; i < documents->size(); ++i) {
      Result<Gstr2bDocument> doc =
          document_of((*documents)[i], where + "." + list + "[" + std::to_string(i) + "]", note,
                      ctin, text_of(supplier, "trdnm"));
      // The first bad document ends the reading. Those before it stay in `out`, but read_gstr2b
      // drops the whole statement on an error.
      if (!doc) return std::unexpected(std::move(doc.error()));
      out.push_back(std::move(*doc));
    }
  }
  return {};
}

// Meant for documents without credit or on reverse charge. Reverse charge is tested first and so
// outranks the reason letter; the last text serves letters not listed here.
std::string reason_text(const Gstr2bDocument& doc) {
  if (doc.reverse_charge) return "on reverse charge: the shop pays its tax first";
  if (doc.reason == "P") {
    return "the place of supply and the supplier's state are the same, the shop's state another";
  }
  if (doc.reason == "C") return "the supplier's return was filed after the year's last day for it";
  return "GSTR-2B marks it without credit";
}

// Takes one to six digits and falls back to `otherwise` in other cases, a minus sign included. The
// length limit makes 999999 the largest value and keeps std::stoll from overflowing.
BalancePaisa setting_number(const SettingReader& settings, std::string_view name,
                            BalancePaisa otherwise) {
  const std::optional<std::string> value = settings(name);
  if (!value || value->empty() || value->size() > 6 ||
      !std::all_of(value->begin(), value->end(), is_digit)) {
    return otherwise;
  }
  return std::stoll(*value);
}

// What differs between the books' document and GSTR-2B's beyond the tolerances.
std::vector<std::string> differences(const Gstr2bBookDocument& b, const Gstr2bDocument& p,
                                     BalancePaisa days, BalancePaisa paisa) {
  std::vector<std::string> found;
  // Integer division drops part days: 10 days and 23 hours count as 10 and pass a tolerance of 10.
  // The portal's date is the start of its day, while the books' timestamp may carry a time.
  const std::int64_t apart =
      (b.date_ms > p.date_ms ? b.date_ms - p.date_ms : p.date_ms - b.date_ms) / 86'400'000;
  if (apart > days) found.push_back("dates " + std::to_string(apart) + " days apart");
  const std::pair<const char*, std::pair<BalancePaisa, BalancePaisa>> figures[] = {
      {"taxable value", {b.amounts.taxable_paisa, p.amounts.taxable_paisa}},
      {"IGST", {b.amounts.igst_paisa, p.amounts.igst_paisa}},
      {"CGST", {b.amounts.cgst_paisa, p.amounts.cgst_paisa}},
      {"SGST", {b.amounts.sgst_paisa, p.amounts.sgst_paisa}}};
  for (const auto& [name, pair] : figures) {
    // GSTR-2B minus books, so a positive gap means more in GSTR-2B. The tolerance is inclusive:
    // with 100 paisa, a gap of 100 passes and one of 101 is reported.
    const BalancePaisa gap = pair.second - pair.first;
    if (gap > paisa || -gap > paisa) {
      found.push_back(std::string(name) + " " +
                      indian_rupees(static_cast<std::uint64_t>(gap < 0 ? -gap : gap)) +
                      (gap > 0 ? " more in GSTR-2B" : " less in GSTR-2B"));
    }
  }
  return found;
}

// The fields go by position: taxable, CGST, SGST, IGST. The taxable value is zeroed because credit
// is taken of the tax alone.
GstAmounts credit_of(const GstAmounts& a) {
  return GstAmounts{0, a.cgst_paisa, a.sgst_paisa, a.igst_paisa};
}

void add(GstAmounts& total, const GstAmounts& a) {
  total.taxable_paisa += a.taxable_paisa;
  total.cgst_paisa += a.cgst_paisa;
  total.sgst_paisa += a.sgst_paisa;
  total.igst_paisa += a.igst_paisa;
}

// The number goes in normalised, so INV-001 and inv1 name the same setting. pair_gstr2b writes it
// and reconcile_gstr2b reads it, and both depend on this one form.
std::string pair_setting(int year, int month, std::string_view gstin, std::string_view number) {
  return gstr2b_setting(year, month) + ".pair." + std::string(gstin) + "." + matched_number(number);
}

// The month's purchases and debit notes with GST detail from registered suppliers.
std::vector<Gstr2bBookDocument> book_documents(const Ledger& ledger, int year, int month) {
  const BookDay first{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), 1};
  std::vector<Gstr2bBookDocument> found;
  // Only this month is read, so a bill the books date outside it cannot be paired, however wide
  // the day tolerance.
  for (const FiledVoucher& filed : ledger.day_book(first_ms(first), last_ms_of_month(first))) {
    const Voucher& v = filed.voucher;
    if (filed.cancelled ||
        (v.voucher_type != VoucherType::Purchase && v.voucher_type != VoucherType::DebitNote)) {
      continue;
    }
    Gstr2bBookDocument doc{filed.leaf.index,
                           v.voucher_id,
                           "",
                           v.timestamp_ms,
                           v.voucher_type == VoucherType::DebitNote,
                           {}};
    // A debit note reduces the purchases, so its amounts turn negative, as those of the supplier's
    // credit note do in document_of.
    const BalancePaisa sign = doc.debit_note ? -1 : 1;
    for (const VoucherEntry& entry : v.entries) {
      // The document's figures are sums over the entries with tax detail; other entries add
      // nothing. If entries name different GSTINs, the last one stands.
      if (entry.tax == nullptr) continue;
      if (entry.tax->party_gstin) doc.supplier_gstin = *entry.tax->party_gstin;
      add(doc.amounts, GstAmounts{sign * static_cast<BalancePaisa>(entry.amount_paisa),
                                  sign * static_cast<BalancePaisa>(entry.tax->cgst_paisa),
                                  sign * static_cast<BalancePaisa>(entry.tax->sgst_paisa),
                                  sign * static_cast<BalancePaisa>(entry.tax->igst_paisa)});
    }
    // Without a supplier's GSTIN there is nothing to match on, so the voucher stays out of the
    // reconciliation and its totals.
    if (!doc.supplier_gstin.empty()) found.push_back(std::move(doc));
  }
  return found;
}

// The two sides name the same event differently: the books' debit note answers the supplier's
// credit note. A purchase therefore pairs with a supplier's invoice or debit note, both having
// credit_note false.
bool same_kind(const Gstr2bBookDocument& b, const Gstr2bDocument& p) {
  return b.debit_note == p.credit_note;
}

}  // namespace

// Brings different spellings of a document number to one form: it drops financial years, then
// keeps letters and digits in upper case, then drops leading zeros. INV/2026-27/001 becomes
// INV//001, then INV001, then INV1. The years must go first, because the separator between them is
// what tells them from other digits.
std::string matched_number(std::string_view number) {
  std::string n(number);
  // A financial year's text: 2026-27, 2026/27, 2026-2027, 26-27, each year the next's before it.
  for (std::size_t at = 0; at < n.size(); ++at) {
    // Starts only at the beginning of a run of digits, so the 26-27 inside 2026-27 is not tried on
    // its own.
    if (!is_digit(n[at]) || (at > 0 && is_digit(n[at - 1]))) continue;
    std::size_t first = at;
    while (first < n.size() && is_digit(n[first])) ++first;
    const std::size_t first_length = first - at;
    if ((first_length != 2 && first_length != 4) || first >= n.size() ||
        (n[first] != '-' && n[first] != '/')) {
      continue;
    }
    std::size_t second = first + 1;
    while (second < n.size() && is_digit(n[second])) ++second;
    const std::size_t second_length = second - first - 1;
    if (second_length != 2 && second_length != 4) continue;
    // Modulo 100 lets two-digit and four-digit years mix and the century wrap: in 1999-00, 99 plus
    // 1 gives 0, which agrees. 2026-28 does not and stays in the number. Runs of at most four
    // digits cannot overflow std::stoi.
    const int year = std::stoi(n.substr(at, first_length)) % 100;
    const int next = std::stoi(n.substr(first + 1, second_length)) % 100;
    if ((year + 1) % 100 != next) continue;
    n.erase(at, second - at);
    // Steps back so that the loop's increment lands on the character that closed the gap. From 0
    // it goes on to 1, which loses nothing, since the character that followed the second year is
    // not a digit.
    at = at == 0 ? 0 : at - 1;
  }
  std::string kept;
  for (const char c : n) {
    // Separators, spaces and bytes outside ASCII are dropped here.
    if (is_digit(c) || (c >= 'A' && c <= 'Z')) kept += c;
    if (c >= 'a' && c <= 'z') kept += static_cast<char>(c - 'a' + 'A');
  }
  // Leading zeros of each run of digits.
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const bool run_start = is_digit(kept[i]) && (i == 0 || !is_digit(kept[i - 1]));
    if (run_start) {
      // Stops at the last digit of the run, so 000 keeps one 0. Zeros after another digit are
      // untouched: 0100 becomes 100.
      std::size_t j = i;
      while (j + 1 < kept.size() && kept[j] == '0' && is_digit(kept[j + 1])) ++j;
      i = j;
    }
    out += kept[i];
  }
  return out;
}

Result<Gstr2b> read_gstr2b(std::string_view json) {
  // With exceptions turned off, bad JSON comes back as a discarded value instead of being thrown.
  const Json whole = Json::parse(json, nullptr, false);
  if (whole.is_discarded() || !whole.is_object()) return malformed("not JSON");
  const auto data = whole.find("data");
  if (data == whole.end() || !data->is_object()) return malformed("data is missing");
  Gstr2b statement;
  statement.gstin = text_of(*data, "gstin");
  if (!check_gstin(statement.gstin)) return malformed("data.gstin is not a GSTIN");
  const std::string period = text_of(*data, "rtnprd");
  // The length and digit tests stand before the conversions, so std::stoi cannot throw. 042026
  // gives month 4 and year 2026.
  if (period.size() != 6 || !std::all_of(period.begin(), period.end(), is_digit) ||
      std::stoi(period.substr(0, 2)) < 1 || std::stoi(period.substr(0, 2)) > 12) {
    return malformed("data.rtnprd is not MMYYYY");
  }
  statement.month = std::stoi(period.substr(0, 2));
  statement.year = std::stoi(period.substr(2));
  const auto docdata = data->find("docdata");
  if (docdata == data->end() || !docdata->is_object()) return malformed("data.docdata is missing");
  if (Status read = read_section(*docdata, "b2b", "inv", false, statement.documents); !read) {
    return std::unexpected(read.error());
  }
  if (Status read = read_section(*docdata, "cdnr", "nt", true, statement.documents); !read) {
    return std::unexpected(read.error());
  }
  return statement;
}

// The prefix is seven characters long, and the messages in this file cut the period out with
// substr(7). Changing it means changing those too, and statements kept under the old name would
// not be found.
std::string gstr2b_setting(int year, int month) {
  return "gstr2b." + month_period_text(year, month);
}

// Stores a statement once it has parsed, is of `own_gstin` and has none kept for its month; a kept
// month is refused, not overwritten. The month comes from the JSON itself, not from the caller.
Result<Gstr2b> keep_gstr2b(const SettingReader& settings, const SettingWriter& set,
                           std::string_view own_gstin, std::string_view json) {
  Result<Gstr2b> statement = read_gstr2b(json);
  if (!statement) return statement;
  if (statement->gstin != own_gstin) {
    return fail(ErrorKind::kInvalidArgument, "the GSTR-2B is of " + statement->gstin +
                                                 ", not of these books' " + std::string(own_gstin));
  }
  const std::string name = gstr2b_setting(statement->year, statement->month);
  if (settings(name)) {
    return fail(ErrorKind::kAlreadyExists, "the GSTR-2B of " + name.substr(7) + " is kept already");
  }
  if (Status kept = set(name, std::string(json)); !kept) return std::unexpected(kept.error());
  return statement;
}

std::string_view gstr2b_status_text(Gstr2bStatus status) noexcept {
  switch (status) {
    case Gstr2bStatus::kMatched: return "Matched";
    case Gstr2bStatus::kMatchedWithDifferences: return "Matched with differences";
    case Gstr2bStatus::kMissingInBooks: return "Missing in the books";
    case Gstr2bStatus::kMissingIn2b: return "Missing in GSTR-2B";
    case Gstr2bStatus::kCreditNotAvailable: return "ITC not available";
  }
  // Reached for a value that is none of the enumerators.
  return "";
}

// Works in passes over two lists of used flags, so that a document of either side lands in one
// line: pairs made by hand, matches by number, the rest of the books, the rest of GSTR-2B. The
// hand-made pairs go first so that a match by number cannot take a document already assigned.
Result<Gstr2bReconciliation> reconcile_gstr2b(const Ledger& ledger, const SettingReader& settings,
                                              int year, int month) {
  const std::string name = gstr2b_setting(year, month);
  const std::optional<std::string> kept = settings(name);
  if (!kept) {
    return fail(ErrorKind::kNotFound,
                "no GSTR-2B of " + name.substr(7) + " is kept (gstr2b import)");
  }
  Result<Gstr2b> statement = read_gstr2b(*kept);
  if (!statement) return std::unexpected(statement.error());
  const BalancePaisa days = setting_number(settings, "gst.match_days", 10);
  // The setting is in whole rupees and the comparison in paisa, so the default of 1 becomes 100.
  const BalancePaisa paisa = setting_number(settings, "gst.match_rupees", 1) * 100;
  std::vector<Gstr2bBookDocument> books = book_documents(ledger, year, month);
  std::vector<bool> book_used(books.size(), false);
  std::vector<bool> portal_used(statement->documents.size(), false);
  Gstr2bReconciliation out;
  // Summed over the month's book documents before matching; the credit held back is measured
  // against this total.
  for (const Gstr2bBookDocument& b : books) add(out.books_credit, credit_of(b.amounts));

  // Marks both documents used and writes their common line. The loops that call it must first make
  // sure that neither index is used yet.
  const auto pair_up = [&](std::size_t bi, std::size_t pi, bool by_hand) {
    book_used[bi] = portal_used[pi] = true;
    const Gstr2bBookDocument& b = books[bi];
    const Gstr2bDocument& p = statement->documents[pi];
    Gstr2bLine line{Gstr2bStatus::kMatched, p, b, by_hand, differences(b, p, days, paisa), {}, ""};
    if (!line.differences.empty()) line.status = Gstr2bStatus::kMatchedWithDifferences;
    // This replaces a status set for differences, but the differences stay listed on the line.
    if (!p.credit_available || p.reverse_charge) {
      line.status = Gstr2bStatus::kCreditNotAvailable;
      line.held_back = "ITC not available: " + reason_text(p);
      // A reduction of the credit stands whatever the portal says.
      line.claimable = b.amounts.igst_paisa < 0 ? credit_of(b.amounts) : GstAmounts{};
    } else if (line.status == Gstr2bStatus::kMatched) {
      // Within the tolerances the books' own figure is claimed, not GSTR-2B's.
      line.claimable = credit_of(b.amounts);
    } else {
      // The lesser credit of the two, head by head.
      line.claimable = GstAmounts{0, std::min(b.amounts.cgst_paisa, p.amounts.cgst_paisa),
                                  std::min(b.amounts.sgst_paisa, p.amounts.sgst_paisa),
                                  std::min(b.amounts.igst_paisa, p.amounts.igst_paisa)};
      // With IGST of 180.00 in the books and 150.00 in GSTR-2B, the minimum above claims 150.00.
      // For negative amounts it takes the greater reduction: -180.00 against -200.00 gives
      // -200.00.
      line.held_back = "the lesser of the books' and GSTR-2B's credit";
    }
    out.lines.push_back(std::move(line));
  };
  // Pairs made by hand.
  for (std::size_t bi = 0; bi < books.size(); ++bi) {
    for (std::size_t pi = 0; pi < statement->documents.size(); ++pi) {
      // book_used is tested in the inner loop because pair_up may set it while the loop is still
      // running.
      if (book_used[bi] || portal_used[pi]) continue;
      const Gstr2bDocument& p = statement->documents[pi];
      const std::optional<std::string> paired =
          settings(pair_setting(year, month, p.supplier_gstin, p.number));
      // A pair whose leaf is not among this month's book documents matches nothing here, and its
      // GSTR-2B document goes on to the next pass.
      if (paired && *paired == std::to_string(books[bi].leaf)) pair_up(bi, pi, true);
    }
  }
  // The same supplier, kind and number.
  for (std::size_t bi = 0; bi < books.size(); ++bi) {
    if (book_used[bi]) continue;
    const std::string number = matched_number(books[bi].voucher_id);
    for (std::size_t pi = 0; pi < statement->documents.size(); ++pi) {
      const Gstr2bDocument& p = statement->documents[pi];
      if (portal_used[pi] || p.supplier_gstin != books[bi].supplier_gstin ||
          !same_kind(books[bi], p) || matched_number(p.number) != number) {
        continue;
      }
      pair_up(bi, pi, false);
      // A book document takes one GSTR-2B document; another with the same number is left for a
      // later book document or the last pass.
      break;
    }
  }
  for (std::size_t bi = 0; bi < books.size(); ++bi) {
    if (book_used[bi]) continue;
    const Gstr2bBookDocument& b = books[bi];
    Gstr2bLine line{Gstr2bStatus::kMissingIn2b, std::nullopt, b, false, {}, {}, ""};
    // An inter-state debit note shows its reduction in IGST and one within the state in CGST and
    // SGST, so either sign marks it.
    if (b.amounts.igst_paisa < 0 || b.amounts.cgst_paisa < 0) {
      line.claimable = credit_of(b.amounts);  // a debit note reduces the credit all the same
    } else {
      line.held_back = "not in GSTR-2B: the supplier has not uploaded it";
    }
    out.lines.push_back(std::move(line));
  }
  for (std::size_t pi = 0; pi < statement->documents.size(); ++pi) {
    if (portal_used[pi]) continue;
    const Gstr2bDocument& p = statement->documents[pi];
    // With no book document behind it, such a line claims nothing and leaves the totals unchanged.
    Gstr2bLine line{p.credit_available && !p.reverse_charge ? Gstr2bStatus::kMissingInBooks
                                                            : Gstr2bStatus::kCreditNotAvailable,
                    p,
                    std::nullopt,
                    false,
                    {},
                    {},
                    ""};
    line.held_back = line.status == Gstr2bStatus::kMissingInBooks
                         ? "not in the books: post the purchase to claim its credit"
                         : "ITC not available: " + reason_text(p);
    out.lines.push_back(std::move(line));
  }
  for (const Gstr2bLine& line : out.lines) add(out.claimable, line.claimable);
  // Claimable and held back add up to the books' credit, head by head: 1000.00 of IGST in the
  // books with 850.00 claimable leaves 150.00.
  out.held_back = GstAmounts{0, out.books_credit.cgst_paisa - out.claimable.cgst_paisa,
                             out.books_credit.sgst_paisa - out.claimable.sgst_paisa,
                             out.books_credit.igst_paisa - out.claimable.igst_paisa};
  return out;
}

// Records by hand that a document of the kept statement is the voucher at `leaf`, for
// reconcile_gstr2b to use. Numbers are compared in their normalised form, so the caller may spell
// the number differently from the statement.
Status pair_gstr2b(const Ledger& ledger, const SettingReader& settings, const SettingWriter& set,
                   int year, int month, std::string_view supplier_gstin, std::string_view number,
                   std::uint64_t leaf) {
  const std::optional<std::string> kept = settings(gstr2b_setting(year, month));
  if (!kept) {
    return fail(ErrorKind::kNotFound, "no GSTR-2B of " + gstr2b_setting(year, month).substr(7) +
                                          " is kept (gstr2b import)");
  }
  const Result<Gstr2b> statement = read_gstr2b(*kept);
  if (!statement) return std::unexpected(statement.error());
  const auto found = std::ranges::find_if(statement->documents, [&](const Gstr2bDocument& d) {
    return d.supplier_gstin == supplier_gstin && matched_number(d.number) == matched_number(number);
  });
  if (found == statement->documents.end()) {
    return fail(ErrorKind::kNotFound, "GSTR-2B has no document " + std::string(number) + " of " +
                                          std::string(supplier_gstin));
  }
  const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
  if (!filed) {
    return fail(ErrorKind::kNotFound, "no voucher was posted at leaf " + std::to_string(leaf));
  }
  const Voucher& v = filed->voucher;
  const bool inward =
      v.voucher_type == VoucherType::Purchase || v.voucher_type == VoucherType::DebitNote;
  // An entry whose party_gstin is unset compares unequal, since the right side holds a value.
  const bool of_supplier = std::ranges::any_of(v.entries, [&](const VoucherEntry& e) {
    return e.tax != nullptr && e.tax->party_gstin == std::optional<std::string>(supplier_gstin);
  });
  // book_documents leaves out cancelled and other kinds of voucher, so a pair naming one would
  // have no effect when reconciling.
  if (filed->cancelled || !inward || !of_supplier) {
    return fail(ErrorKind::kInvalidArgument,
                v.voucher_id + " is no purchase or debit note of " + std::string(supplier_gstin));
  }
  // The leaf is kept as decimal text, the form reconcile_gstr2b compares with.
  return set(pair_setting(year, month, supplier_gstin, found->number), std::to_string(leaf));
}

}  // namespace halvercott
