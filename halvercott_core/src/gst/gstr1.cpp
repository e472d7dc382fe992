/*
 * Builds the GSTR-1 return of one month as JSON text. gstr1_json reads the day book once, turning
 * each sale or credit note with GST detail into a Document and at the same time feeding the HSN
 * and document-number tables. A second pass puts each Document that stands into the section its
 * customer, place of supply and value call for, and the sections are then written out. One Adder
 * is shared by these sums, and its overflowed flag is tested once before the return is put
 * together.
 */
#include "halvercott/gst/gstr1.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "gst/return_json.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

namespace {

constexpr BalancePaisa kMax = std::numeric_limits<BalancePaisa>::max();

using gst_json::Adder;

// The taxable value and tax of some supplies.
struct Figures {
  BalancePaisa txval = 0, iamt = 0, camt = 0, samt = 0;
  void add(Adder& adder, const Figures& more) {
    adder(txval, more.txval);
    adder(iamt, more.iamt);
    adder(camt, more.camt);
    adder(samt, more.samt);
  }
};

// One invoice or credit note of the month, as the return reads it.
struct Document {
  std::string number;
  std::int64_t date_ms = 0;
  bool note = false;
  bool cancelled = false;
  std::optional<std::string> ctin;  // the customer's GSTIN; none for a consumer
  std::string pos;
  bool inter = false;
  BalancePaisa val = 0;
  // Two lines at the same rate become one item. Nil rated and exempt values are held apart, as
  // they go to a section of their own.
  std::map<std::uint32_t, Figures> taxable;  // by rate
  BalancePaisa nil = 0, exempt = 0;
  std::optional<GstReference> amends;
};

using gst_json::amount;
using gst_json::array;
using gst_json::decimal;
using gst_json::Member;
using gst_json::object;
using gst_json::rate;
using gst_json::text;

std::string date(std::int64_t ms) { return gst_json::day_text(ms, '-'); }

// The tax of some supplies as an item's details: IGST across states, CGST and SGST within.
std::vector<Member> tax_members(const Figures& f, bool inter) {
  std::vector<Member> members;
  if (inter) {
    members.emplace_back("iamt", amount(f.iamt));
  } else {
    members.emplace_back("camt", amount(f.camt));
    members.emplace_back("samt", amount(f.samt));
  }
  members.emplace_back("csamt", amount(0));
  return members;
}

// A document's items, one per rate: {"num", "itm_det": {"txval", "rt", tax}}; with `flat`, as
// exports have them, without the itm_det level.
std::string items(const Document& d, bool flat = false) {
  std::vector<std::string> out;
  for (const auto& [rate_bps, f] : d.taxable) {
    std::vector<Member> detail{{"txval", amount(f.txval)}, {"rt", rate(rate_bps)}};
    for (Member& m : tax_members(f, d.inter)) detail.push_back(std::move(m));
    if (flat) {
      out.push_back(object(detail));
    } else {
      // Items are numbered from 1 in the map's order, by rising rate.
      out.push_back(object({{"num", std::to_string(out.size() + 1)}, {"itm_det", object(detail)}}));
    }
  }
  return array(out);
}

// The limit above which an inter-state invoice to a consumer is reported alone (b2cl).
BalancePaisa b2cl_limit(std::int64_t date_ms) {
  // In paisa: 2,50,000 rupees before 1 August 2024 and 1,00,000 rupees from that day on. is_b2cl
  // compares with >, so an invoice of exactly the limit stays out of b2cl.
  return date_ms < first_ms(BookDay{2024, 8, 1}) ? 2'50'000'00 : 1'00'000'00;
}

bool is_b2cl(const Document& d) {
  return !d.ctin && d.inter && d.pos != "96" && d.val > b2cl_limit(d.date_ms);
}

// The document a voucher is, read from its lines' GST detail; nothing when it carries none.
std::optional<Document> document_of(const FiledVoucher& filed, const std::string& state,
                                    Adder& adder) {
  const Voucher& v = filed.voucher;
  Document d;
  d.number = v.voucher_id;
  d.date_ms = v.timestamp_ms;
  d.note = v.voucher_type == VoucherType::CreditNote;
  d.cancelled = filed.cancelled;
  bool taxed = false;
  bool goods_debit = false;
  for (const VoucherEntry& entry : v.entries) {
    if (!entry.tax) continue;
    const LineTax& tax = *entry.tax;
    // The first line with detail settles the customer, place, amended document and side for the
    // whole document; later lines add only figures.
    if (!taxed) {
      taxed = true;
      d.ctin = tax.party_gstin;
      d.pos = tax.place_of_supply;
      d.inter = d.pos != state;
      d.amends = tax.amends;
      goods_debit = entry.is_debit;
    }
    const auto paisa = [](Paisa p) {
      return p > static_cast<Paisa>(kMax) ? kMax : static_cast<BalancePaisa>(p);
    };
    if (tax.supply == GstSupply::kTaxable) {
      d.taxable[tax.rate_bps].add(adder, Figures{paisa(entry.amount_paisa), paisa(tax.igst_paisa),
                                                 paisa(tax.cgst_paisa), paisa(tax.sgst_paisa)});
    } else {
      // Nil rated and exempt lines add their value only; their tax fields are not read.
      adder(tax.supply == GstSupply::kNilRated ? d.nil : d.exempt, paisa(entry.amount_paisa));
    }
  }
  // A voucher with no detail gives nothing, so gstr1_json leaves it out of the series count as
  // well.
  if (!taxed) return std::nullopt;
  d.val = gst_json::document_value(v, goods_debit);
  return d;
}

// A number's series (its text before its last digits) and the value of those digits.
std::pair<std::string, std::uint64_t> series_of(const std::string& number) {
  // INV/24-25/0042 splits into INV/24-25/ and 42. A number that does not end in a digit is its own
  // series with value 0.
  std::size_t digits = number.size();
  while (digits > 0 && number[digits - 1] >= '0' && number[digits - 1] <= '9') --digits;
  std::uint64_t value = 0;
  // Eighteen digits always fit in 64 bits; digits after those do not count towards the value.
  for (std::size_t i = digits; i < number.size() && i < digits + 18; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(number[i] - '0');
  }
  return {number.substr(0, digits), value};
}

}  // namespace

