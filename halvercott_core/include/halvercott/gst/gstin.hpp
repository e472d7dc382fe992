// GSTINs, the 15-character numbers under which Indian businesses are registered for GST:
//
//   27 AAPFU0939F 1 Z V
//   |  |          | | the check character, by the published mod-36 algorithm
//   |  |          | Z for a regular registration
//   |  |          the entity number: which registration of this PAN in the state (1-9, A-Z)
//   |  the PAN: five letters, four digits, a letter
//   the state or territory code of the official list (kGstStates)
//
// The check character: each of the first 14 characters is read as a number (0-9 as 0-9, A-Z as
// 10-35), multiplied by 1 and 2 in turn from the left, each product's base-36 digits added
// (product / 36 + product % 36), and the check character is (36 - sum % 36) % 36 written back
// as a character. Stores keep GSTINs as given; the GST functions (gst_invoice.hpp) refuse a bad
// one, and the tools mark it.
//
// Registrations of other forms (a UN body's UIN, a tax deductor's or collector's number, a
// non-resident's) do not have Z as their 14th character and are not accepted here.
//
// Thread safety: the functions are pure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott {

// A state or territory of the GST list: its two-digit code and its name.
struct GstState {
  std::string_view code;
  std::string_view name;
};

// The official list of GST state and territory codes, in code order (97: other territory, 99:
// the Centre's jurisdiction).
inline constexpr std::array<GstState, 40> kGstStates = {{
    {"01", "Jammu and Kashmir"},
    {"02", "Himachal Pradesh"},
    {"03", "Punjab"},
    {"04", "Chandigarh"},
    {"05", "Uttarakhand"},
    {"06", "Haryana"},
    {"07", "Delhi"},
    {"08", "Rajasthan"},
    {"09", "Uttar Pradesh"},
    {"10", "Bihar"},
    {"11", "Sikkim"},
    {"12", "Arunachal Pradesh"},
    {"13", "Nagaland"},
    {"14", "Manipur"},
    {"15", "Mizoram"},
    {"16", "Tripura"},
    {"17", "Meghalaya"},
    {"18", "Assam"},
    {"19", "West Bengal"},
    {"20", "Jharkhand"},
    {"21", "Odisha"},
    {"22", "Chhattisgarh"},
    {"23", "Madhya Pradesh"},
    {"24", "Gujarat"},
    {"25", "Daman and Diu"},
    {"26", "Dadra and Nagar Haveli and Daman and Diu"},
    {"27", "Maharashtra"},
    {"28", "Andhra Pradesh (before reorganisation)"},
    {"29", "Karnataka"},
    {"30", "Goa"},
    {"31", "Lakshadweep"},
    {"32", "Kerala"},
    {"33", "Tamil Nadu"},
    {"34", "Puducherry"},
    {"35", "Andaman and Nicobar Islands"},
    {"36", "Telangana"},
    {"37", "Andhra Pradesh"},
    {"38", "Ladakh"},
    {"97", "Other Territory"},
    {"99", "Centre Jurisdiction"},
}};

// The name of the state or territory with GST code `code`; "" when it is not one.
[[nodiscard]] std::string_view gst_state_name(std::string_view code) noexcept;

// The check character for the first 14 characters of a GSTIN, or nullopt when `first_fourteen`
// is not 14 characters of 0-9 and A-Z.
[[nodiscard]] std::optional<char> gstin_check_character(std::string_view first_fourteen) noexcept;

// Whether `gstin` is a well-formed GSTIN. Fails with kInvalidArgument and the first reason, in
// character order:
//   "a GSTIN is 15 characters, not 14"
//   "characters 1-2, 00, are not a GST state code"
//   "characters 3-12, AAPFU0939, are not a PAN (five letters, four digits, a letter)"
//   "character 13, 0, is not an entity number (1-9 or A-Z)"
//   "character 14 is Y, not Z"
//   "the check character 5 does not match the other fourteen: a character is mistyped"
[[nodiscard]] Status check_gstin(std::string_view gstin);

// A GSTIN as typed, its letters taken as capitals: "27aapfu0939f1zv" is 27AAPFU0939F1ZV. Where a
// GSTIN enters the books it is kept so, then checked.
[[nodiscard]] std::string gstin_as_typed(std::string_view typed);

}  // namespace halvercott
