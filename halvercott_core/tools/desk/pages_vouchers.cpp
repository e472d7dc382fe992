/*
 * Shows vouchers and turns them into form fields and back. voucher_page joins two sources: the
 * ledger gives the voucher and its changes, and the audit spine gives the chained record behind
 * each version. For altering, form_of_voucher fills a VoucherForm from a filed voucher,
 * voucher_form_page shows it, and voucher_of reads the submitted fields into a Voucher or says why
 * it can't. Nothing is posted here; the functions only read the ledger and return pages or values.
 */
#include "desk/pages_vouchers.hpp"

#include <string>
#include <utility>

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "desk/signed_in.hpp"
#include "desk/url_part.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// A voucher's lines, for the _lines partial.
Values lines_of(const Voucher& v) {
  Values entries = value_list();
  for (const VoucherEntry& entry : v.entries) {
    Values row;
    // The account's id is used twice: encoded for use in an address here, and as it stands for the
    // text shown.
    row.set("link", url_part(entry.ledger_id));
    row.set("account", entry.ledger_id);
    row.set("narration", entry.line_narration.value_or(""));
    row.set("debit", amount_text(entry.is_debit ? entry.amount_paisa : 0));
    row.set("credit", amount_text(entry.is_debit ? 0 : entry.amount_paisa));
    entries.push_back(row);
  }
  Values lines;
  lines.set("entries", entries);
  return lines;
}

// The chained record of leaf `index`, as the audit spine holds it, for the _record partial.
void record_of(Values& version, const AuditSpine& spine, std::uint64_t index) {
  const Result<AuditLeaf> leaf = spine.read_leaf(index);
  // An unreadable leaf puts its error on that version alone, and the rest of the page is still
  // built.
  if (!leaf) {
    version.set("unreadable", std::string(leaf.error().message()));
    return;
  }
  Values record;
  record.set("index", std::to_string(index));
  record.set("hash", leaf->leaf_hash);
  // The hash of the record before this one, which is what ties the leaf into the chain.
  record.set("follows", leaf->prev_hash);
  record.set("chained", desk_time(leaf->timestamp_ms));
  record.set("json", leaf->event_json);
  version.set("record", record);
}

}  // namespace

std::optional<std::string> voucher_page(const Ledger& ledger, const AuditSpine& spine,
                                        std::uint64_t leaf, std::string_view csrf,
                                        std::string_view e_way_bill) {
  const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
  if (!filed) return std::nullopt;
  const Voucher& v = filed->voucher;
  Values values;
  values.set("date", desk_day(v.timestamp_ms));
  values.set("type", type_name(v.voucher_type));
  values.set("narration", v.narration);
  values.set("entered", desk_time(filed->leaf.timestamp_ms));
  values.set("leaf", std::to_string(filed->leaf.index));
  values.set("cancelled", filed->cancelled);
  values.set("invoice",
             v.voucher_type == VoucherType::Sales || v.voucher_type == VoucherType::CreditNote);
  values.set("current", lines_of(v));
  values.set("csrf", std::string(csrf));
  values.set("may_change", now_allowed(Role::kAccountant));
  if (!e_way_bill.empty()) values.set("e_way_bill", std::string(e_way_bill));
  // Every version, oldest first: as posted, then as each change left it, each with its record.
  std::vector<BookChange> changes;
  // Reads the log without bounds and keeps this voucher's changes in the log's order, which sets
  // the version numbers below. The changes are moved out, as each may hold two whole vouchers.
  for (BookChange& change : ledger.edit_log(std::nullopt, std::nullopt)) {
    if (change.voucher_leaf == leaf) changes.push_back(std::move(change));
  }
  Values versions = value_list();
  Values posted;
  posted.set("number", std::string("1"));
  posted.set("heading", "1: posted " + desk_time(filed->leaf.timestamp_ms));
  // The voucher from the ledger is its present state, so once it has changed, the lines first
  // posted are in the first change's "before". Posted at 100, then altered to 120 and to 150, v
  // holds 150 and the first "before" holds 100.
  posted.set("lines", lines_of(changes.empty() ? v : *changes.front().before));
  record_of(posted, spine, leaf);
  versions.push_back(posted);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const BookChange& change = changes[i];
    const bool cancelled = change.kind == BookChange::Kind::kCancelled;
    Values version;
    // The posting is version 1, so the change at index 0 is version 2.
    version.set("number", std::to_string(i + 2));
    version.set("heading", std::to_string(i + 2) + ": " + (cancelled ? "cancelled" : "altered") +
                               " by " + change.user + ", " + desk_time(change.leaf.timestamp_ms) +
                               " (leaf " + std::to_string(change.leaf.index) + ")");
    // A change without an "after" left no voucher in force, so the version says that it moves
    // nothing in place of showing lines.
    if (change.after) {
      // Both dates are given only when the change moved the voucher to another time.
      if (change.after->timestamp_ms != change.before->timestamp_ms) {
        version.set("redated", desk_day(change.after->timestamp_ms));
        version.set("was_dated", desk_day(change.before->timestamp_ms));
      }
      version.set("lines", lines_of(*change.after));
    } else {
      version.set("moves_nothing", true);
    }
    // Uses the change's own leaf, not the voucher's, so each version shows the record chained for
    // that step.
    record_of(version, spine, change.leaf.index);
    versions.push_back(version);
  }
  values.set("versions", versions);
  return framed("Voucher " + v.voucher_id, render("voucher", values));
}