// Fails on a month outside 1 to 12, a bad GSTIN or an overflow. Cancelled documents are counted in
// doc_issue and nowhere else.
Result<std::string> gstr1_json(const Ledger& ledger, std::string_view gstin, int year, int month) {
  if (month < 1 || month > 12) return fail(ErrorKind::kInvalidArgument, "a month is 1 to 12");
  if (Status good = check_gstin(gstin); !good) {
    return fail(ErrorKind::kInvalidArgument,
                "the shop's GSTIN: " + std::string(good.error().message()));
  }
  // The first two characters are the shop's state code; a document whose place of supply differs
  // from it is inter-state.
  const std::string state(gstin.substr(0, 2));
  const BookDay first{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), 1};
  const std::int64_t from_ms = first_ms(first);
  const std::int64_t to_ms = last_ms_of_month(first);
  Adder adder;
  // The HSN summary is split by customer kind from the May 2025 return period on.
  const bool split = first >= BookDay{2025, 5, 1};

  // HSN: every outward supply, by customer kind (when split), code, unit and rate.
  struct HsnRow {
    std::string desc;
    BalancePaisa qty_milli = 0;
    Figures f;
  };
  // Before the split the first key part is false for each row, so both kinds of customer share one
  // list.
  std::map<std::tuple<bool, std::string, std::string, std::uint32_t>, HsnRow> hsn;
  // doc_issue: by document kind (1 invoices, 5 credit notes) and series.
  struct Series {
    // low starts at the top of its range so that the first number seen replaces it.
    std::uint64_t low = std::numeric_limits<std::uint64_t>::max(), high = 0;
    std::string from, to;
    std::uint64_t total = 0, cancelled = 0;
  };
  std::map<std::pair<int, std::string>, Series> issued;
  // Each line of a document that stands goes to the HSN summary; every document, cancelled
  // ones too, is counted in its series.
  const auto summarise = [&](const FiledVoucher& filed, bool note) {
    const Voucher& v = filed.voucher;
    const BalancePaisa sign = note ? -1 : 1;
    const auto paisa = [&](Paisa p) {
      return sign * (p > static_cast<Paisa>(kMax) ? kMax : static_cast<BalancePaisa>(p));
    };
    for (const VoucherEntry& entry : v.entries) {
      if (!entry.tax || filed.cancelled) continue;
      const LineTax& tax = *entry.tax;
      // A service's unit is NA, and it has no quantity.
      const bool service = is_service_code(tax.hsn_sac);
      // Goods without item detail get the unit OTH. The unit is part of the key, so one code sold
      // in two units gives two rows, as their quantities cannot be added together.
      const std::string uqc = service ? "NA" : tax.item ? tax.item->unit : "OTH";
      const std::uint32_t rate_bps = tax.supply == GstSupply::kTaxable ? tax.rate_bps : 0;
      HsnRow& row = hsn[{split && tax.party_gstin.has_value(), tax.hsn_sac, uqc, rate_bps}];
      if (row.desc.empty() && entry.line_narration) row.desc = *entry.line_narration;
      if (uqc != "NA") adder(row.qty_milli, paisa(static_cast<Paisa>(tax.quantity_milli)));
      row.f.add(adder, Figures{paisa(entry.amount_paisa), paisa(tax.igst_paisa),
                               paisa(tax.cgst_paisa), paisa(tax.sgst_paisa)});
    }
    const auto [prefix, value] = series_of(v.voucher_id);
    Series& series = issued[{note ? 5 : 1, prefix}];
    if (value < series.low) {
      series.low = value;
      series.from = v.voucher_id;
    }
    // The >= matters for a number with value 0: high starts at 0 too, and with > such a series
    // could be left without a last number. Numbers 7, 9 and 8 give from 7 and to 9.
    if (value >= series.high) {
      series.high = value;
      series.to = v.voucher_id;
    }
    ++series.total;
    if (filed.cancelled) ++series.cancelled;
  };

  std::vector<Document> documents;
  for (const FiledVoucher& filed : ledger.day_book(from_ms, to_ms)) {
    const VoucherType type = filed.voucher.voucher_type;
    if (type != VoucherType::Sales && type != VoucherType::CreditNote) continue;
    // Runs for cancelled documents too, as summarise counts them; the second pass skips them.
    if (std::optional<Document> d = document_of(filed, state, adder)) {
      summarise(filed, d->note);
      documents.push_back(std::move(*d));
    }
  }
  // A credit note to a consumer reduces a b2cl invoice, an export, or the b2cs figures; which,
  // its invoice says.
  const auto amends_b2cl = [&](const Document& note) {
    // A note without a reference, or whose invoice is not found, is judged by its own place, date
    // and value. Otherwise the invoice decides: a note of 5,000 rupees on an inter-state consumer
    // invoice of 3,00,000 rupees from June 2024 goes with b2cl, though the note alone is below the
    // limit.
    if (!note.amends) return is_b2cl(note);
    for (const FiledVoucher& filed : ledger.vouchers_with_id(note.amends->number)) {
      if (filed.cancelled || filed.voucher.voucher_type != VoucherType::Sales) continue;
      // The invoice's figures are read only to classify the note and are not filed from here, so
      // its sums go to an Adder of their own and cannot fail the return.
      Adder ignored;
      if (const std::optional<Document> invoice = document_of(filed, state, ignored)) {
        return is_b2cl(*invoice);
      }
    }
    return is_b2cl(note);
  };

  std::map<std::string, std::vector<std::string>> b2b, cdnr, b2cl;  // by GSTIN, by place
  std::map<std::string, std::vector<std::string>> exp;              // by WPAY / WOPAY
  std::vector<std::string> cdnur;
  std::map<std::tuple<bool, std::string, std::uint32_t>, Figures> b2cs;  // inter, place, rate
  std::map<std::string, std::pair<BalancePaisa, BalancePaisa>> nil;      // by kind: nil, exempt
  for (const Document& d : documents) {
    if (d.cancelled) continue;
    const bool export_supply = d.pos == "96";
    // Used for b2cs, where notes are netted against sales. A note listed one by one keeps its
    // positive figures and is told apart by ntty.
    const auto sign = [&](Figures f) {
      if (d.note) f = Figures{-f.txval, -f.iamt, -f.camt, -f.samt};
      return f;
    };
    // A document with both kinds of line is split: its nil rated and exempt value goes here and
    // the taxable part goes on below. A sale within the state to a consumer is INTRAB2C.
    if (d.nil != 0 || d.exempt != 0) {
      const std::string kind = std::string(d.inter ? "INTR" : "INTRA") + (d.ctin ? "B2B" : "B2C");
      auto& [nil_amt, expt_amt] = nil[kind];
      adder(nil_amt, d.note ? -d.nil : d.nil);
      adder(expt_amt, d.note ? -d.exempt : d.exempt);
    }
    if (d.taxable.empty()) continue;
    std::vector<Member> head;
    if (!d.note) {
      head = {{"inum", text(d.number)}, {"idt", text(date(d.date_ms))}, {"val", amount(d.val)}};
    } else {
      head = {{"ntty", text("C")},
              {"nt_num", text(d.number)},
              {"nt_dt", text(date(d.date_ms))},
              {"val", amount(d.val)}};
    }
    // The order of the tests counts: a customer with a GSTIN is listed under it even when the
    // place is 96 or the value is above the b2cl limit.
    if (d.ctin) {
      head.emplace_back("pos", text(d.pos));
      head.emplace_back("rchrg", text("N"));
      head.emplace_back("inv_typ", text("R"));
      head.emplace_back("itms", items(d));
      (d.note ? cdnr : b2b)[*d.ctin].push_back(object(head));
    } else if (export_supply) {
      // IGST at any one rate makes the whole export count as paid.
      const bool paid = std::any_of(d.taxable.begin(), d.taxable.end(),
                                    [](const auto& r) { return r.second.iamt != 0; });
      if (d.note) {  // the format has no place of supply for an export's note
        head.emplace_back("typ", text(paid ? "EXPWP" : "EXPWOP"));
        head.emplace_back("itms", items(d));
        cdnur.push_back(object(head));
      } else {
        head.emplace_back("itms", items(d, /*flat=*/true));
        exp[paid ? "WPAY" : "WOPAY"].push_back(object(head));
      }
    } else if (d.note ? amends_b2cl(d) : is_b2cl(d)) {
      if (d.note) {
        head.emplace_back("typ", text("B2CL"));
        head.emplace_back("pos", text(d.pos));
        head.emplace_back("itms", items(d));
        cdnur.push_back(object(head));
      } else {
        head.emplace_back("itms", items(d));
        b2cl[d.pos].push_back(object(head));
      }
    } else {
      // What is left is added up by place and rate, and the document's number is not kept: sales
      // to consumers within the state, and inter-state ones up to the limit.
      for (const auto& [rate_bps, f] : d.taxable) {
        b2cs[{d.inter, d.pos, rate_bps}].add(adder, sign(f));
      }
    }
  }

  if (adder.overflowed) {
    return fail(ErrorKind::kBalanceOverflow, "the return's figures leave the 64-bit range");
  }

  // fp is the month and year cut from the first day's date, so 01-04-2025 gives 042025; it depends
  // on the day and month having two digits each.
  std::vector<Member> top{{"gstin", text(gstin)},
                          {"fp", text(date(from_ms).substr(3, 2) + date(from_ms).substr(6))},
                          {"version", text("GST3.2.1")},
                          {"hash", text("hash")}};
  const auto by_key = [](const std::map<std::string, std::vector<std::string>>& groups,
                         std::string_view key, std::string_view list) {
    std::vector<std::string> out;
    for (const auto& [name, entries] : groups) {
      out.push_back(object({{key, text(name)}, {list, array(entries)}}));
    }
    return array(out);
  };
  // Sections with no entries are left out, while hsn and doc_issue are written even when empty.
  if (!b2b.empty()) top.emplace_back("b2b", by_key(b2b, "ctin", "inv"));
  if (!b2cl.empty()) top.emplace_back("b2cl", by_key(b2cl, "pos", "inv"));
  if (!b2cs.empty()) {
    std::vector<std::string> rows;
    for (const auto& [key, f] : b2cs) {
      const auto& [inter, pos, rate_bps] = key;
      std::vector<Member> row{{"sply_ty", text(inter ? "INTER" : "INTRA")},
                              {"pos", text(pos)},
                              {"typ", text("OE")},
                              {"txval", amount(f.txval)},
                              {"rt", rate(rate_bps)}};
      for (Member& m : tax_members(f, inter)) row.push_back(std::move(m));
      rows.push_back(object(row));
    }
    top.emplace_back("b2cs", array(rows));
  }
  if (!cdnr.empty()) top.emplace_back("cdnr", by_key(cdnr, "ctin", "nt"));
  if (!cdnur.empty()) top.emplace_back("cdnur", array(cdnur));
  if (!exp.empty()) top.emplace_back("exp", by_key(exp, "exp_typ", "inv"));
  if (!nil.empty()) {
    // All four kinds, as the offline tool writes them, those without supplies at zero.
    for (const char* kind : {"INTRB2B", "INTRAB2B", "INTRB2C", "INTRAB2C"}) (void)nil[kind];
    std::vector<std::string> rows;
    // In each pair first is the nil rated sum and second the exempt one, in the order the second
    // pass fills them.
    for (const auto& [kind, amounts] : nil) {
      rows.push_back(object({{"sply_ty", text(kind)},
                             {"expt_amt", amount(amounts.second)},
                             {"nil_amt", amount(amounts.first)},
                             {"ngsup_amt", amount(0)}}));
    }
    top.emplace_back("nil", object({{"inv", array(rows)}}));
  }
  std::vector<std::string> hsn_rows[2];  // to consumers, to registered customers
  for (const auto& [key, row] : hsn) {
    const auto& [registered, code, uqc, rate_bps] = key;
    // Rows are numbered within their own list, so each of the two starts at 1.
    std::vector<std::string>& rows = hsn_rows[split && registered ? 1 : 0];
    std::vector<Member> members{{"num", std::to_string(rows.size() + 1)}, {"hsn_sc", text(code)}};
    if (!row.desc.empty()) members.emplace_back("desc", text(row.desc));
    members.emplace_back("uqc", text(uqc));
    // Returns net of sales may leave a quantity below none, which the format cannot hold: its
    // value and tax carry the return, its quantity is none.
    members.emplace_back("qty", decimal(std::max<BalancePaisa>(row.qty_milli, 0), 3));
    members.emplace_back("rt", rate(rate_bps));
    members.emplace_back("txval", amount(row.f.txval));
    members.emplace_back("iamt", amount(row.f.iamt));
    members.emplace_back("camt", amount(row.f.camt));
    members.emplace_back("samt", amount(row.f.samt));
    members.emplace_back("csamt", amount(0));
    rows.push_back(object(members));
  }
  top.emplace_back(
      "hsn", split ? object({{"hsn_b2b", array(hsn_rows[1])}, {"hsn_b2c", array(hsn_rows[0])}})
                   : object({{"data", array(hsn_rows[0])}}));
  std::vector<std::string> doc_det;
  for (const int kind : {1, 5}) {
    std::vector<std::string> docs;
    for (const auto& [key, series] : issued) {
      // Invoices and credit notes share the map; taking one kind at a time restarts num for each.
      if (key.first != kind) continue;
      docs.push_back(object({{"num", std::to_string(docs.size() + 1)},
                             {"from", text(series.from)},
                             {"to", text(series.to)},
                             {"totnum", std::to_string(series.total)},
                             {"cancel", std::to_string(series.cancelled)},
                             {"net_issue", std::to_string(series.total - series.cancelled)}}));
    }
    if (docs.empty()) continue;
    doc_det.push_back(
        object({{"doc_num", std::to_string(kind)},
                {"doc_typ", text(kind == 1 ? "Invoices for outward supply" : "Credit Note")},
                {"docs", array(docs)}}));
  }
  top.emplace_back("doc_issue", object({{"doc_det", array(doc_det)}}));
  return object(top);
}

}  // namespace halvercott
