/*
 * Writes one month's GSTR-1 JSON to `out` once the settings yield a GSTIN, then works out the
 * month's summary just to name the vouchers the return omits.
 */
#include "text/gst_files.hpp"

#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/gst/gstr1.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

int write_gstr1(std::ostream& out, std::ostream& err, const Ledger& ledger,
                const SettingReader& settings, int year, int month) {
  const std::optional<std::string> gstin = settings("gst.gstin");
  if (!gstin) {
    err << "halvercott-books: gst.gstin is not set (the shop's own GSTIN)\n";
    return 1;
  }
  const Result<std::string> json = gstr1_json(ledger, *gstin, year, month);
  if (!json) {
    err << "halvercott-books: " << json.error().message() << "\n";
    return 1;
  }
  out << *json << "\n";
  // A sale whose tax was posted by hand is in no table: say so.
  const BookDay first{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), 1};
  // A summary that fails is passed over and the status stays 0, as the JSON is already written.
  // The nullopt keeps the names off `out`.
  if (const Result<GstSummary> summary =
          gst_summary(ledger, first_ms(first), last_ms_of_month(first))) {
    name_left_out(out, err, summary->without_detail, std::nullopt);
  }
  return 0;
}

}  // namespace halvercott::tools
