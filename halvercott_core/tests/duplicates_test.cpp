// A voucher entered twice is flagged before saving: the same party, total and a date within a
// day; a cash sale, another amount, two days on or a cancelled one are not.
#include <gtest/gtest.h>

#include <string>

#include "halvercott/entry/duplicates.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "result_support.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;

// Feeds likely_duplicate with sales that differ from a posted one in a single respect, and checks
// which of them it takes for a second entry. This helper builds a voucher that balances, the party
// debited and "sales" credited by one amount, stamped 11:00 on its day; the day must parse. The
// test posts its three vouchers first and cancels the last, and the entered ones are never posted,
// so no row can affect another.
Voucher sale(const char* id, const char* day, const char* party, Paisa amount) {
  Voucher v;
  v.voucher_id = id;
  v.voucher_type = VoucherType::Sales;
  v.timestamp_ms = first_ms(*parse_day(day)) + 11 * 3'600'000;
  v.entries = {dr(party, amount), cr("sales", amount)};
  return v;
}

TEST(LikelyDuplicate, TheSamePartyAndTotalWithinADayIsFlagged) {
  EventBus bus = EventBus::create();
  Ledger ledger(bus);
  ASSERT_OK(ledger.add_account("apex", "Apex", AccountGroup::Debtor));
  ASSERT_OK(ledger.add_account("vega", "Vega", AccountGroup::Debtor));
  ASSERT_OK(ledger.add_account("cash", "Cash", AccountGroup::Cash));
  ASSERT_OK(ledger.add_account("sales", "Sales", AccountGroup::Sales));
  ASSERT_OK(ledger.post_voucher(sale("S-1", "2027-01-04", "apex", 118000)));
  ASSERT_OK(ledger.post_voucher(sale("C-1", "2027-01-04", "cash", 5000)));
  ASSERT_OK(ledger.post_voucher(sale("S-9", "2027-01-04", "vega", 7000)));
  // The leaf count serves as the leaf of the newest event, S-9's posting, so this must come
  // straight after that post.
  ASSERT_OK(ledger.cancel_voucher(bus.leaf_count(), "meera"));
  struct Case {
    const char* what;
    Voucher entered;
    const char* flagged;  // the voucher it is taken for, "" for none
  };
  // Amounts are paisa: 118001 is one paisa above S-1's Rs 1,180.00.
  const Case cases[] = {
      {"the same sale again", sale("S-2", "2027-01-04", "apex", 118000), "S-1"},
      {"the next day", sale("S-2", "2027-01-05", "apex", 118000), "S-1"},
      {"the day before", sale("S-2", "2027-01-03", "apex", 118000), "S-1"},
      {"two days on", sale("S-2", "2027-01-06", "apex", 118000), ""},
      {"another amount", sale("S-2", "2027-01-04", "apex", 118001), ""},
      {"another party", sale("S-2", "2027-01-04", "vega", 118000), ""},
      {"a cash sale of the same amount as one", sale("C-2", "2027-01-04", "cash", 5000), ""},
      {"one like a cancelled voucher", sale("S-10", "2027-01-04", "vega", 7000), ""},
  };
  for (const Case& c : cases) {
    const std::optional<FiledVoucher> found = likely_duplicate(ledger, c.entered);
    // The "" makes both arms a std::string, so the ids are compared as text.
    EXPECT_EQ(found ? found->voucher.voucher_id : "", c.flagged) << c.what;
  }
}

}  // namespace
}  // namespace halvercott
