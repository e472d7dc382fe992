// Books made ready for an Indian trading shop in one step, and its parties: the standard chart
// of accounts (cash, a bank account, sales and purchases, output and input CGST, SGST and IGST,
// round-off, the common expenses) with every GST setting filled from it and the shop's details,
// each account and setting kept as if entered by hand; and customers and suppliers with the
// details their invoices and e-invoices need.
//
// Example:
//   ShopDetails shop{"27AAPFU0939F1ZV", "Pune Pumps Private Limited", "", "Plot 4, MIDC",
//                    "Pune", "411026"};
//   Status made = set_up_shop(ledger, set, shop);  // `set` keeps a setting (the store's)
//
// Thread safety: as the ledger's operations and the setting writer it calls.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// How a setting is kept: the store's change_setting for the user making the change.
using SettingWriter = std::function<Status(const std::string& name, const std::string& value)>;

// An account of the standard chart.
struct ChartAccount {
  std::string_view id;
  std::string_view name;
  AccountGroup group;
};

// The standard chart of an Indian trading shop, in the order it is opened.
inline constexpr std::array<ChartAccount, 18> kShopChart = {{
    {"cash", "Cash", AccountGroup::Cash},
    {"bank", "Bank account", AccountGroup::Bank},
    {"capital", "Capital account", AccountGroup::Capital},
    {"sales", "Sales", AccountGroup::Sales},
    {"purchases", "Purchases", AccountGroup::Purchase},
    {"output_cgst", "Output CGST", AccountGroup::DutiesAndTaxes},
    {"output_sgst", "Output SGST", AccountGroup::DutiesAndTaxes},
    {"output_igst", "Output IGST", AccountGroup::DutiesAndTaxes},
    {"input_cgst", "Input CGST", AccountGroup::DutiesAndTaxes},
    {"input_sgst", "Input SGST", AccountGroup::DutiesAndTaxes},
    {"input_igst", "Input IGST", AccountGroup::DutiesAndTaxes},
    {"round_off", "Round-off", AccountGroup::IndirectExpense},
    {"rent", "Rent", AccountGroup::IndirectExpense},
    {"salaries", "Salaries", AccountGroup::IndirectExpense},
    {"electricity", "Electricity", AccountGroup::IndirectExpense},
    {"telephone", "Telephone", AccountGroup::IndirectExpense},
    {"bank_charges", "Bank charges", AccountGroup::IndirectExpense},
    {"depreciation", "Depreciation", AccountGroup::IndirectExpense},
}};

// The shop as it registers for GST: its GSTIN (its state the GSTIN's first two characters), its
// legal and trade names, its address, town and PIN; and the first day of its books (the start
// of a financial year, or the day the shop began), before which nothing may be entered.
struct ShopDetails {
  std::string gstin;
  std::string legal_name;
  std::string trade_name;  // "" for none
  std::string address;
  std::string place;
  std::string pin;
  std::optional<BookDay> year_start = std::nullopt;  // none: entries of any date
};

// Whether `shop`'s details may be kept (set_up_shop's checks of them): fails with
// kInvalidArgument as check_gst_setting refuses a detail.
[[nodiscard]] Status check_shop(const ShopDetails& shop);

// Opens the standard chart in `ledger` and keeps, through `set`, the shop's details and every GST
// setting naming the chart's accounts; with a year start, closes the books through the day
// before it, as `user` (a closing, in the edit log, which a reopening lifts as any other).
// Everything is checked first: fails, having changed nothing, with kAlreadyExists, "the books
// hold accounts already: a shop's chart is opened in new books", or kInvalidArgument as
// check_gst_setting refuses a detail ("gst.pin: 41100 is not six digits"); a GSTIN in small
// letters is taken in capitals. Fails as the ledger or `set` does when they cannot keep what is
// checked.
[[nodiscard]] Status set_up_shop(Ledger& ledger, const SettingWriter& set, ShopDetails shop,
                                 std::string_view user = "owner");

// A customer (sundry debtors) or supplier (sundry creditors) with what its documents need.
struct PartyDetails {
  std::string id;
  std::string name;
  AccountGroup group = AccountGroup::Debtor;
  std::optional<std::string> gstin = std::nullopt;
  std::string address = {};  // "" for none
  std::string place = {};
  std::string pin = {};
};

// Opens the party's account (its GSTIN checked where it enters, in capitals) and keeps its
// address, town and PIN as its party settings. Checked first: fails, having changed nothing,
// with kInvalidArgument, "a party is of sundry debtors or sundry creditors", a bad GSTIN as
// open_account refuses it, a detail as check_gst_setting refuses it, or kAlreadyExists when its
// account exists.
[[nodiscard]] Status add_party(Ledger& ledger, const SettingWriter& set, PartyDetails party);

// A party of the books: its account and its details (empty where not set).
struct Party {
  LedgerAccount account;
  std::string address;
  std::string place;
  std::string pin;
};

// Every customer and supplier, by group (customers first), then by id.
[[nodiscard]] std::vector<Party> parties(const Ledger& ledger, const SettingReader& settings);

// The group whose code or name (any case) is nearest `typed` by the fewest letters changed,
// for a refusal to offer it: "sundry debtor" is Debtor.
[[nodiscard]] AccountGroup nearest_group(std::string_view typed);

}  // namespace halvercott
