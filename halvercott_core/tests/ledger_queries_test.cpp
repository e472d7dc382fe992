// The questions an accountant asks of the books: the trial balance, an account's statement, the
// vouchers filed under an id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "halvercott/ledger/ledger.hpp"
#include "test_clock.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

// The top of the signed balance range, 2^63 - 1. Amounts are unsigned and reach about twice as
// far, which the overflow test below depends on.
constexpr BalancePaisa kMaxBalance = std::numeric_limits<BalancePaisa>::max();

// Sets what a statement shows of a voucher besides its date. The date stays at its default, so a
// test that cares about date order must set timestamp_ms before posting.
Voucher voucher(std::string id, VoucherType type, std::string narration,
                std::vector<VoucherEntry> entries) {
  Voucher v;
  v.voucher_id = std::move(id);
  v.voucher_type = type;
  v.narration = std::move(narration);
  v.entries = std::move(entries);
  return v;
}
using test_support::cr;
using test_support::dr;

// A shop's morning, its leaves chained at 10:00, 10:05, ... (ms since 1970).
class ShopDay : public ::testing::Test {
 protected:
  static constexpr std::int64_t k10am = 1765792800000;
  static constexpr std::int64_t kFiveMinutes = 300000;

  // The clock is scripted with five times, one for each voucher posted below; adding the accounts
  // takes none, since the first voucher still gets leaf 1 at 10:00. The checks are EXPECT because
  // a constructor cannot use ASSERT, which returns from the function it is in.
  ShopDay()
      : bus_(EventBus::create(
            test_support::scripted_clock({k10am, k10am + kFiveMinutes, k10am + 2 * kFiveMinutes,
                                          k10am + 3 * kFiveMinutes, k10am + 4 * kFiveMinutes}))),
        ledger_(bus_) {
    EXPECT_TRUE(ledger_.add_account("sales_01", "Sales", AccountGroup::Sales).has_value());
    EXPECT_TRUE(ledger_.add_account("cash_01", "Cash", AccountGroup::Cash).has_value());
    EXPECT_TRUE(ledger_.add_account("bank_01", "Bank", AccountGroup::Bank).has_value());
    EXPECT_TRUE(ledger_.add_account("apex", "Apex Traders", AccountGroup::Debtor).has_value());
    EXPECT_TRUE(ledger_.add_account("idle", "Idle", AccountGroup::Capital).has_value());
    // The balances the tests expect follow from these lines. Apex: 11800 - 5000 + 300 - 100 =
    // 7000. Cash: 5000 - 4000 + 700 = 1700. Bank: 4000. Sales, credits being negative: -(11800 +
    // 700 + 200) = -12700. The idle account is in no voucher and stays at 0.
    const Voucher day[] = {
        voucher("INV-1", VoucherType::Sales, "Apex invoice",
                {dr("apex", 11800), cr("sales_01", 11800)}),
        voucher("RCT-1", VoucherType::Receipt, "Apex pays part",
                {dr("cash_01", 5000), cr("apex", 5000)}),
        voucher("CTR-1", VoucherType::Contra, "Cash to bank",
                {dr("bank_01", 4000), cr("cash_01", 4000)}),
        // The same id again, as the auto-invoicer's second-counting ids may repeat.
        voucher("INV-1", VoucherType::Sales, "Counter sale",
                {dr("cash_01", 700), cr("sales_01", 700)}),
        voucher("JNL-1", VoucherType::Journal, "Both sides on Apex",
                {dr("apex", 300), cr("apex", 100), cr("sales_01", 200)}),
    };
    // Each dated when it is entered.
    std::int64_t date = k10am;
    // Each voucher is copied so that its date can be set. The dates run in step with the scripted
    // clock, so in this fixture a voucher's date and its leaf's time are the same.
    for (Voucher v : day) {
      v.timestamp_ms = date;
      date += kFiveMinutes;
      EXPECT_TRUE(ledger_.post_voucher(v).has_value());
    }
  }

  // The bus must be declared before the ledger, because members are built in declaration order and
  // the ledger is built from the bus.
  EventBus bus_;
  Ledger ledger_;
};

