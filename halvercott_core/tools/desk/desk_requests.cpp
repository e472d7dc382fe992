/*
 * Turns what a browser sends into the values the desk's routes work with, and sends their pages
 * and CSV files back. A missing or unreadable date or number is not refused here: the readers fall
 * back to the caller's default, to 0 or to no value. The form readers instead keep each field as
 * the text that came, so a refused form can be shown again as it was filled in. After a save, a
 * notice naming the voucher is set for the page that follows.
 */
#include <charconv>
#include <chrono>

#include "desk/desk_context.hpp"
#include "desk/page_values.hpp"
#include "desk/signed_in.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

// An empty string stands for books with no closed day, so callers need not handle the missing day
// themselves.
std::string Desk::closed_day() const {
  const std::optional<BookDay> closed = ledger.closed_through();
  return closed ? day_text(*closed) : std::string();
}

void html_page(httplib::Response& response, std::string text, int status) {
  response.status = status;
  response.set_content(std::move(text), "text/html; charset=utf-8");
}

// Sent as an attachment, so the browser saves it instead of showing it. The name goes between the
// quotes as given and must hold no quote or line break itself.
void csv_file(httplib::Response& response, std::string text, std::string_view name) {
  response.set_header("Content-Disposition", "attachment; filename=\"" + std::string(name) + "\"");
  response.set_content(std::move(text), "text/csv; charset=utf-8");
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

BookDay day_param(const httplib::Request& request, const char* name, BookDay otherwise) {
  if (!request.has_param(name)) return otherwise;
  return read_day(request.get_param_value(name)).value_or(otherwise);
}

// The whole text must be a number: "12" gives 12, while "12x", "-1", an empty text or a number too
// large for 64 bits gives 0. A caller cannot tell a 0 that was sent from a missing one.
std::uint64_t number_param(const httplib::Request& request, const char* name) {
  if (!request.has_param(name)) return 0;
  const std::string text = request.get_param_value(name);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

// Reads the first group of the route's pattern, so it serves only routes whose pattern has one.
// Text with no leading digits, or too large a number, leaves the leaf at 0.
std::uint64_t leaf_of(const httplib::Request& request) {
  std::uint64_t leaf = 0;
  const std::string text = request.matches[1];
  (void)std::from_chars(text.data(), text.data() + text.size(), leaf);
  return leaf;
}

// A bound that cannot be read keeps the value StatementRequest starts with. The page's starting
// leaf is not read here; the statement page's route adds it.
StatementRequest statement_asked(const httplib::Request& request) {
  StatementRequest asked;
  if (const std::optional<BookDay> from = read_day(request.get_param_value("from"))) {
    asked.from_ms = first_ms(*from);
  }
  if (const std::optional<BookDay> to = read_day(request.get_param_value("to"))) {
    asked.to_ms = last_ms(*to);
  }
  return asked;
}

std::optional<std::pair<int, int>> month_param(const httplib::Request& request) {
  const std::string period = request.get_param_value("period");
  // Checked before std::stoi, which throws on text that is not a number. "042025" passes and comes
  // back as {2025, 4}, the year first; "132025" is turned away by the month's range below.
  if (period.size() != 6 ||
      !std::ranges::all_of(period, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int month = std::stoi(period.substr(0, 2));
  if (month < 1 || month > 12) return std::nullopt;
  return std::pair{std::stoi(period.substr(2)), month};
}

std::pair<int, int> month_asked(const httplib::Request& request) {
  const BookDay today = day_of(now_ms());
  return month_param(request).value_or(std::pair{int{today.year}, int{today.month}});
}

// Both defaults come from today, not from the other bound: asking only for an end still starts the
// period at the start of today's financial year.
std::pair<std::int64_t, std::int64_t> period_of(const httplib::Request& request) {
  const BookDay today = day_of(now_ms());
  const BookDay from = day_param(request, "from", financial_year_start(today));
  const BookDay to = day_param(request, "to", today);
  return {first_ms(from), last_ms(to)};
}

VoucherForm voucher_form_of(const httplib::Request& request) {
  VoucherForm form;
  form.type = request.get_param_value("type");
  form.date = request.get_param_value("date");
  form.voucher_id = request.get_param_value("voucher_id");
  form.narration = request.get_param_value("narration");
  form.user = request.get_param_value("user");
  // The fields count from 1, account_1 to the last of kFormLines. Rows left blank are kept as
  // empty lines, so each row stays in its place when the form is shown again.
  for (std::size_t i = 1; i <= kFormLines; ++i) {
    const std::string n = std::to_string(i);
    form.lines.push_back({request.get_param_value("account_" + n),
                          request.get_param_value("debit_" + n),
                          request.get_param_value("credit_" + n)});
  }
  return form;
}

// The first kInvoiceItems rows are read whether filled or not; after them reading stops at the
// first row that sent no hsn_ field, so rows must be numbered without a gap.
InvoiceForm invoice_form_of(const httplib::Request& request) {
  InvoiceForm form;
  form.document = request.get_param_value("document");
  form.number = request.get_param_value("number");
  form.date = request.get_param_value("date");
  form.party = request.get_param_value("party");
  form.narration = request.get_param_value("narration");
  form.place_of_supply = request.get_param_value("place_of_supply");
  form.amends_number = request.get_param_value("amends_number");
  form.amends_date = request.get_param_value("amends_date");
  form.user = request.get_param_value("user");
  // As many items as the form has rows (a document altered may have more than a new one), up
  // to the thousand an e-invoice may hold.
  for (std::size_t i = 1;
       i <= kInvoiceItems || (i <= 1000 && request.has_param("hsn_" + std::to_string(i))); ++i) {
    const auto item = [&](const char* name) {
      return request.get_param_value(std::string(name) + "_" + std::to_string(i));
    };
    form.items.push_back({item("description"), item("hsn"), item("quantity"), item("unit"),
                          item("price"), item("discount"), item("rate")});
  }
  return form;
}

// With page_leaf 0, on a list, `saved` holds the new voucher's leaf: saved=17 announces voucher 17
// and links to /vouchers/17. On a voucher's own page the leaf is already known and `saved` holds
// the word for what was done; any other word sets no notice.
void note_saved(const Desk& desk, const httplib::Request& request, std::uint64_t page_leaf) {
  const std::string saved = request.get_param_value("saved");
  const std::uint64_t leaf = page_leaf != 0 ? page_leaf : number_param(request, "saved");
  const char* did = page_leaf == 0         ? "Saved"
                    : saved == "altered"   ? "Altered"
                    : saved == "cancelled" ? "Cancelled"
                                           : nullptr;
  if (saved.empty() || did == nullptr) return;
  const std::optional<FiledVoucher> filed = desk.ledger.voucher_at(leaf);
  if (!filed) return;
  const Voucher& v = filed->voucher;
  Paisa total = 0;
  // Only the debits are added, since a voucher's debits and credits balance: 500 debited against
  // credits of 300 and 200 is a voucher for 500, not 1,000.
  for (const VoucherEntry& entry : v.entries) total += entry.is_debit ? entry.amount_paisa : 0;
  total = gst_document_value(v).value_or(total);  // a GST document's value, as the day book's
  set_notice_now(Notice{std::string(did) + " " + std::string(voucher_type_title(v.voucher_type)) +
                            " " + v.voucher_id + " of " + desk_day(v.timestamp_ms) + " for " +
                            rupees(total) + ".",
                        "/vouchers/" + std::to_string(leaf), "Open " + v.voucher_id});
}

}  // namespace halvercott::tools
