/*
 * Carries the GST commands from parsed arguments to printed result: showing and changing settings,
 * posting invoices from standard input, and writing returns and e-invoices. The handlers share the
 * open store in BookArgs and take the shop's details from its settings, so what run_set keeps is
 * what the later commands work with. Each handler returns the exit status, and those that write a
 * return pass on the status of the writer they call.
 */
#include "books/gst_entry.hpp"

#include "books/book_entry.hpp"

#include <algorithm>
#include <iostream>
#include <vector>

#include "halvercott/entry/gst_documents.hpp"
#include "halvercott/entry/setting_check.hpp"
#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "text/book_text.hpp"
#include "text/entry_text.hpp"
#include "text/gst_files.hpp"
#include "text/gstr3b_text.hpp"

namespace halvercott::tools {

// Prints in two passes: first the names in kGstSettings in their own order, set or not, so a shop
// sees what is still to be filled in; then whatever else the store holds.
int run_settings(BookArgs& args) {
  const std::vector<BookSetting> settings = args.store.settings();
  const auto find = [&](std::string_view name) {
    return std::ranges::find(settings, name, &BookSetting::name);
  };
  for (const GstSettingName& setting : kGstSettings) {
    std::cout << left(std::string(setting.name), 16) << "  ";
    if (const auto found = find(setting.name); found != settings.end()) {
      std::cout << found->value << "  (" << found->user << ", leaf " << found->leaf << ")\n";
    } else {
      std::cout << "not set: " << setting.holds << "\n";
    }
  }
  for (const BookSetting& setting : settings) {
    // Names from the table were printed by the first pass, so skipping them here keeps a setting
    // from appearing twice.
    if (gst_setting(setting.name) != nullptr) continue;
    // A GSTR-2B file kept whole is named, not printed.
    const bool file =
        setting.name.starts_with("gstr2b.") && setting.name.find(".pair.") == std::string::npos;
    std::cout << left(setting.name, 16) << "  "
              << (file ? "the GSTR-2B file, " + std::to_string(setting.value.size()) + " bytes"
                       : setting.value)
              << "  (" << setting.user << ", leaf " << setting.leaf << ")\n";
  }
  return 0;
}

int run_set(BookArgs& args) {
  const std::string& name = args.words[0];
  // A missing second word becomes an empty optional, which is how a setting is cleared. That
  // differs from passing an empty string as VALUE, which still reaches check_setting as a value.
  const std::optional<std::string> value =
      args.words.size() > 1 ? std::optional<std::string>(args.words[1]) : std::nullopt;
  const Result<std::optional<std::string>> kept = check_setting(args.store.ledger(), name, value);
  if (!kept) {
    // An unknown name is a mistake in the command and gives kUsageError; a known name with a value
    // that is turned down gives kFailed.
    if (kept.error().kind() == ErrorKind::kNotFound) {
      std::cerr << "halvercott-books: " << name << " is not a setting; `settings` lists them\n";
      return kUsageError;
    }
    std::cout << "refused: " << kept.error().message() << "\n";
    return kFailed;
  }
  // What is stored and echoed is the value check_setting returned, not the word as typed, so any
  // change made by the check shows in the output. The user is dereferenced untested and must be
  // set by now.
  if (Status changed = args.store.change_setting(name, *kept, *args.user); !changed) {
    std::cout << "refused: " << changed.error().message() << "\n";
    return kFailed;
  }
  std::cout << name << (*kept ? " is " + **kept : std::string(" is cleared")) << "\n";
  return 0;
}

int run_invoice(BookArgs& args) {
  Result<EnteredUnits<EnteredInvoice>> read = read_invoices(std::cin, args.as_csv);
  if (!read) {
    std::cerr << "halvercott-books: " << read.error().message() << "\n";
    return kUsageError;
  }
  // Faults found while reading travel with the good units, so one bad entry does not stop the
  // others and the closing report can cover both. The callback prints a line per document, saying
  // "already posted" in place of the figures when its flag is set.
  const PostingReport done = post_documents(
      args.store.ledger(), settings_of(args.store), std::move(read->units), std::move(read->faults),
      [](const TaxedInvoice& taxed, bool already) {
        std::cout << taxed.invoice.number << ": "
                  << (already ? std::string("already posted") : document_figures(taxed)) << "\n";
      });
  return print_posting(std::cout, "invoices", done);
}

int run_gstr1(BookArgs& args) {
  // The period is a year and month pair, in that order, though it is typed as MMYYYY: 042024 is
  // passed on as 2024 and 4.
  return write_gstr1(std::cout, std::cerr, args.store.ledger(), settings_of(args.store),
                     args.period->first, args.period->second);
}

int run_gstr3b(BookArgs& args) {
  return write_gstr3b(std::cout, std::cerr, args.store.ledger(), settings_of(args.store),
                      args.period->first, args.period->second, args.as_text);
}

int run_e_invoice(BookArgs& args) {
  BookStore& store = args.store;
  // The leaf must already be filled in; main does so for commands whose table entry has
  // names_voucher. Having a leaf does not prove there is a voucher at it, hence the test that
  // follows.
  const std::optional<FiledVoucher> filed = store.ledger().voucher_at(*args.leaf);
  if (!filed) {
    std::cerr << "halvercott-books: no voucher was posted at leaf " << *args.leaf << "\n";
    return kFailed;
  }
  // The seller's details come from the settings, so settings that do not make a usable GstBooks
  // end the command before the buyer is looked up.
  const Result<GstBooks> books = gst_books(settings_of(store));
  if (!books) {
    std::cerr << "halvercott-books: " << books.error().message() << "\n";
    return kFailed;
  }
  const EInvoiceBuyer buyer = e_invoice_buyer(store.ledger(), settings_of(store), *filed, *books);
  const Result<std::string> json =
      e_invoice_json(*filed, books->seller, buyer, args.export_details);
  // The JSON is printed only once it is complete, so a failure leaves standard output empty and a
  // redirected file never holds half an invoice.
  if (!json) {
    std::cerr << "halvercott-books: " << json.error().message() << "\n";
    return kFailed;
  }
  std::cout << *json << "\n";
  return 0;
}

}  // namespace halvercott::tools