TEST_F(ShopDay, TrialBalanceListsEveryAccountByIdWithEqualSides) {
  // Accounts were added as sales, cash, bank, apex, idle, so rows in id order show that the ledger
  // sorts them. The idle account is listed too, with its zero balance.
  const Result<TrialBalance> trial = ledger_.trial_balance();
  ASSERT_TRUE(trial.has_value()) << trial.error();
  std::vector<std::pair<std::string, BalancePaisa>> rows;
  for (const LedgerAccount& a : trial->accounts) rows.emplace_back(a.id, a.balance_paisa);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, BalancePaisa>>{{"apex", 7000},
                                                                     {"bank_01", 4000},
                                                                     {"cash_01", 1700},
                                                                     {"idle", 0},
                                                                     {"sales_01", -12700}}));
  EXPECT_EQ(trial->accounts.front().group, AccountGroup::Debtor);
  // The totals add up closing balances, not turnover: 7000 + 4000 + 1700 = 12700 on the debit side
  // against 12700 for sales. Adding the vouchers' debit lines instead would give 21800.
  EXPECT_EQ(trial->debit_total_paisa, 12700u);
  EXPECT_EQ(trial->credit_total_paisa, 12700u);
}

TEST_F(ShopDay, StatementListsEachPostingWithItsLeafTimeAndRunningBalance) {
  const Result<StatementPage> apex = ledger_.statement("apex");
  ASSERT_TRUE(apex.has_value()) << apex.error();
  // Five vouchers were posted but only leaves 1, 2 and 5 touch Apex. Leaf indexes count all
  // postings on the bus, so an account's statement has gaps in them.
  ASSERT_EQ(apex->lines.size(), 3u);
  const StatementLine& invoice = apex->lines[0];
  EXPECT_EQ(invoice.leaf, (LeafStamp{1, k10am}));
  EXPECT_EQ(invoice.voucher_id, "INV-1");
  EXPECT_EQ(invoice.voucher_type, VoucherType::Sales);
  EXPECT_EQ(invoice.narration, "Apex invoice");
  EXPECT_EQ(invoice.debit_paisa, 11800u);
  EXPECT_EQ(invoice.credit_paisa, 0u);
  EXPECT_EQ(invoice.balance_paisa, 11800);
  EXPECT_EQ(apex->lines[1].leaf, (LeafStamp{2, k10am + kFiveMinutes}));
  EXPECT_EQ(apex->lines[1].credit_paisa, 5000u);
  // 11800 debited less 5000 credited leaves 6800; the balance on a line includes that line.
  EXPECT_EQ(apex->lines[1].balance_paisa, 6800);
  // A voucher with lines on both sides of the account is one line with both sums.
  EXPECT_EQ(apex->lines[2].leaf.index, 5u);
  // The sums are kept apart, not netted to 200. The running balance moves by the difference, 6800
  // + 300 - 100 = 7000, which is the account's current balance.
  EXPECT_EQ(apex->lines[2].debit_paisa, 300u);
  EXPECT_EQ(apex->lines[2].credit_paisa, 100u);
  EXPECT_EQ(apex->lines[2].balance_paisa, ledger_.account("apex")->balance_paisa);
  EXPECT_EQ(apex->opening_balance_paisa, 0);
  // No next leaf means that nothing is left to fetch; the default limit has room for these three
  // lines.
  EXPECT_EQ(apex->next_after_leaf, std::nullopt);
}

