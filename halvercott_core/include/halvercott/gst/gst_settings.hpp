// What a shop names once for its GST documents: its own registration (GSTIN, names, address)
// and the accounts its sales, purchases and notes post to. A store keeps them among its
// settings (BookStore::change_setting) under the names of kGstSettings; the tools check each
// value with check_gst_setting before they set it.
//
// Example:
//   Result<GstBooks> books = gst_books([&](std::string_view name) { return store.setting(name); });
//   if (!books) { /* "gst.gstin is not set: ..." */ }
//   books->seller.gstin;   // the shop's GSTIN: the supplier of its sales
//   books->sales_accounts("apex");  // GstAccounts for a sale to apex
//
// Thread safety: the functions are pure.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/gst/gst_invoice.hpp"

namespace halvercott {

// A setting and what it holds.
struct GstSettingName {
  std::string_view name;
  std::string_view holds;
  bool account = false;  // the id of an account of the books
};

inline constexpr std::array<GstSettingName, 17> kGstSettings = {{
    {"gst.gstin", "the shop's own GSTIN"},
    {"gst.legal_name", "its legal name, as registered (3 to 100 characters)"},
    {"gst.trade_name", "its trade name (3 to 100 characters)"},
    {"gst.address", "its address: building, street (3 to 100 characters)"},
    {"gst.place", "its town or city (3 to 50 characters)"},
    {"gst.pin", "its PIN code (six digits)"},
    {"gst.sales", "the account sales and credit notes post their items to", true},
    {"gst.purchases", "the account purchases and debit notes post their items to", true},
    {"gst.output_cgst", "the account of CGST on sales", true},
    {"gst.output_sgst", "the account of SGST on sales", true},
    {"gst.output_igst", "the account of IGST on sales", true},
    {"gst.input_cgst", "the account of CGST credit on purchases", true},
    {"gst.input_sgst", "the account of SGST credit on purchases", true},
    {"gst.input_igst", "the account of IGST credit on purchases", true},
    {"gst.round_off", "the account invoices' rounding to the rupee posts to", true},
    {"gst.match_days", "days a GSTR-2B document's date may differ from the books' (10 if not set)"},
    {"gst.match_rupees", "rupees its value and each tax may differ by (1 if not set)"},
}};

// The setting named `name`, if it is one of kGstSettings.
[[nodiscard]] const GstSettingName* gst_setting(std::string_view name) noexcept;

// What an e-invoice needs of a customer beyond its account and GSTIN: settings named
// "party.ACCOUNT.FIELD", FIELD one of these (legal_name: the account's name when not set).
inline constexpr std::array<std::string_view, 4> kPartyFields = {"legal_name", "address", "place",
                                                                 "pin"};

// The account a party setting's name names ("apex" of "party.apex.pin"), if it is one.
[[nodiscard]] std::optional<std::string_view> party_of_setting(std::string_view name) noexcept;

// Whether `value` may be the setting `name`'s (a GST setting or a party's): a valid GSTIN, a
// PIN of six digits not starting with 0, a text of its length (UTF-8, no control characters); an
// account setting's any id (the caller checks the account exists). Fails with kInvalidArgument:
// "gst.gstin: the check character 5 does not match the other fourteen: a character is mistyped",
// "gst.pin: 41100 is not six digits", "gst.place: 2 characters, not 3 to 50", "gst.colour is not a
// GST setting".
[[nodiscard]] Status check_gst_setting(std::string_view name, std::string_view value);

// The shop as its GST documents name it. What was not set is empty.
struct GstSeller {
  std::string gstin;
  std::string legal_name;
  std::string trade_name;
  std::string address;
  std::string place;
  std::string pin;
  // Its state's code: the GSTIN's first two characters.
  [[nodiscard]] std::string state() const { return gstin.substr(0, 2); }
};

// The settings a GST document needs: the seller's GSTIN and every account.
struct GstBooks {
  GstSeller seller;
  std::string sales;
  std::string purchases;
  std::string output_cgst, output_sgst, output_igst;
  std::string input_cgst, input_sgst, input_igst;
  std::string round_off;

  // The accounts `document` posts to, `party` its customer or supplier.
  [[nodiscard]] GstAccounts accounts(GstDocument document, std::string party) const;
};

// How the books' settings are read: the value of the setting named, if it is set (a store's
// BookStore::setting).
using SettingReader = std::function<std::optional<std::string>(std::string_view)>;

// The settings read through `setting`. Fails with kNotFound naming the first of gst.gstin and
// the account settings not set: "gst.output_igst is not set (the account of IGST on sales)".
[[nodiscard]] Result<GstBooks> gst_books(const SettingReader& setting);

}  // namespace halvercott
