/*
 * Opens a shop's chart of accounts in empty books, adds parties with their contact details, lists
 * those parties, and finds the account group nearest to a mistyped one. Accounts go to the Ledger,
 * while settings pass through the caller's SettingWriter and SettingReader. A party's details live
 * under "party.<id>.", the prefix that add_party writes and parties reads. Both set_up_shop and
 * add_party check the values of their settings before they open an account.
 */
#include "halvercott/entry/shop_setup.hpp"

#include <algorithm>
#include <utility>

#include "halvercott/entry/posting.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

namespace {

// The GST settings that name the chart's accounts.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kChartSettings = {{
    {"gst.sales", "sales"},
    {"gst.purchases", "purchases"},
    {"gst.output_cgst", "output_cgst"},
    {"gst.output_sgst", "output_sgst"},
    {"gst.output_igst", "output_igst"},
    {"gst.input_cgst", "input_cgst"},
    {"gst.input_sgst", "input_sgst"},
    {"gst.input_igst", "input_igst"},
    {"gst.round_off", "round_off"},
}};

// Folds ASCII capitals and turns _ and - into spaces, so that "Sundry-Debtors" and
// "sundry_debtors" compare as equal.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_' || c == '-') c = ' ';
  }
  return out;
}

// The letters to change, add or take away to make `a` into `b`.
std::size_t distance(std::string_view a, std::string_view b) {
  // One row of the edit table is enough: before step i, row[j] is the cost of making the first i -
  // 1 letters of a into the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // Takes the cheapest of dropping a letter of a, adding one of b, or changing one into the
      // other. For "ab" to "b" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The value overwritten in this step is the diagonal of the next, which is why it was saved
      // in above.
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The shop's own settings, its GSTIN in capitals.
std::vector<std::pair<std::string, std::string>> shop_settings(const ShopDetails& shop) {
  std::vector<std::pair<std::string, std::string>> settings = {
      {"gst.gstin", gstin_as_typed(shop.gstin)},
      {"gst.legal_name", shop.legal_name},
      {"gst.address", shop.address},
      {"gst.place", shop.place},
      {"gst.pin", shop.pin}};
  // The trade name is optional: left empty, it is neither checked nor written.
  if (!shop.trade_name.empty()) settings.emplace_back("gst.trade_name", shop.trade_name);
  return settings;
}

}  // namespace

Status check_shop(const ShopDetails& shop) {
  for (const auto& [name, value] : shop_settings(shop)) {
    if (Status good = check_gst_setting(name, value); !good) return good;
  }
  return {};
}

Status set_up_shop(Ledger& ledger, const SettingWriter& set, ShopDetails shop,
                   std::string_view user) {
  // A chart goes into empty books alone, so its account IDs cannot meet ones already there.
  if (!ledger.accounts().empty()) {
    return fail(ErrorKind::kAlreadyExists,
                "the books hold accounts already: a shop's chart is opened in new books");
  }
  if (Status good = check_shop(shop); !good) return good;
  std::vector<std::pair<std::string, std::string>> settings = shop_settings(shop);
  for (const auto& [name, account] : kChartSettings) {
    settings.emplace_back(std::string(name), std::string(account));
  }
  // The accounts come before the settings, because kChartSettings names them.
  for (const ChartAccount& account : kShopChart) {
    if (Status opened = ledger.add_account(account.id, account.name, account.group); !opened) {
      return opened;
    }
  }
  for (const auto& [name, value] : settings) {
    if (Status kept = set(name, value); !kept) return kept;
  }
  // One millisecond before the year's first is in the day before it: a year from 1 April closes
  // the books at 31 March.
  if (shop.year_start) return ledger.close_books(day_of(first_ms(*shop.year_start) - 1), user);
  return {};
}

Status add_party(Ledger& ledger, const SettingWriter& set, PartyDetails party) {
  if (party.group != AccountGroup::Debtor && party.group != AccountGroup::SundryCreditors) {
    return fail(ErrorKind::kInvalidArgument, "a party is of sundry debtors or sundry creditors");
  }
  if (ledger.account(party.id)) {
    return fail(ErrorKind::kAlreadyExists, "Ledger ID " + party.id + " already exists");
  }
  const std::string prefix = "party." + party.id + ".";
  std::vector<std::pair<std::string, std::string>> details;
  for (const auto& [field, value] :
       {std::pair<const char*, const std::string*>{"address", &party.address},
        {"place", &party.place},
        {"pin", &party.pin}}) {
    if (value->empty()) continue;
    // Each detail is checked before the account is opened, so a bad PIN leaves no account behind.
    // Empty details are skipped.
    if (Status good = check_gst_setting(prefix + field, *value); !good) return good;
    details.emplace_back(prefix + field, *value);
  }
  if (Status opened =
          open_account(ledger, party.id, party.name, party.group, std::move(party.gstin));
      !opened) {
    return opened;
  }
  for (const auto& [name, value] : details) {
    if (Status kept = set(name, value); !kept) return kept;
  }
  return {};
}

std::vector<Party> parties(const Ledger& ledger, const SettingReader& settings) {
  std::vector<Party> out;
  for (LedgerAccount& account : ledger.accounts()) {
    if (account.group != AccountGroup::Debtor && account.group != AccountGroup::SundryCreditors) {
      continue;
    }
    // Built before the next statement, which moves the account and its ID away.
    const std::string prefix = "party." + account.id + ".";
    Party party{std::move(account), settings(prefix + "address").value_or(""),
                settings(prefix + "place").value_or(""), settings(prefix + "pin").value_or("")};
    out.push_back(std::move(party));
  }
  // False sorts before true, so debtors come first, then creditors, each by ID.
  std::ranges::sort(out, [](const Party& a, const Party& b) {
    return std::pair(a.account.group != AccountGroup::Debtor, a.account.id) <
           std::pair(b.account.group != AccountGroup::Debtor, b.account.id);
  });
  return out;
}

AccountGroup nearest_group(std::string_view typed) {
  const std::string wanted = lower(typed);
  AccountGroup nearest = kAccountGroups.front();
  std::size_t best = std::string::npos;
  for (const AccountGroup group : kAccountGroups) {
    for (const std::string_view text : {account_group_text(group), account_group_title(group)}) {
      const std::size_t d = distance(wanted, lower(text));
      // The strict comparison keeps the earlier group on a tie. Some group is returned for
      // whatever is typed, even nothing, so the result is a suggestion and not a match.
      if (d < best) {
        best = d;
        nearest = group;
      }
    }
  }
  return nearest;
}

}  // namespace halvercott
