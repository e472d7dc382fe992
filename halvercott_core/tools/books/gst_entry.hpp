// What halvercott-books keeps for a shop's GST: its settings (its own GSTIN and the accounts
// its documents post to), and its invoices and notes entered item by item, taxed and posted,
// and the files it writes for the portal. Each prints what it did and returns the tool's status;
// the rules are document entry's and the GST module's.
#pragma once

#include "books/book_command.hpp"

namespace halvercott::tools {

// The table's handlers: settings, set, invoice, gstr1 and e-invoice.
int run_settings(BookArgs& args);
int run_set(BookArgs& args);
int run_invoice(BookArgs& args);
int run_gstr1(BookArgs& args);
int run_gstr3b(BookArgs& args);
int run_e_invoice(BookArgs& args);

}  // namespace halvercott::tools
