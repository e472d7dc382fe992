// Vouchers entered without code: read from JSON Lines or CSV, as the store's page gives the
// formats. Each voucher read is kept with the line it starts on; each that cannot be read is a
// fault naming its line and why, and none of it is kept.
//
// Thread safety: the functions are pure; read_vouchers reads the stream it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/entry/entry_lines.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

struct EnteredVoucher {
  std::size_t line = 0;  // the input line it starts on, from 1
  Voucher voucher;
  std::string retry_key;  // "" for none
};

struct EnteredVouchers {
  std::vector<EnteredVoucher> vouchers;  // in input order
  std::vector<InputFault> faults;        // in input order
};

// Reads every line of `in`: JSON Lines (one voucher object a line) or, with `as_csv`, CSV rows
// under the header "voucher_id,date,type,narration,account,debit,credit,retry_key", one row a
// voucher line, a voucher's rows together. Fails with kIoError when `in` cannot be read, and
// kMalformed when a CSV input lacks its header.
[[nodiscard]] Result<EnteredVouchers> read_vouchers(std::istream& in, bool as_csv);

// One voucher object as a JSON Lines line holds it (for a correction given alone).
[[nodiscard]] Result<EnteredVoucher> parse_voucher_json(std::string_view text);

// A decimal text with at most `places` digits after its point, as an integer of that many places
// ("2.5" with 3 places: 2500); nothing when it is not one or does not fit in 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_decimal(std::string_view text, std::size_t places);

// Rupees as written in the input, "1180", "1180.5" or "1180.50", or in the Indian grouping the
// books print ("1,180.50", "5,00,000"; not "1,18,0" or "500,000"): paisa, or nothing when that
// is not the text or the amount is 0 or does not fit.
[[nodiscard]] std::optional<Paisa> parse_rupees(std::string_view text);

// The type named as the input names it ("sales", "purchase", "receipt", "payment", "journal",
// "contra", "credit_note", "debit_note").
[[nodiscard]] std::optional<VoucherType> voucher_type_named(std::string_view name);

// The name the input gives `type` ("sales", ...): voucher_type_named's other way.
[[nodiscard]] std::string_view voucher_type_name(VoucherType type);

// The group of its code text ("sundry_debtors", ...; account_group_text's) or of its name in any
// case ("Sundry debtors", "sundry debtors"; account_group_title's).
[[nodiscard]] std::optional<AccountGroup> account_group_named(std::string_view name);

}  // namespace halvercott
