/*
 * Builds JSON by joining strings: text, amount, decimal and day_text each turn one value into
 * characters, and object and array put finished pieces between brackets with commas. Only text
 * quotes and escapes, so a date from day_text has to pass through it, and keys and elements are
 * written exactly as given.
 */
#include "gst/return_json.hpp"

#include <algorithm>
#include <limits>

#include "halvercott/ledger/book_dates.hpp"
#include "spine/json_text.hpp"

namespace halvercott::gst_json {

std::string text(std::string_view value) {
  std::string out;
  if (!append_json_string(out, value)) out = "\"\"";
  return out;
}

std::string amount(BalancePaisa paisa) {
  const bool negative = paisa < 0;
  // Negated as unsigned, so that even the lowest signed value has a magnitude. For -5 the size is
  // 5, which gives 0 rupees and 05, written -0.05.
  const std::uint64_t size =
      negative ? 0 - static_cast<std::uint64_t>(paisa) : static_cast<std::uint64_t>(paisa);
  std::string cents = std::to_string(size % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return (negative ? "-" : "") + std::to_string(size / 100) + "." + cents;
}

std::string decimal(std::int64_t value, int places) {
  std::uint64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const bool negative = value < 0;
  const std::uint64_t size =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string out = (negative ? "-" : "") + std::to_string(size / scale);
  std::string part = std::to_string(size % scale);
  // The remainder loses its leading zeros in to_string, and they must be back before the trailing
  // ones are cut: 1805 with two places leaves 5, padded to 05, and gives 18.05.
  part.insert(0, static_cast<std::size_t>(places) - part.size(), '0');
  while (!part.empty() && part.back() == '0') part.pop_back();
  return part.empty() ? out : out + "." + part;
}

std::string day_text(std::int64_t ms, char separator) {
  const BookDay day = day_of(ms);
  const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return two(day.day) + separator + two(day.month) + separator + std::to_string(day.year);
}

BalancePaisa document_value(const Voucher& voucher, bool items_debit) {
  constexpr Paisa kMax = std::numeric_limits<BalancePaisa>::max();
  BalancePaisa value = 0;
  for (const VoucherEntry& entry : voucher.entries) {
    // With no line left after this test the value stays 0.
    if (!entry.tax && entry.is_debit != items_debit) {
      value = std::max(value, static_cast<BalancePaisa>(std::min(entry.amount_paisa, kMax)));
    }
  }
  return value;
}

std::string object(const std::vector<Member>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += value;
  }
  return out + "}";
}

std::string array(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (const std::string& element : elements) {
    if (out.size() > 1) out += ',';
    out += element;
  }
  return out + "]";
}

}  // namespace halvercott::gst_json
