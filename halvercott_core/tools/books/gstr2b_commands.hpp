// halvercott-books gstr2b: the portal's GSTR-2B kept with the books, matched to the purchase
// register, and pairs made by hand. The rules are document entry's.
#pragma once

#include "books/book_command.hpp"

namespace halvercott::tools {

// `gstr2b import < FILE`, `gstr2b reconcile --period MMYYYY [--csv]`,
// `gstr2b pair GSTIN NUMBER VOUCHER --period MMYYYY`.
int run_gstr2b(BookArgs& args);

}  // namespace halvercott::tools
