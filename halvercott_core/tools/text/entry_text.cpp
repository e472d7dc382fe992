/*
 * Turns the outcome of a posting run into printed lines and an exit status, and writes a taxed
 * invoice's figures as one line of rupee text.
 */
#include "text/entry_text.hpp"

#include "text/book_text.hpp"

namespace halvercott::tools {

int print_posting(std::ostream& out, std::string_view units, const PostingReport& report) {
  const auto summary = [&] {
    out << "posted " << report.posted << " " << units << ", already posted " << report.already;
  };
  // Tested before anything is printed: a refused batch returns from here with the counts so far,
  // and the loop over refused lines does not run.
  if (!report.batch) {
    summary();
    out << "; then the books refused the rest: " << report.batch.error().message() << "\n";
    return 2;
  }
  for (const InputFault& fault : report.refused) {
    out << "line " << fault.line << ": refused: " << fault.reason << "\n";
  }
  summary();
  out << ", refused " << report.refused.size() << "\n";
  return report.refused.empty() ? 0 : 1;
}

std::string document_figures(const TaxedInvoice& t) {
  return "taxable value " + rupees(t.taxable_paisa) + ", CGST " + rupees(t.cgst_paisa) + ", SGST " +
         rupees(t.sgst_paisa) + ", IGST " + rupees(t.igst_paisa) + ", round-off " +
         signed_rupees(t.round_off_paisa) + ", value " + rupees(t.total_paisa);
}

}  // namespace halvercott::tools