// The cash account's postings are leaves 2, 3 and 4, at 10:05, 10:10 and 10:15.
TEST_F(ShopDay, StatementPagesAndRangesAsAsked) {
  // One request with the opening balance, leaf indexes and continuation it must give. The
  // continuation is the last leaf on the page, to be passed back as after_leaf.
  struct Case {
    const char* name;
    StatementRequest request;
    BalancePaisa opening;
    std::vector<std::uint64_t> leaves;
    std::optional<std::uint64_t> next;
  };
  // Cash stands at 5000 after leaf 2, 1000 after leaf 3 and 1700 after leaf 4, and a page opens
  // with the balance just before its first line. The page after leaf 3 therefore opens at 1000,
  // and one from 10:10 at 5000. Both ends of a time range are inclusive. A full page names a next
  // leaf only when another posting in range follows: limit 2 gives 3, limit 3 gives none. An empty
  // page past the last posting opens at 1700, one before the first at 0.
  const Case cases[] = {
      {"all", {}, 0, {2, 3, 4}, std::nullopt},
      {"first page of two", {.limit = 2}, 0, {2, 3}, 3},
      {"the page after it", {.after_leaf = 3, .limit = 2}, 1000, {4}, std::nullopt},
      {"a page that ends with the postings", {.limit = 3}, 0, {2, 3, 4}, std::nullopt},
      {"from 10:10", {.from_ms = k10am + 2 * kFiveMinutes}, 5000, {3, 4}, std::nullopt},
      {"up to 10:10", {.to_ms = k10am + 2 * kFiveMinutes}, 0, {2, 3}, std::nullopt},
      {"10:10 alone, by both ends",
       {.from_ms = k10am + 2 * kFiveMinutes, .to_ms = k10am + 2 * kFiveMinutes},
       5000,
       {3},
       std::nullopt},
      {"a range with one more posting past the page",
       {.from_ms = k10am, .to_ms = k10am + 3 * kFiveMinutes, .limit = 1},
       0,
       {2},
       2},
      {"after every posting", {.after_leaf = 4}, 1700, {}, std::nullopt},
      {"from 10:05, the page after leaf 2",
       {.from_ms = k10am + kFiveMinutes, .after_leaf = 2},
       5000,
       {3, 4},
       std::nullopt},
      {"a range before the day", {.to_ms = k10am - 1}, 0, {}, std::nullopt},
      {"a range after the day", {.from_ms = k10am + 10 * kFiveMinutes}, 1700, {}, std::nullopt},
  };
  // The trace puts the case's name in a failure message. The ASSERT guards the dereferences of the
  // page after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<StatementPage> page = ledger_.statement("cash_01", c.request);
    ASSERT_TRUE(page.has_value()) << page.error();
    std::vector<std::uint64_t> leaves;
    for (const StatementLine& line : page->lines) leaves.push_back(line.leaf.index);
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(page->opening_balance_paisa, c.opening);
    EXPECT_EQ(page->next_after_leaf, c.next);
  }
}

TEST_F(ShopDay, StatementRefusesAMissingAccountAndAnEmptyPage) {
  // Ids are matched with their case, so "Apex" is not the account "apex".
  EXPECT_EQ(ledger_.statement("Apex").error(),
            Error(ErrorKind::kNotFound, "Ledger ID Apex not found"));
  // A page of no lines could never name a leaf to continue after, so limit 0 is refused rather
  // than answered with an empty page.
  EXPECT_EQ(ledger_.statement("apex", {.limit = 0}).error().kind(), ErrorKind::kInvalidArgument);
  // An account without postings is a valid question: the statement succeeds, with no lines and an
  // opening balance of 0.
  const Result<StatementPage> idle = ledger_.statement("idle");
  ASSERT_TRUE(idle.has_value());
  EXPECT_TRUE(idle->lines.empty());
  EXPECT_EQ(idle->opening_balance_paisa, 0);
}

TEST_F(ShopDay, VouchersWithAnIdAreEveryOneFiledUnderIt) {
  // A voucher id is not a unique key. Both postings come back in leaf order, each with its own
  // stamp, and the lookup keeps neither from hiding the other.
  const std::vector<FiledVoucher> filed = ledger_.vouchers_with_id("INV-1");
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_EQ(filed[0].voucher.narration, "Apex invoice");
  EXPECT_EQ(filed[0].leaf, (LeafStamp{1, k10am}));
  EXPECT_EQ(filed[1].voucher.narration, "Counter sale");
  EXPECT_EQ(filed[1].leaf, (LeafStamp{4, k10am + 3 * kFiveMinutes}));
  EXPECT_EQ(filed[1].voucher.entries.size(), 2u);
  // An unknown id gives an empty list, not an error, and the id's case counts here as well.
  EXPECT_TRUE(ledger_.vouchers_with_id("INV-9").empty());
  EXPECT_TRUE(ledger_.vouchers_with_id("inv-1").empty());
}