std::string voucher_form_page(const Ledger& ledger, const VoucherForm& entered,
                              std::string_view refusal, std::string_view csrf,
                              std::optional<std::uint64_t> altering) {
  Values values;
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  // Tests whether a leaf was given, not its value, so leaf 0 also counts as altering. Leaf 42
  // posts to /vouchers/42/alter.
  values.set("action",
             altering ? "/vouchers/" + std::to_string(*altering) + "/alter" : "/vouchers/new");
  if (const std::optional<BookDay> closed = ledger.closed_through()) {
    values.set("closed_through", day_text(*closed));
  }
  values.set("csrf", std::string(csrf));
  values.set("types", type_options(entered.type));
  values.set("date", entered.date);
  values.set("voucher_id", entered.voucher_id);
  values.set("narration", entered.narration);
  values.set("account_list", account_list(ledger));
  Values lines = value_list();
  // Short entries are filled up with blank rows: with two lines entered, rows 3 to 6 are empty.
  // voucher_of skips such rows when the form comes back.
  for (std::size_t i = 0; i < kFormLines; ++i) {
    const VoucherForm::Line line =
        i < entered.lines.size() ? entered.lines[i] : VoucherForm::Line{};
    Values row;
    row.set("n", std::to_string(i + 1));
    row.set("account", line.account);
    row.set("debit", line.debit);
    row.set("credit", line.credit);
    lines.push_back(row);
  }
  values.set("lines", lines);
  if (!entered.duplicate.empty()) values.set("duplicate", entered.duplicate);
  if (altering) {
    values.set("altering", true);
  }
  return framed(altering ? "Alter voucher " + entered.voucher_id : std::string("New voucher"),
                render("voucher_form", values));
}

VoucherForm form_of_voucher(const FiledVoucher& filed) {
  VoucherForm form;
  const Voucher& v = filed.voucher;
  form.type = voucher_type_name(v.voucher_type);
  form.date = desk_day(v.timestamp_ms);
  form.voucher_id = v.voucher_id;
  form.narration = v.narration;
  for (const VoucherEntry& entry : v.entries) {
    const std::string amount = rupees(entry.amount_paisa);
    std::string plain;
    // The amount fields take digits and a point, so the grouping commas must go: 1,18,000.50
    // becomes 118000.50. Otherwise an untouched amount could be refused when the form is sent.
    for (const char c : amount) {
      if (c != ',') plain += c;
    }
    form.lines.push_back(
        {entry.ledger_id, entry.is_debit ? plain : "", entry.is_debit ? "" : plain});
  }
  return form;
}

Result<Voucher> voucher_of(const VoucherForm& form) {
  Voucher voucher;
  const std::optional<VoucherType> type = voucher_type_named(form.type);
  if (!type) return fail(ErrorKind::kInvalidArgument, "no voucher type " + form.type);
  voucher.voucher_type = *type;
  const std::optional<BookDay> day = read_day(form.date);
  if (!day) return fail(ErrorKind::kInvalidArgument, "the date is a day, DD-MM-YYYY");
  // The form holds a day and no time, so the voucher is dated at the first millisecond of that
  // day.
  voucher.timestamp_ms = first_ms(*day);
  voucher.voucher_id = form.voucher_id;
  voucher.narration = form.narration;
  for (std::size_t i = 0; i < form.lines.size(); ++i) {
    const VoucherForm::Line& line = form.lines[i];
    if (line.account.empty() && line.debit.empty() && line.credit.empty()) continue;
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (line.account.empty()) return fail(ErrorKind::kInvalidArgument, where + "no account");
    // True when both sides are empty and also when both are filled; either way the line has no
    // single amount.
    if (line.debit.empty() == line.credit.empty()) {
      return fail(ErrorKind::kInvalidArgument, where + "a debit or a credit, not both");
    }
    // Just one side is filled by now, so this picks the text that was typed, and the message below
    // can quote it.
    const std::string& amount = line.debit.empty() ? line.credit : line.debit;
    const std::optional<Paisa> paisa = parse_rupees(amount);
    if (!paisa) {
      return fail(
          ErrorKind::kInvalidArgument,
          where + "\"" + amount + "\" is not rupees (digits, a point and at most two more)");
    }
    // The side comes from which field was filled. The form has no field for a line's narration, so
    // the entry is made without one.
    voucher.entries.push_back(
        VoucherEntry{line.account, std::nullopt, *paisa, !line.debit.empty()});
  }
  // Only the fields have been checked: debits are not compared with credits, and a form of blank
  // lines gives a voucher with no entries.
  return voucher;
}

}  // namespace halvercott::tools
