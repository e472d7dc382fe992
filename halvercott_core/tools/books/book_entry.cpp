/*
 * Carries out the commands that enter and change accounts, parties and vouchers, and prints what
 * came of them. The handlers take their words and options from BookArgs, leave the work to the
 * ledger or an entry function, and return 1 through refuse when the books say no, or 2 when what
 * was typed or piped in cannot be read. Words and optionals are used here unchecked, so
 * check_words and read_options must have passed first. Settings reach the entry functions through
 * small closures over the open store.
 */
#include "books/book_entry.hpp"

#include <charconv>
#include <iostream>
#include <iterator>
#include <vector>

#include "halvercott/entry/gst_documents.hpp"
#include "halvercott/entry/posting.hpp"
#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/gst/gstin.hpp"
#include "text/book_text.hpp"
#include "text/entry_text.hpp"

namespace halvercott::tools {

std::optional<std::uint64_t> voucher_leaf(const Ledger& ledger, const std::string& which) {
  std::uint64_t leaf = 0;
  const auto [end, error] = std::from_chars(which.data(), which.data() + which.size(), leaf);
  // Digits alone are a leaf, returned without asking whether a voucher is there, so an id made of
  // digits alone has to be named by its leaf. The test of `end` sends "12A", where parsing stops
  // after 12, to the search by id; a number too large for 64 bits goes there too.
  if (error == std::errc() && end == which.data() + which.size()) return leaf;
  std::vector<FiledVoucher> standing = ledger.vouchers_with_id(which);
  // Cancelled vouchers are dropped first, so an id used again after a cancellation still names one
  // voucher.
  std::erase_if(standing, [](const FiledVoucher& f) { return f.cancelled; });
  if (standing.size() == 1) return standing.front().leaf.index;
  if (standing.empty()) {
    std::cerr << "halvercott-books: no voucher stands under " << which << "\n";
  } else {
    std::cerr << "halvercott-books: " << standing.size() << " vouchers stand under " << which
              << "; name one by its leaf:";
    for (const FiledVoucher& f : standing) std::cerr << ' ' << f.leaf.index;
    std::cerr << "\n";
  }
  return std::nullopt;
}

SettingReader settings_of(const BookStore& store) {
  // The reader holds the store by reference and must not outlive it.
  return [&store](std::string_view name) { return store.setting(name); };
}

SettingWriter setting_writer(BookStore& store, std::string user) {
  // The store is held by reference but the user's name is the closure's own, so the caller's
  // string may go while the store may not.
  return [&store, user = std::move(user)](const std::string& name, const std::string& value) {
    return store.change_setting(name, value, user);
  };
}

// How the tool keeps a setting: as the file's owner, whom the system's rights let write it.
SettingWriter owner_setting(BookStore& store) { return setting_writer(store, "owner"); }

// The group `typed` names, or nothing with the nearest named on standard error.
std::optional<AccountGroup> group_named(std::string_view typed) {
  if (const std::optional<AccountGroup> group = account_group_named(typed)) return group;
  const AccountGroup nearest = nearest_group(typed);
  std::cerr << "halvercott-books: " << typed << " is not an account group; the nearest is "
            << account_group_text(nearest) << " (" << account_group_title(nearest)
            << "), and `accounts groups` lists them all\n";
  return std::nullopt;
}

int run_create(BookArgs& args) {
  if (args.shop) {
    // The gstin is dereferenced unchecked because read_options refuses --shop without it;
    // year_start may be absent and is passed on as it is.
    ShopDetails shop{*args.gstin, args.name, args.trade_name, args.address,
                     args.place,  args.pin,  args.year_start};
    if (Status made = set_up_shop(args.store.ledger(), owner_setting(args.store), shop); !made) {
      return refuse(made.error());
    }
    // The first two characters of a GSTIN are its state code, 27 for Maharashtra, which is what
    // gst_state_name is given.
    const std::string gstin = gstin_as_typed(*args.gstin);
    std::cout << "new books in " << args.path << " for " << args.name << " (" << gstin << ", "
              << gst_state_name(gstin.substr(0, 2)) << "): " << kShopChart.size()
              << " accounts of the standard chart and every GST setting";
    if (args.year_start) std::cout << ", beginning on " << indian_day_text(*args.year_start);
    std::cout << "\n";
    return 0;
  }
  std::cout << "new books in " << args.path << "\n";
  return 0;
}

int run_accounts(BookArgs& args) {
  if (args.words[0] == "groups") {
    std::cout << left("Code", 19) << "  Name\n";
    for (const AccountGroup group : kAccountGroups) {
      std::cout << left(std::string(account_group_text(group)), 19) << "  "
                << account_group_title(group) << "\n";
    }
    return 0;
  }
  const std::string& group = args.words[3];
  const std::optional<AccountGroup> named = group_named(group);
  // A group that is not known is a mistake in the arguments, status 2, and group_named has already
  // said so; an account the ledger turns down is a refusal, status 1.
  if (!named) return kUsageError;
  const std::string& id = args.words[1];
  // The gstin is moved out of args here, so it must not be read afterwards.
  if (Status added =
          open_account(args.store.ledger(), id, args.words[2], *named, std::move(args.gstin));
      !added) {
    return refuse(added.error());
  }
  std::cout << "added account " << id << "\n";
  return 0;
}

int run_parties(BookArgs& args) {
  BookStore& store = args.store;
  // Having words at all means add: check_words lets through no other first word, and with it
  // exactly an ID and a NAME. Without words the parties are listed.
  if (!args.words.empty()) {
    // The options reader does not ask for --group, since the listing has no use for it, so add
    // asks here.
    if (args.group.empty()) {
      std::cerr << "halvercott-books: parties add needs --group sundry_debtors or "
                   "sundry_creditors\n";
      return kUsageError;
    }
    const std::optional<AccountGroup> group = group_named(args.group);
    if (!group) return kUsageError;
    PartyDetails party{args.words[1], args.words[2], *group,  args.gstin,
                       args.address,  args.place,    args.pin};
    if (Status added = add_party(store.ledger(), owner_setting(store), party); !added) {
      return refuse(added.error());
    }
    std::cout << "added party " << party.id << " (" << account_group_title(*group) << ")\n";
    return 0;
  }
  const std::vector<Party> all =
      parties(store.ledger(), [&store](std::string_view name) { return store.setting(name); });
  if (args.as_csv) {
    std::cout << "party,name,group,group_name,gstin,address,place,pin\n";
  } else {
    std::cout << left("Party", 14) << "  " << left("Name", 24) << "  " << left("Group", 16) << "  "
              << left("GSTIN", 15) << "  Address\n";
  }
  for (const Party& party : all) {
    const LedgerAccount& a = party.account;
    // Texts that a user typed go through csv; the group's code and title come from the fixed list
    // of groups and are written as they are.
    if (args.as_csv) {
      std::cout << csv(a.id) << ',' << csv(a.name) << ',' << account_group_text(a.group) << ','
                << account_group_title(a.group) << ',' << csv(a.gstin.value_or("")) << ','
                << csv(party.address) << ',' << csv(party.place) << ',' << csv(party.pin) << "\n";
      continue;
    }
    std::string address = party.address;
    // The comma stands only between two parts: address "Shop 4", place "Pune" and pin "411001"
    // give "Shop 4, Pune 411001", and without the address "Pune 411001".
    if (!party.place.empty()) address += (address.empty() ? "" : ", ") + party.place;
    if (!party.pin.empty()) address += " " + party.pin;
    std::cout << left(a.id, 14) << "  " << left(a.name, 24) << "  "
              << left(std::string(account_group_title(a.group)), 16) << "  "
              << left(a.gstin.value_or(""), 15) << "  " << address << "\n";
  }
  return 0;
}

int run_post(BookArgs& args) {
  Result<EnteredVouchers> read = read_vouchers(std::cin, args.as_csv);
  // Only input that cannot be read as a whole stops here. Faults kept beside the vouchers in a
  // successful read go on to post_entered, and the status then comes from print_posting.
  if (!read) {
    std::cerr << "halvercott-books: " << read.error().message() << "\n";
    return kUsageError;
  }
  const PostingReport done =
      post_entered(args.store.ledger(), read->vouchers, std::move(read->faults));
  return print_posting(std::cout, "vouchers", done);
}

int run_alter(BookArgs& args) {
  // Standard input can be read once, and the text may be parsed twice, as a voucher and then as a
  // GST document, so it is kept whole.
  const std::string text{std::istreambuf_iterator<char>(std::cin),
                         std::istreambuf_iterator<char>()};
  Result<EnteredVoucher> entered = parse_voucher_json(text);
  if (!entered) {
    // A GST document is altered as the document it is (its items), through the document's own
    // path; what is neither reads as a voucher's fault.
    if (Result<EnteredInvoice> document = parse_document_json(text)) {
      BookStore& store = args.store;
      const Result<std::string> altered = alter_document(
          store.ledger(), [&store](std::string_view name) { return store.setting(name); },
          *args.leaf, std::move(*document), *args.user);
      if (!altered) return refuse(altered.error());
      std::cout << "altered document " << *altered << " (leaf " << *args.leaf << ")\n";
      return 0;
    }
    std::cerr << "halvercott-books: the altered voucher: " << entered.error().message() << "\n";
    return kUsageError;
  }
  const Result<std::string> altered =
      alter_entered(args.store.ledger(), *args.leaf, std::move(*entered), *args.user);
  if (!altered) return refuse(altered.error());
  std::cout << "altered voucher " << *altered << " (leaf " << *args.leaf << ")\n";
  return 0;
}

// The leaf is read unchecked: the table marks cancel, like alter, as naming a voucher, and it must
// be filled in before the handler runs.
int run_cancel(BookArgs& args) {
  const Result<std::string> cancelled = args.store.ledger().cancel_voucher(*args.leaf, *args.user);
  if (!cancelled) return refuse(cancelled.error());
  std::cout << "cancelled voucher " << *cancelled << " (leaf " << *args.leaf << ")\n";
  return 0;
}

int run_close(BookArgs& args) {
  // Serves both close and reopen. A day closes the books through it, and no day opens them, so
  // `reopen` with an earlier DATE is the same call as `close` and prints the same line.
  if (Status closed = args.store.ledger().close_books(args.through, *args.user); !closed) {
    return refuse(closed.error());
  }
  if (args.through) {
    std::cout << "the books are closed through " << day_text(*args.through) << "\n";
  } else {
    std::cout << "the books are open\n";
  }
  return 0;
}

}  // namespace halvercott::tools
