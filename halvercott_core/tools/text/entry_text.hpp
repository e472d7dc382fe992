// How the books tool and the desk say what document entry did: the refusals and the summary of
// a posting, and a GST document's figures.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "halvercott/entry/posting.hpp"
#include "halvercott/gst/gst_invoice.hpp"

namespace halvercott::tools {

// Prints each refusal as "line N: refused: reason" and the summary, "posted 3 vouchers, already
// posted 1, refused 2" (`units` the word: "vouchers"), or when the books refused a batch whole,
// what was posted before and why. Returns the tool's status: 0 when all were posted, 1 when
// some were refused, 2 when the books refused a batch.
int print_posting(std::ostream& out, std::string_view units, const PostingReport& report);

// A document's figures as `invoice` prints them: "taxable value 1,00,000.00, CGST 9,000.00,
// SGST 9,000.00, IGST 0.00, round-off 0.00, value 1,18,000.00".
[[nodiscard]] std::string document_figures(const TaxedInvoice& taxed);

}  // namespace halvercott::tools