TEST(TrialBalance, RefusesTotalsPastSixtyFourBits) {
  EventBus bus = EventBus::create(test_support::scripted_clock({1700000000000}));
  Ledger ledger(bus);
  // Three pairs are the fewest that overflow. Two balances of 2^63 - 1 add up to 2^64 - 2, which
  // still fits an unsigned 64-bit total; the third takes it past. Each pair has accounts of its
  // own, so that every single posting stays within the balance range and succeeds.
  for (int i = 0; i < 3; ++i) {
    const std::string d = "d" + std::to_string(i);
    const std::string c = "c" + std::to_string(i);
    ASSERT_TRUE(ledger.add_account(d, d, AccountGroup::CurrentAssets).has_value());
    ASSERT_TRUE(ledger.add_account(c, c, AccountGroup::Capital).has_value());
    const auto most = static_cast<Paisa>(kMaxBalance);
    ASSERT_TRUE(
        ledger.post_voucher(voucher("V", VoucherType::Journal, "", {dr(d, most), cr(c, most)}))
            .has_value());
  }
  EXPECT_EQ(ledger.trial_balance().error().kind(), ErrorKind::kAmountOverflow);
}

// What a statement must say, worked out from the postings alone, one pass over all of them.
struct ModelLine {
  LeafStamp leaf;
  // The voucher's own date, which orders the statement; the leaf's time can differ from it when a
  // voucher is entered late.
  std::int64_t date_ms = 0;
  std::string voucher_id;
  Paisa debits = 0;
  Paisa credits = 0;
  BalancePaisa balance = 0;
};

// Builds the expected page the slow way: sort all postings by date, run the balance over those
// that touch the account, then cut the page out of the full list. The limit must be at least 1,
// since a full page is asked for its last line.
StatementPage model_statement(const std::vector<FiledVoucher>& postings, const std::string& account,
                              const StatementRequest& request) {
  std::vector<ModelLine> all;
  BalancePaisa balance = 0;
  std::vector<const FiledVoucher*> by_date;
  for (const FiledVoucher& filed : postings) by_date.push_back(&filed);
  // The leaf index settles the order of vouchers with the same date, so two postings never compare
  // equal.
  const auto key = [](const FiledVoucher* f) {
    return std::pair(f->voucher.timestamp_ms, f->leaf.index);
  };
  std::ranges::sort(by_date, {}, key);  // (date, leaf) is unique
  // The lowest possible position. Leaf indexes start at 1, so even a posting with the smallest
  // date would come after it.
  std::pair<std::int64_t, std::uint64_t> after{std::numeric_limits<std::int64_t>::min(), 0};
  // The start is looked up among all postings, because after_leaf may name a voucher that does not
  // touch this account. An index that matches none, such as 0, leaves the start at the lowest
  // position.
  for (const FiledVoucher& filed : postings) {
    if (filed.leaf.index == request.after_leaf) after = key(&filed);
  }
  for (const FiledVoucher* each : by_date) {
    const FiledVoucher& filed = *each;
    ModelLine line{filed.leaf, filed.voucher.timestamp_ms, filed.voucher.voucher_id};
    // A flag rather than a test of the sums, so that a line of amount zero would still count as a
    // posting to the account.
    bool touched = false;
    for (const VoucherEntry& e : filed.voucher.entries) {
      if (e.ledger_id != account) continue;
      touched = true;
      (e.is_debit ? line.debits : line.credits) += e.amount_paisa;
    }
    if (!touched) continue;
    // Both sums are converted to signed before subtracting; as unsigned amounts, a credit larger
    // than the debit would wrap.
    balance += static_cast<BalancePaisa>(line.debits) - static_cast<BalancePaisa>(line.credits);
    line.balance = balance;
    all.push_back(line);
  }
  // The page starts after `after` and at `from_ms`, which both come in date order; it opens
  // with the balance before the first posting there, and ends past `to_ms`.
  StatementPage page;
  for (const ModelLine& line : all) {
    if (!(std::pair(line.date_ms, line.leaf.index) > after) ||
        (request.from_ms && line.date_ms < *request.from_ms)) {
      // Overwritten by each skipped line, so it ends as the balance just before the page, and
      // stays 0 when nothing is skipped.
      page.opening_balance_paisa = line.balance;
      continue;
    }
    // This check must come before the limit check. Otherwise a full page followed only by postings
    // past to_ms would name a next leaf with nothing behind it. Stopping here is right because the
    // dates never decrease.
    if (request.to_ms && line.date_ms > *request.to_ms) break;
    if (page.lines.size() == request.limit) {
      page.next_after_leaf = page.lines.back().leaf.index;
      break;
    }
    // The model keeps no type or narration, so these two are constants, and lines_of below leaves
    // them out of the comparison.
    page.lines.push_back(StatementLine{line.leaf, line.date_ms, line.voucher_id, VoucherType::Sales,
                                       "", line.debits, line.credits, line.balance});
  }
  return page;
}

