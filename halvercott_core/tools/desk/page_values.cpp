/*
 * Turns ledger values into the text and option lists that the desk's templates show. The functions
 * keep no state, and each call builds its answer afresh from its arguments.
 */
#include "desk/page_values.hpp"

#include <algorithm>

#include "halvercott/entry/e_way_bills.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "text/book_text.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

std::string amount_text(Paisa paisa) { return paisa == 0 ? std::string() : rupees(paisa); }

std::string quantity_text(std::uint64_t milli) {
  std::string text = std::to_string(milli / 1000);
  if (const std::uint64_t part = milli % 1000; part != 0) {
    // Adding 1000 keeps the leading zeros: for 2050 the part is 50, 1050 loses its first digit to
    // give 050, the last zero goes, and the answer is 2.05. The part is not zero here, so the
    // trimming stops at some digit.
    std::string digits = std::to_string(part + 1000).substr(1);
    while (digits.ends_with('0')) digits.pop_back();
    text += '.' + digits;
  }
  return text;
}

std::string type_name(VoucherType type) { return std::string(voucher_type_title(type)); }

std::string group_title(AccountGroup group) {
  std::string text(account_group_text(group));
  std::ranges::replace(text, '_', ' ');
  // The shift works on ASCII only and needs the code to start with a small letter.
  if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

Values type_options(std::string_view selected) {
  Values options = value_list();
  for (const char* type : {"journal", "receipt", "payment", "contra", "sales", "purchase",
                           "credit_note", "debit_note"}) {
    Values option;
    option.set("code", std::string(type));
    // A code not in the list, the empty one included, selects none.
    option.set("selected", selected == type);
    options.push_back(option);
  }
  return options;
}

Values account_list(const Ledger& ledger) {
  Values accounts = value_list();
  for (const LedgerAccount& account : ledger.accounts()) {
    Values item;
    item.set("id", account.id);
    item.set("name", account.name);
    accounts.push_back(item);
  }
  return accounts;
}

std::string desk_day(std::int64_t ms) { return indian_day_text(day_of(ms)); }

std::string e_way_bill_text(const SettingReader& settings, std::uint64_t leaf) {
  const std::optional<EWayBillNumber> bill = e_way_bill_number(settings, leaf);
  return bill ? e_way_bill_said(*bill) : "";
}

std::string desk_time(std::int64_t ms) {
  return desk_day(ms) + ist_minute_text(ms).substr(10);  // " HH:MM"
}

}  // namespace halvercott::tools
