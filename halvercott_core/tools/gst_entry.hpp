// What halvercott-books keeps for a shop's GST: its settings (its own GSTIN and the accounts
// its documents post to), and its invoices and notes entered item by item, taxed and posted.
// Each prints what it did and returns the tool's status.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "book_command.hpp"
#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/store/book_store.hpp"

namespace halvercott::tools {

// Prints every GST setting, set or not, then any other setting the books hold. 0.
int print_settings(std::ostream& out, const BookStore& store);

// Sets the GST or party setting `name` to `value`, or clears it when there is none, for `user`,
// once the value is checked (an account setting names an account of the books, a tax account
// one of duties and taxes; a party setting an account). 0, 1 when it is refused, 2 for a name
// that is no setting.
int set_setting(std::ostream& out, BookStore& store, const std::string& name,
                const std::optional<std::string>& value, const std::string& user);

// Reads invoices and notes from `in` (JSON Lines, or CSV with `as_csv`), taxes each and posts
// it with its retry key, and prints each one's figures, each refusal ("line N: refused: why")
// and a summary. 0 when all were posted, 1 when some were refused, 2 when the input cannot be
// read.
int post_invoices(std::ostream& out, BookStore& store, std::istream& in, bool as_csv);

// The figures one document (a JSON Lines line of `invoice`'s input) would be posted with, as
// `invoice` prints them ("taxable value 1,00,000.00, CGST 9,000.00, ..., value 1,18,000.00"),
// or why `invoice` would refuse it; nothing is posted.
[[nodiscard]] Result<std::string> invoice_preview(BookStore& store, std::string_view line);

// Writes the e-invoice JSON (INV-01 v1.1) of the voucher posted at `leaf`, its seller from the
// settings and its buyer from its party's account and party.ACCOUNT.* settings. 0, or 1 when
// it cannot be made (naming the field).
int write_e_invoice(std::ostream& out, BookStore& store, std::uint64_t leaf);

// The customer of `filed`, a sale or note made by gst_voucher: its party's account (the line
// that is neither an item nor a tax or round-off) and what the party's settings give.
[[nodiscard]] EInvoiceBuyer buyer_of(BookStore& store, const FiledVoucher& filed,
                                     const GstBooks& books);

// Writes the GSTR-1 JSON of `month` of `year` for the shop the settings name. 0, or 1 when the
// shop's GSTIN is not set or the return cannot be made.
int write_gstr1(std::ostream& out, BookStore& store, int year, int month);

// The table's handlers: settings, set, invoice, gstr1 and e-invoice.
int run_settings(BookArgs& args);
int run_set(BookArgs& args);
int run_invoice(BookArgs& args);
int run_gstr1(BookArgs& args);
int run_e_invoice(BookArgs& args);

}  // namespace halvercott::tools