// Random books, their vouchers' dates sometimes stepping back (a voucher entered late): every
// statement page the ledger hands out is the one worked out from the postings, in the order of
// the dates, and the pages put together are the whole statement.
TEST(StatementProperty, RandomBooksGiveTheStatementsWorkedOutFromThePostings) {
  // A fixed seed, so that a failing round can be run again.
  std::mt19937_64 random(20261215);
  std::vector<std::int64_t> times;
  std::int64_t now = 1765792800000;
  for (int i = 0; i < 3000; ++i) {
    // Steps forward by 0 to 999 ms, and about one time in twenty also back by 5000, which puts
    // that voucher's date before several already entered.
    now += static_cast<std::int64_t>(random() % 1000) - (random() % 20 == 0 ? 5000 : 0);
    times.push_back(now);
  }
  // Entered in order, a second apart: the dates alone step back.
  std::vector<std::int64_t> entered;
  for (std::size_t i = 0; i < times.size(); ++i) {
    entered.push_back(1765792800000 + static_cast<std::int64_t>(i) * 1000);
  }
  EventBus bus = EventBus::create(test_support::scripted_clock(entered));
  Ledger ledger(bus);
  const std::vector<std::string> ids = {"a", "b", "c", "d", "e", "f"};
  for (const std::string& id : ids) {
    ASSERT_TRUE(ledger.add_account(id, id, AccountGroup::CurrentAssets).has_value());
  }
  std::vector<FiledVoucher> posted;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // 3000 vouchers share 500 possible ids, so ids are bound to repeat and a statement cannot rely
    // on them to tell postings apart.
    Voucher v = voucher("V" + std::to_string(random() % 500), VoucherType::Journal, "", {});
    v.timestamp_ms = times[i];
    Paisa total = 0;
    // One to three debit lines and a single credit of their total keep the voucher balanced.
    // Accounts are drawn independently, so one may appear in several lines or on both sides.
    for (std::size_t lines = 1 + random() % 3; lines > 0; --lines) {
      const Paisa amount = 1 + random() % 10000;
      v.entries.push_back(dr(ids[random() % ids.size()], amount));
      total += amount;
    }
    v.entries.push_back(cr(ids[random() % ids.size()], total));
    ASSERT_TRUE(ledger.post_voucher(v).has_value());
    // Moved only after posting, which still needs the voucher. This is the i-th posting from 0, so
    // its leaf index is i + 1 and its time is the clock's i-th entry.
    posted.push_back(FiledVoucher{std::move(v), LeafStamp{i + 1, entered[i]}});
  }

  const auto lines_of = [](const StatementPage& page) {
    std::vector<std::tuple<std::uint64_t, std::int64_t, std::string, Paisa, Paisa, BalancePaisa>>
        out;
    for (const StatementLine& l : page.lines) {
      out.emplace_back(l.leaf.index, l.date_ms, l.voucher_id, l.debit_paisa, l.credit_paisa,
                       l.balance_paisa);
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::string& account = ids[random() % ids.size()];
    StatementRequest request;
    request.limit = 1 + random() % 400;
    // The leaf, the dates and the limit are drawn independently, so a request may start after a
    // voucher of another account, or have from_ms later than to_ms and match nothing. The model
    // and the ledger must agree there too, opening balance included.
    if (random() % 2 == 0) request.after_leaf = random() % times.size();
    if (random() % 2 == 0) request.from_ms = times[random() % times.size()];
    if (random() % 2 == 0) request.to_ms = times[random() % times.size()];
    const Result<StatementPage> page = ledger.statement(account, request);
    ASSERT_TRUE(page.has_value());
    const StatementPage expected = model_statement(posted, account, request);
    ASSERT_EQ(lines_of(*page), lines_of(expected));
    ASSERT_EQ(page->opening_balance_paisa, expected.opening_balance_paisa);
    ASSERT_EQ(page->next_after_leaf, expected.next_after_leaf);
  }
  for (const std::string& account : ids) {
    StatementPage whole;
    // A small limit forces many pages for an account. Each page's last leaf starts the next
    // request, so a posting lost or repeated at a page edge would show in the joined lines.
    StatementRequest request{.limit = 97};
    for (;;) {
      const Result<StatementPage> page = ledger.statement(account, request);
      ASSERT_TRUE(page.has_value());
      whole.lines.insert(whole.lines.end(), page->lines.begin(), page->lines.end());
      if (!page->next_after_leaf) break;
      request.after_leaf = *page->next_after_leaf;
    }
    // A voucher gives an account at most one line, so a limit of the number of vouchers holds the
    // whole statement.
    EXPECT_EQ(lines_of(whole), lines_of(model_statement(posted, account, {.limit = times.size()})));
    // The order of the dates changes the running balances on the way but not the final sum, so the
    // last line must equal the account's balance.
    EXPECT_EQ(whole.lines.back().balance_paisa, ledger.account(account)->balance_paisa);
  }
}

