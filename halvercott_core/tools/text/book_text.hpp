// How the books tools write money, dates and tables: rupees in the Indian grouping, days and
// times in Indian Standard Time, aligned columns and CSV fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/entry/entry_lines.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/ledger/rupees.hpp"

namespace halvercott::tools {

// A month's name, 1 January to 12 December, as a return's title has it: "GSTR-3B of December 2026".
inline std::string_view month_name(int month) {
  static constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view();
}

// Paisa as rupees with the Indian grouping: the last three digits, then pairs.
inline std::string rupees(std::uint64_t paisa) { return indian_rupees(paisa); }

inline std::uint64_t magnitude(BalancePaisa balance) {
  return balance >= 0 ? static_cast<std::uint64_t>(balance)
                      : std::uint64_t{0} - static_cast<std::uint64_t>(balance);
}

inline std::string balance_text(BalancePaisa balance) {
  return rupees(magnitude(balance)) + (balance >= 0 ? " Dr" : " Cr");
}

inline std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A CSV text field (never an amount), quoted when it holds a comma, a quotation mark or a line
// break. A text a spreadsheet would run as a formula (one beginning with =, +, -, @, a tab or a
// carriage return, after any apostrophes) is written after one more apostrophe, which a
// spreadsheet shows as text and the books' CSV readers take off again (csv_text_as_typed).
inline std::string csv(std::string_view field) {
  std::string text;
  if (csv_text_is_escaped(field)) text += '\'';
  text += field;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// A time as "YYYY-MM-DD HH:MM" in Indian Standard Time, and the day alone.
inline std::string ist_time(std::int64_t ms) { return ist_minute_text(ms); }
inline std::string ist_day(std::int64_t ms) { return day_text(day_of(ms)); }

// An account's name by its id, "" for one the books do not hold: what the listings print beside
// an id.
using AccountNames = std::function<std::string(std::string_view id)>;

inline AccountNames names_of(const Ledger& ledger) {
  return [&ledger](std::string_view id) {
    std::optional<LedgerAccount> account = ledger.account(id);
    return account ? std::move(account->name) : std::string();
  };
}

// Whether a filed voucher was cancelled or altered, as the listings mark it ("" for neither).
inline std::string_view voucher_status(const FiledVoucher& filed) {
  if (filed.cancelled) return "cancelled";
  return filed.changed.index != 0 ? "altered" : "";
}

// A signed amount in rupees, "-" before a negative one.
inline std::string signed_rupees(BalancePaisa paisa) { return indian_rupees_signed(paisa); }

}  // namespace halvercott::tools
