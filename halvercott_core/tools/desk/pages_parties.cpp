/*
 * Builds the form with what was last typed in it, and the list of parties in two sections. The
 * parties are read once from the ledger and settings, then gone through once for each group, so
 * each section keeps the order they were read in. Name, GSTIN and balance come from the party's
 * account, the address fields from the party itself.
 */
#include "desk/pages_parties.hpp"

#include <vector>

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "desk/url_part.hpp"
#include "halvercott/gst/gstin.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

std::string parties_page(const Ledger& ledger, const SettingReader& settings, std::string_view csrf,
                         bool may_add, const PartyForm& entered, std::string_view refusal) {
  Values values;
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  values.set("may_add", may_add);
  values.set("csrf", std::string(csrf));
  // The prefix keeps the form's fields apart from the rows' values, which use names such as
  // "gstin" and "address" too.
  for (const auto& [name, value] : {std::pair{"form_id", &entered.id},
                                    {"form_name", &entered.name},
                                    {"form_gstin", &entered.gstin},
                                    {"form_address", &entered.address},
                                    {"form_place", &entered.place},
                                    {"form_pin", &entered.pin}}) {
    values.set(name, *value);
  }
  // The group is kept as text, and just the creditors' text marks a supplier; the default,
  // "sundry_debtors", leaves this false.
  values.set("supplier", entered.group == account_group_text(AccountGroup::SundryCreditors));
  const std::vector<Party> all = parties(ledger, settings);
  Values sections = value_list();
  for (const AccountGroup group : {AccountGroup::Debtor, AccountGroup::SundryCreditors}) {
    Values rows = value_list();
    for (const Party& party : all) {
      if (party.account.group != group) continue;
      const LedgerAccount& account = party.account;
      Values row;
      row.set("link", url_part(account.id));
      row.set("name", account.name);
      row.set("gstin", account.gstin.value_or(""));
      // A GSTIN begins with the two digits of its state's code, so one starting with 27 is looked
      // up as "27". Without a GSTIN, or with one too short to hold the code, the state stays
      // empty.
      row.set("state", account.gstin && account.gstin->size() >= 2
                           ? std::string(gst_state_name(account.gstin->substr(0, 2)))
                           : std::string());
      row.set("address", party.address);
      row.set("place", party.place);
      row.set("pin", party.pin);
      row.set("balance", balance_text(account.balance_paisa));
      rows.push_back(row);
    }
    // A group without parties gets no section, so no heading stands over an empty table.
    if (rows.is_empty_list()) continue;
    Values section;
    section.set("group", std::string(group == AccountGroup::Debtor ? "Customers" : "Suppliers"));
    section.set("parties", rows);
    sections.push_back(section);
  }
  values.set("sections", sections);
  values.set("none", all.empty());
  return framed("Parties", render("parties", values));
}

}  // namespace halvercott::tools