// Postings from several threads may be filed out of their leaves' order; each statement still
// runs in leaf order and ends at the account's balance.
TEST(StatementConcurrency, PostingsFromManyThreadsRunInLeafOrder) {
  EventBus bus = EventBus::create(test_support::scripted_clock({1700000000000}));
  Ledger ledger(bus);
  const std::vector<std::string> ids = {"a", "b", "c"};
  for (const std::string& id : ids) {
    ASSERT_TRUE(ledger.add_account(id, id, AccountGroup::CurrentAssets).has_value());
  }
  {
    // The threads are joined when this block ends, so all postings are finished before the
    // statements are read.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
      // The thread number is captured by value, because the loop goes on changing its own variable
      // while the threads run.
      threads.emplace_back([&ledger, &ids, t] {
        for (std::size_t i = 0; i < 3000; ++i) {
          // Amounts run from 1 to 7. The two accounts chosen below are neighbours modulo 3 and so
          // always differ, and each voucher adds exactly two statement lines. The posting's result
          // is dropped here; a refused one would show in the final count.
          const auto amount = static_cast<Paisa>(1 + i % 7);
          (void)ledger.post_voucher(
              voucher("T", VoucherType::Journal, "",
                      {dr(ids[(t + i) % 3], amount), cr(ids[(t + i + 1) % 3], amount)}));
        }
      });
    }
  }
  std::size_t lines = 0;
  for (const std::string& id : ids) {
    // Four threads post 12000 vouchers in total, so no account can have more lines than that and
    // one page holds everything.
    const Result<StatementPage> page = ledger.statement(id, {.limit = 30000});
    ASSERT_TRUE(page.has_value());
    lines += page->lines.size();
    BalancePaisa running = 0;
    for (std::size_t i = 0; i < page->lines.size(); ++i) {
      const StatementLine& line = page->lines[i];
      if (i > 0) {
        // Strictly increasing, so a posting listed twice fails as well as one out of order.
        ASSERT_LT(page->lines[i - 1].leaf.index, line.leaf.index);
      }
      running += static_cast<BalancePaisa>(line.debit_paisa) -
                 static_cast<BalancePaisa>(line.credit_paisa);
      // The running balance is worked out again from the lines, which shows that balances follow
      // leaf order even where filing did not.
      ASSERT_EQ(line.balance_paisa, running);
    }
    EXPECT_EQ(running, ledger.account(id)->balance_paisa);
  }
  // 4 threads of 3000 vouchers with two lines each make 24000; a lost posting would lower the sum.
  EXPECT_EQ(lines, 2u * 4 * 3000);
}

}  // namespace
}  // namespace halvercott
