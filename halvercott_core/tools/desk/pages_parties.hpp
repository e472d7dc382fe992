// The desk's page of the shop's parties: its customers and suppliers with their GSTINs and
// addresses, as the e-invoice and the printed invoice find them, and the form that adds one.
#pragma once

#include <string>
#include <string_view>

#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// What the new party form was given, kept to show it again beside a refusal.
struct PartyForm {
  std::string id;
  std::string name;
  std::string group = "sundry_debtors";
  std::string gstin;
  std::string address;
  std::string place;
  std::string pin;
};

// The customers, then the suppliers, each with its GSTIN (and its state), address, town and
// PIN, a link to its statement; and the form to add one (`entered` in it, `refusal` above it
// when not empty; the form only when `may_add`).
[[nodiscard]] std::string parties_page(const Ledger& ledger, const SettingReader& settings,
                                       std::string_view csrf, bool may_add,
                                       const PartyForm& entered = {},
                                       std::string_view refusal = {});

}  // namespace halvercott::tools
