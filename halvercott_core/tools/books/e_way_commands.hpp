// halvercott-books's e-way bills: the portal's bulk-generation file of some sales, the number
// and validity the portal gave one kept with the books, and the period's consignments that need
// one. The rules are the GST module's and document entry's.
#pragma once

#include "books/book_command.hpp"

namespace halvercott::tools {

// `e-way-bill VOUCHER... [--transporter GSTIN] [--transport-document NUMBER DATE] [--vehicle
// NUMBER] [--mode MODE] [--distance KM] [--force]`, or `e-way-bill VOUCHER --number N
// --valid-until DATE`.
int run_e_way_bill(BookArgs& args);

// `e-way-bills --from DATE --to DATE [--csv]`.
int run_e_way_bills(BookArgs& args);

}  // namespace halvercott::tools
