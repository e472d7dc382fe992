// The e-way bill of goods on the road: the portal's bulk-generation file (version 1.0.0621) for
// the shop's sales, checked before it is written as the e-way bill rules have it.
//
// A consignment needs a bill when its value is above Rs 50,000: its invoice's value, tax
// included, less its exempt goods (and its services, which are no goods). Part A is the
// invoice, its parties and its goods; Part B the vehicle (by road) or the transport document
// (by rail, air or ship). Part B may be left out only when the goods move by road within the
// state for at most 50 km. The distance is at most 4,000 km, and 1 to 100 km when both PINs
// are the same. A bill is valid for one day for each 200 km or part of it, from its generation
// (normal cargo).
//
// Example:
//   EWayTransport road{.vehicle = "MH12AB1234", .distance_km = 180};
//   Result<EWayBill> bill = e_way_bill(filed, seller, buyer, road);
//   std::string file = e_way_bill_file({bill->json});
//
// Thread safety: the functions are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// The consignment value above which goods moving need an e-way bill.
inline constexpr BalancePaisa kEWayBillLimitPaisa = 50'000'00;

// How the goods travel, as the code list numbers it.
enum class TransportMode : std::uint8_t { kRoad = 1, kRail = 2, kAir = 3, kShip = 4 };

// The mode `text` names ("road", "rail", "air", "ship"), if it names one.
[[nodiscard]] std::optional<TransportMode> transport_mode_named(std::string_view text) noexcept;

// Part B and the journey.
struct EWayTransport {
  std::string transporter_gstin;   // "" for none
  std::string transport_document;  // "" for none: the railway receipt, airway bill, bill of lading
  std::optional<std::int64_t> transport_document_ms = std::nullopt;
  std::string vehicle;  // "" for none: Part A alone
  TransportMode mode = TransportMode::kRoad;
  std::uint32_t distance_km = 0;
};

// Whether `vehicle` has the shape of an Indian registration number, spaces and hyphens apart:
// state, district, series and number (MH12AB1234, KA01A1234, DL1CAB1234), the Bharat series
// (22BH1234AB), or a temporary one (TR followed by 5 to 13 letters and digits).
[[nodiscard]] bool is_vehicle_number(std::string_view vehicle) noexcept;

// The same, as the portal takes it: capitals, without spaces and hyphens.
[[nodiscard]] std::string vehicle_number(std::string_view vehicle);

// The days a bill of a journey of `distance_km` is valid from its generation: one for each
// 200 km or part.
[[nodiscard]] std::uint32_t e_way_bill_validity_days(std::uint32_t distance_km) noexcept;

// The value of `filed`'s consignment: its invoice value, tax included, less its exempt goods and
// its services.
[[nodiscard]] BalancePaisa consignment_value(const FiledVoucher& filed);

struct EWayBill {
  std::string json;  // one element of the file's billLists
  BalancePaisa consignment_paisa = 0;
  std::uint32_t validity_days = 0;
};

// The bill of `filed`, a sale of the shop `seller` (tax invoice, or bill of supply when it
// carries no tax) to `buyer`, travelling as `transport` says. Fails with kInvalidArgument naming
// the first thing that stops it: "the voucher is cancelled", "an e-way bill is made for a sale:
// P-1 is a purchase", "an export's e-way bill is not made here", "INV-4 carries no goods, only
// services", "INV-2's consignment is worth 11,200.00, not above Rs 50,000: no e-way bill is
// needed" (unless `needed_or_not`), "the distance is 4,500 km, more than 4,000", "the distance is
// 140 km between the same PIN, more than 100", "Part B: a vehicle number is needed beyond 50 km
// or across states", "Part B: MH12 is not a vehicle number", "Part B: a journey by rail needs
// the transport document's number and date", "the transporter's GSTIN: ...", or a detail the
// books do not have ("toPincode: the buyer's PIN is not set (party.apex.pin)").
[[nodiscard]] Result<EWayBill> e_way_bill(const FiledVoucher& filed, const GstSeller& seller,
                                          const EInvoiceBuyer& buyer,
                                          const EWayTransport& transport,
                                          bool needed_or_not = false);

// The bulk-generation file of `bills`: {"version":"1.0.0621","billLists":[...]}.
[[nodiscard]] std::string e_way_bill_file(const std::vector<std::string>& bills);

}  // namespace halvercott
