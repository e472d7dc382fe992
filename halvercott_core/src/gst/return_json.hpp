// The JSON texts of the GST portal's files (the return, the e-invoice), written as the portal's
// tools write them: members in their order, numbers with the decimals the portal asks for.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::gst_json {

// A quoted JSON string (the books hold UTF-8 text alone; another is written empty).
[[nodiscard]] std::string text(std::string_view value);

// An amount of a document's line as a signed figure, kept at the signed range's top when above.
[[nodiscard]] inline BalancePaisa signed_paisa(Paisa paisa) {
  constexpr auto kMax = static_cast<Paisa>(std::numeric_limits<BalancePaisa>::max());
  return static_cast<BalancePaisa>(paisa > kMax ? kMax : paisa);
}

// Sums that note when one leaves the signed range, for a file to fail once at its end.
struct Adder {
  bool overflowed = false;
  void operator()(BalancePaisa& total, BalancePaisa amount) {
    constexpr BalancePaisa kMax = std::numeric_limits<BalancePaisa>::max();
    constexpr BalancePaisa kMin = std::numeric_limits<BalancePaisa>::min();
    if ((amount > 0 && total > kMax - amount) || (amount < 0 && total < kMin - amount)) {
      overflowed = true;
      return;
    }
    total += amount;
  }
  void operator()(GstAmounts& total, const GstAmounts& amounts) {
    (*this)(total.taxable_paisa, amounts.taxable_paisa);
    (*this)(total.cgst_paisa, amounts.cgst_paisa);
    (*this)(total.sgst_paisa, amounts.sgst_paisa);
    (*this)(total.igst_paisa, amounts.igst_paisa);
  }
};

// Paisa as rupees with two decimals: 1180.50, -12.05.
[[nodiscard]] std::string amount(BalancePaisa paisa);

// An integer of `places` decimals written as a number without trailing zeros: 18, 0.25, 2.125.
[[nodiscard]] std::string decimal(std::int64_t value, int places);

// A rate in hundredths of a per cent as a per cent: 18, 0.25, 7.5.
[[nodiscard]] inline std::string rate(std::uint32_t rate_bps) { return decimal(rate_bps, 2); }

// The day of `ms` in India as the portal writes dates: DD-MM-YYYY, or with `separator` '/'.
[[nodiscard]] std::string day_text(std::int64_t ms, char separator);

// The value of a GST document's voucher: its party's line, the largest without GST detail on the
// side the items are not (`items_debit` says which side they are).
[[nodiscard]] BalancePaisa document_value(const Voucher& voucher, bool items_debit);

using Member = std::pair<std::string_view, std::string>;  // a key and its JSON value

[[nodiscard]] std::string object(const std::vector<Member>& members);
[[nodiscard]] std::string array(const std::vector<std::string>& elements);

}  // namespace halvercott::gst_json
