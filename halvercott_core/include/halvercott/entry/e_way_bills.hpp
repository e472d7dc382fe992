// The e-way bills of a shop's sales: the number and validity the portal gives a bill, kept with
// the books as a setting of the voucher's (chained like every setting), and the consignments of
// a period that need one.
//
// Example:
//   Status kept = record_e_way_bill(ledger, set, 42, "181001234567", BookDay{2027, 1, 6});
//   std::optional<EWayBillNumber> bill = e_way_bill_number(settings, 42);
//
// Thread safety: as the ledger's reads and the setting writer it calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/gst/e_way_bill.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// A bill the portal made: its twelve-digit number and the last day it is valid.
struct EWayBillNumber {
  std::string number;
  BookDay valid_until;

  friend bool operator==(const EWayBillNumber&, const EWayBillNumber&) = default;
};

// The setting names a voucher's bill is kept under: "eway.LEAF.number", "eway.LEAF.valid_until".
[[nodiscard]] std::string e_way_bill_setting(std::uint64_t leaf, std::string_view field);

// The bill recorded for the voucher posted at `leaf`, if any.
[[nodiscard]] std::optional<EWayBillNumber> e_way_bill_number(const SettingReader& settings,
                                                              std::uint64_t leaf);

// Keeps, through `set`, the bill the portal made for the sale posted at `leaf`. Checked first:
// fails, keeping nothing, with kNotFound when no voucher was posted there, kInvalidArgument when
// it is cancelled or not a sale, "the e-way bill number 18100123 is not twelve digits", or "the
// bill is valid until 2026-12-01, before its invoice's date 2026-12-03".
[[nodiscard]] Status record_e_way_bill(const Ledger& ledger, const SettingWriter& set,
                                       std::uint64_t leaf, const std::string& number,
                                       BookDay valid_until);

// The bills of the sales posted at `leaves`, travelling as `transport` says, all or none: the
// seller from the shop's settings, each buyer from its account and party settings. Fails as
// gst_books does when the shop's settings are not made, with kNotFound when no voucher was
// posted at a leaf, or as e_way_bill refuses the first that cannot be made.
[[nodiscard]] Result<std::vector<EWayBill>> make_e_way_bills(const Ledger& ledger,
                                                             const SettingReader& settings,
                                                             std::span<const std::uint64_t> leaves,
                                                             const EWayTransport& transport,
                                                             bool needed_or_not = false);

// A sale of the period whose goods need a bill (consignment value above the limit), and the bill
// recorded for it, if any.
struct EWayConsignment {
  std::uint64_t leaf = 0;
  std::string voucher_id;
  std::int64_t date_ms = 0;
  std::string buyer;                       // the name of the party's account
  std::optional<std::string> buyer_gstin;  // none: a consumer
  BalancePaisa consignment_paisa = 0;
  std::optional<EWayBillNumber> bill;
};

// The standing sales dated from `from_ms` to `to_ms` that need an e-way bill, in date order.
[[nodiscard]] std::vector<EWayConsignment> e_way_consignments(const Ledger& ledger,
                                                              const SettingReader& settings,
                                                              std::int64_t from_ms,
                                                              std::int64_t to_ms);

}  // namespace halvercott
