// The values the desk's pages share: amounts as the tool prints them, voucher types and account
// groups as a page names them, and the lists several forms offer.
#pragma once

#include <string>
#include <string_view>

#include "desk/page.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// Rupees in the Indian grouping, or "" for none: how an amount's cell shows.
[[nodiscard]] std::string amount_text(Paisa paisa);

// A day as the desk shows it and takes it back, DD-MM-YYYY (an Indian shop's way); the instant
// `ms`'s day in Indian Standard Time.
[[nodiscard]] std::string desk_day(std::int64_t ms);
// The instant as "DD-MM-YYYY HH:MM" in Indian Standard Time.
[[nodiscard]] std::string desk_time(std::int64_t ms);

// A quantity in thousandths of a unit, as it is typed and shown: "2", "2.5", "0.125".
[[nodiscard]] std::string quantity_text(std::uint64_t milli);

// The e-way bill the portal made for the voucher at `leaf`, as a page says it ("181001234567,
// valid until 03-12-2026"), or "" when none was kept.
[[nodiscard]] std::string e_way_bill_text(const SettingReader& settings, std::uint64_t leaf);

// A voucher type as a page names it: "Receipt", "Credit note".
[[nodiscard]] std::string type_name(VoucherType type);

// A group's code text as a heading: "sundry_debtors" as "Sundry debtors".
[[nodiscard]] std::string group_title(AccountGroup group);

// The voucher types as a form's options ({code, selected}), in the order a shop uses them.
[[nodiscard]] Values type_options(std::string_view selected);

// Every account ({id, name}), for an account field to offer as it is typed (the _account_list
// partial's `account_list`).
[[nodiscard]] Values account_list(const Ledger& ledger);

}  // namespace halvercott::tools
