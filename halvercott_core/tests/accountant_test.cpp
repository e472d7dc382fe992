// An accountant's everyday work on the books: vouchers dated apart from when they are entered,
// corrections kept in an edit log, closed periods, and the profit and loss account and balance
// sheet, with figures worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/financial_statements.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "result_support.hpp"
#include "voucher_support.hpp"

// That a result holds a value, else its error.
namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;

// Noon of a day in India.
std::int64_t noon(std::string_view day) { return first_ms(*parse_day(day)) + kDayMs / 2; }

Voucher voucher(std::string id, VoucherType type, std::string_view day,
                std::vector<VoucherEntry> entries, std::string narration = "") {
  Voucher v;
  v.voucher_id = std::move(id);
  v.voucher_type = type;
  v.timestamp_ms = noon(day);
  v.narration = std::move(narration);
  v.entries = std::move(entries);
  return v;
}

std::vector<std::string> ids_of(const StatementPage& page) {
  std::vector<std::string> ids;
  for (const StatementLine& line : page.lines) ids.push_back(line.voucher_id);
  return ids;
}

TEST(BookDays, DaysInIndianStandardTimeAndFinancialYears) {
  // 2026-03-31 18:30 UTC is midnight starting 1 April in India.
  const std::int64_t april_first = 1774981800000;
  EXPECT_EQ(day_text(day_of(april_first)), "2026-04-01");
  EXPECT_EQ(day_text(day_of(april_first - 1)), "2026-03-31");
  EXPECT_EQ(first_ms(*parse_day("2026-04-01")), april_first);
  EXPECT_EQ(last_ms(*parse_day("2026-03-31")), april_first - 1);
  EXPECT_EQ(day_text(day_of(-1)), "1970-01-01");  // 05:29:59.999 in India
  EXPECT_EQ(ist_minute_text(april_first + 90 * 60'000), "2026-04-01 01:30");
  struct Case {
    const char* day;
    const char* year_start;
  };
  for (const Case c : {Case{"2026-03-31", "2025-04-01"}, Case{"2026-04-01", "2026-04-01"},
                       Case{"2027-01-15", "2026-04-01"}}) {
    EXPECT_EQ(day_text(financial_year_start(*parse_day(c.day))), c.year_start) << c.day;
  }
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-4-01", "01-04-2026", "2026-04-01x", "",
                          "2026-00-10", "2024-02-30"}) {
    EXPECT_FALSE(parse_day(bad).has_value()) << bad;
  }
  EXPECT_TRUE(parse_day("2024-02-29").has_value());
  // As a shop types a day: either way round, each read as the same day, and shown its way.
  for (const auto& [typed, day] :
       std::vector<std::pair<const char*, const char*>>{{"04-01-2027", "2027-01-04"},
                                                        {"2027-01-04", "2027-01-04"},
                                                        {"29-02-2024", "2024-02-29"},
                                                        {"31-12-2026", "2026-12-31"}}) {
    ASSERT_TRUE(read_day(typed).has_value()) << typed;
    EXPECT_EQ(day_text(*read_day(typed)), day) << typed;
  }
  for (const char* bad : {"29-02-2026", "31-04-2027", "4-1-2027", "04/01/2027", "04-13-2027",
                          "00-01-2027", "04-01-27", "2027-04-1x"}) {
    EXPECT_FALSE(read_day(bad).has_value()) << bad;
  }
  EXPECT_EQ(indian_day_text(*parse_day("2027-01-04")), "04-01-2027");
}

// A shop's books: the ledger, its accounts, and vouchers entered on 4 April 2026.
class ShopBooks : public ::testing::Test {
 protected:
  ShopBooks() : bus_(EventBus::create(fixed_wall_clock(noon("2026-04-04")))), ledger_(bus_) {
    for (const auto& [id, group] : std::vector<std::pair<std::string, AccountGroup>>{
             {"capital", AccountGroup::Capital},
             {"bank", AccountGroup::Bank},
             {"cash", AccountGroup::Cash},
             {"apex", AccountGroup::Debtor},
             {"supplier", AccountGroup::SundryCreditors},
             {"gst_out", AccountGroup::DutiesAndTaxes},
             {"sales", AccountGroup::Sales},
             {"purchases", AccountGroup::Purchase},
             {"freight", AccountGroup::DirectExpense},
             {"rent", AccountGroup::IndirectExpense},
             {"interest", AccountGroup::IndirectIncome},
             {"furniture", AccountGroup::FixedAssets},
             {"loan", AccountGroup::Loans}}) {
      EXPECT_OK(ledger_.add_account(id, id, group));
    }
  }

  std::uint64_t post(const Voucher& v) {
    EXPECT_OK(ledger_.post_voucher(v));
    return bus_.leaf_count();
  }

  EventBus bus_;
  Ledger ledger_;
};

TEST_F(ShopBooks, ABackDatedVoucherCountsInTheYearOfItsDate) {
  post(voucher("R-2", VoucherType::Receipt, "2026-04-02", {dr("cash", 500), cr("apex", 500)}));
  // Dated 31 March, entered on 4 April like the rest.
  const std::uint64_t late =
      post(voucher("S-1", VoucherType::Sales, "2026-03-31", {dr("apex", 1000), cr("sales", 1000)}));
  const std::int64_t year_end = last_ms(*parse_day("2026-03-31"));

  const Result<StatementPage> last_year = ledger_.statement("apex", {.to_ms = year_end});
  ASSERT_OK(last_year);
  EXPECT_EQ(ids_of(*last_year), std::vector<std::string>{"S-1"});
  EXPECT_EQ(last_year->lines[0].date_ms, noon("2026-03-31"));
  EXPECT_EQ(last_year->lines[0].leaf, (LeafStamp{late, noon("2026-04-04")}));  // when entered

  // The whole statement runs by date: the sale first, though entered after the receipt.
  const Result<StatementPage> whole = ledger_.statement("apex");
  ASSERT_OK(whole);
  EXPECT_EQ(ids_of(*whole), (std::vector<std::string>{"S-1", "R-2"}));
  EXPECT_EQ(whole->lines[0].balance_paisa, 1000);
  EXPECT_EQ(whole->lines[1].balance_paisa, 500);

  const Result<StatementPage> this_year = ledger_.statement("apex", {.from_ms = year_end + 1});
  ASSERT_OK(this_year);
  EXPECT_EQ(ids_of(*this_year), std::vector<std::string>{"R-2"});
  EXPECT_EQ(this_year->opening_balance_paisa, 1000);

  const std::vector<FiledVoucher> march =
      ledger_.day_book(first_ms(*parse_day("2026-03-31")), year_end);
  ASSERT_EQ(march.size(), 1u);
  EXPECT_EQ(march[0].voucher.voucher_id, "S-1");
  const Result<ProfitAndLoss> year =
      profit_and_loss(ledger_, first_ms(*parse_day("2025-04-01")), year_end);
  ASSERT_OK(year);
  EXPECT_EQ(year->sales.total_paisa, 1000);
}

// A page of the day book is the slice of the whole day book it names, whatever order the
// vouchers were entered in.
TEST_F(ShopBooks, ADayBookPageIsItsSliceOfTheWholeBook) {
  for (const char* day : {"2026-04-09", "2026-04-02", "2026-04-05", "2026-04-05", "2026-04-30",
                          "2026-05-01", "2026-04-01"}) {
    post(voucher(std::string("V-") + day, VoucherType::Journal, day,
                 {dr("cash", 100), cr("sales", 100)}));
  }
  const std::int64_t from = first_ms(*parse_day("2026-04-01"));
  const std::int64_t to = last_ms(*parse_day("2026-04-30"));
  const std::vector<FiledVoucher> whole = ledger_.day_book(from, to);
  ASSERT_EQ(whole.size(), 6u);
  const auto leaves = [](const std::vector<FiledVoucher>& vouchers) {
    std::vector<std::uint64_t> out;
    for (const FiledVoucher& f : vouchers) out.push_back(f.leaf.index);
    return out;
  };
  struct Case {
    std::size_t skip, limit, first, count;
  };
  for (const Case c : {Case{0, 2, 0, 2}, Case{2, 2, 2, 2}, Case{4, 2, 4, 2}, Case{5, 10, 5, 1},
                       Case{6, 2, 6, 0}, Case{0, 0, 0, 0}, Case{0, 100, 0, 6}}) {
    SCOPED_TRACE(c.skip);
    const std::vector<FiledVoucher> page = ledger_.day_book(from, to, c.skip, c.limit);
    const std::vector<FiledVoucher> slice(
        whole.begin() + static_cast<std::ptrdiff_t>(c.first),
        whole.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));
    EXPECT_EQ(leaves(page), leaves(slice));
  }
}

// A filtered page is the slice of the whole day book the filter lets through: a type, an account
// on any line (not only the first), or both.
TEST_F(ShopBooks, AFilteredDayBookPageIsItsSliceOfTheFilteredBook) {
  post(voucher("S-1", VoucherType::Sales, "2026-04-02", {dr("apex", 1000), cr("sales", 1000)}));
  post(voucher("R-1", VoucherType::Receipt, "2026-04-03", {dr("cash", 600), cr("apex", 600)}));
  post(voucher("S-2", VoucherType::Sales, "2026-04-03", {dr("cash", 500), cr("sales", 500)}));
  post(voucher("J-1", VoucherType::Journal, "2026-04-04", {dr("cash", 100), cr("sales", 100)}));
  post(voucher("S-3", VoucherType::Sales, "2026-04-05", {dr("apex", 300), cr("sales", 300)}));
  const std::int64_t from = first_ms(*parse_day("2026-04-01"));
  const std::int64_t to = last_ms(*parse_day("2026-04-30"));
  const auto ids = [](const std::vector<FiledVoucher>& vouchers) {
    std::vector<std::string> out;
    for (const FiledVoucher& f : vouchers) out.push_back(f.voucher.voucher_id);
    return out;
  };
  using Ids = std::vector<std::string>;
  struct Case {
    DayBookFilter filter;
    std::size_t skip, limit;
    Ids expected;
  };
  const Case cases[] = {
      {{.voucher_type = VoucherType::Sales}, 0, 10, {"S-1", "S-2", "S-3"}},
      {{.voucher_type = VoucherType::Sales}, 1, 1, {"S-2"}},
      {{.account = "apex"}, 0, 10, {"S-1", "R-1", "S-3"}},  // R-1 has apex on its second line
      {{.account = "apex"}, 2, 10, {"S-3"}},
      {{.voucher_type = VoucherType::Sales, .account = "cash"}, 0, 10, {"S-2"}},
      {{.voucher_type = VoucherType::Payment}, 0, 10, {}},
      {{.account = "nobody"}, 0, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.account + " " + std::to_string(c.skip));
    EXPECT_EQ(ids(ledger_.day_book(from, to, c.skip, c.limit, c.filter)), c.expected);
  }
}

// The vouchers of a period are those dated within it that stand, in the order they were filed
// whatever their dates, as the whole book's copy lists them.
TEST_F(ShopBooks, APeriodsVouchersAreTheStandingOnesInFilingOrder) {
  post(voucher("A", VoucherType::Sales, "2026-04-20", {dr("apex", 100), cr("sales", 100)}));
  post(voucher("B", VoucherType::Sales, "2026-04-02", {dr("apex", 100), cr("sales", 100)}));
  const std::uint64_t c =
      post(voucher("C", VoucherType::Sales, "2026-04-10", {dr("apex", 100), cr("sales", 100)}));
  post(voucher("D", VoucherType::Sales, "2026-05-01", {dr("apex", 100), cr("sales", 100)}));
  post(voucher("E", VoucherType::Sales, "2026-04-01", {dr("apex", 100), cr("sales", 100)}));
  ASSERT_OK(ledger_.cancel_voucher(c, "meera"));
  const auto ids = [](const std::vector<Voucher>& vouchers) {
    std::vector<std::string> out;
    for (const Voucher& v : vouchers) out.push_back(v.voucher_id);
    return out;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(
      ids(ledger_.vouchers(first_ms(*parse_day("2026-04-01")), last_ms(*parse_day("2026-04-30")))),
      (Ids{"A", "B", "E"}));
  EXPECT_EQ(
      ids(ledger_.vouchers(first_ms(*parse_day("2026-04-02")), last_ms(*parse_day("2026-04-02")))),
      Ids{"B"});
  EXPECT_EQ(
      ids(ledger_.vouchers(first_ms(*parse_day("2026-06-01")), last_ms(*parse_day("2026-06-30")))),
      Ids{});
  EXPECT_EQ(ids(ledger_.vouchers()), (Ids{"A", "B", "D", "E"}));
  // Visited in place, of the types asked, as the copies come: each with its lines.
  post(voucher("R", VoucherType::Receipt, "2026-04-15", {dr("cash", 70), cr("apex", 70)}));
  const auto visited = [&](std::vector<VoucherType> types) {
    Ids out;
    ledger_.visit_vouchers(first_ms(*parse_day("2026-04-01")), last_ms(*parse_day("2026-04-30")),
                           types, [&](const Ledger::VoucherView& v) {
                             out.push_back(std::string(v.voucher_id) + "/" +
                                           std::to_string(v.lines.size()) + "/" +
                                           std::to_string(v.lines[0].amount_paisa));
                           });
    return out;
  };
  EXPECT_EQ(visited({}), (Ids{"A/2/100", "B/2/100", "E/2/100", "R/2/70"}));
  EXPECT_EQ(visited({VoucherType::Receipt, VoucherType::Payment}), Ids{"R/2/70"});
  EXPECT_EQ(visited({VoucherType::Sales}), (Ids{"A/2/100", "B/2/100", "E/2/100"}));
}

TEST_F(ShopBooks, AnAlterationMovesTheAmountAndLogsBothVersions) {
  const std::uint64_t sale =
      post(voucher("S-1", VoucherType::Sales, "2026-04-04",
                   {dr("cash", 11800), cr("sales", 10000), cr("gst_out", 1800)}, "counter sale"));
  // It was a credit sale to Apex, not cash.
  Voucher corrected = *ledger_.voucher_at(sale).transform([](FiledVoucher f) { return f.voucher; });
  corrected.entries[0].ledger_id = "apex";
  corrected.narration = "sale to Apex";
  const std::uint64_t leaves = bus_.leaf_count();
  EXPECT_EQ(ledger_.alter_voucher(sale, corrected, "meera").value_or(""), "S-1");
  EXPECT_EQ(bus_.leaf_count(), leaves + 1);  // the change is chained

  EXPECT_EQ(ledger_.account("cash")->balance_paisa, 0);
  EXPECT_EQ(ledger_.account("apex")->balance_paisa, 11800);
  EXPECT_EQ(ledger_.account("sales")->balance_paisa, -10000);
  EXPECT_TRUE(ledger_.statement("cash")->lines.empty());
  const Result<StatementPage> apex = ledger_.statement("apex");
  ASSERT_OK(apex);
  ASSERT_EQ(apex->lines.size(), 1u);
  EXPECT_EQ(apex->lines[0].narration, "sale to Apex");
  EXPECT_EQ(apex->lines[0].debit_paisa, 11800u);
  const Result<TrialBalance> trial = ledger_.trial_balance();
  ASSERT_OK(trial);
  EXPECT_EQ(trial->debit_total_paisa, 11800u);

  const std::vector<BookChange> log = ledger_.edit_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, BookChange::Kind::kAltered);
  EXPECT_EQ(log[0].user, "meera");
  EXPECT_EQ(log[0].voucher_leaf, sale);
  EXPECT_EQ(log[0].leaf, (LeafStamp{leaves + 1, noon("2026-04-04")}));
  EXPECT_EQ(log[0].before->entries[0].ledger_id, "cash");
  EXPECT_EQ(log[0].after->entries[0].ledger_id, "apex");
  const std::optional<FiledVoucher> filed = ledger_.voucher_at(sale);
  EXPECT_EQ(filed->changed.index, leaves + 1);
  EXPECT_EQ(filed->voucher.narration, "sale to Apex");

  // A changed date moves the voucher in the statement and the day book.
  corrected.timestamp_ms = noon("2026-04-10");
  ASSERT_OK(ledger_.alter_voucher(sale, corrected, "meera"));
  EXPECT_TRUE(ledger_.day_book(noon("2026-04-04"), noon("2026-04-04")).empty());
  EXPECT_EQ(ledger_.day_book(noon("2026-04-10"), noon("2026-04-10")).size(), 1u);
  EXPECT_EQ(ledger_.statement("apex")->lines[0].date_ms, noon("2026-04-10"));
  EXPECT_EQ(ledger_.edit_log().size(), 2u);
}

TEST_F(ShopBooks, ACancelledVoucherStaysInTheBookAndMovesNothing) {
  const std::uint64_t sale =
      post(voucher("S-1", VoucherType::Sales, "2026-04-04", {dr("cash", 700), cr("sales", 700)}));
  post(voucher("S-2", VoucherType::Sales, "2026-04-04", {dr("cash", 300), cr("sales", 300)}));
  EXPECT_EQ(ledger_.cancel_voucher(sale, "ravi").value_or(""), "S-1");
  EXPECT_EQ(ledger_.account("cash")->balance_paisa, 300);
  EXPECT_EQ(ids_of(*ledger_.statement("cash")), std::vector<std::string>{"S-2"});
  EXPECT_EQ(ledger_.statement("cash")->lines[0].balance_paisa, 300);
  const std::vector<FiledVoucher> day = ledger_.day_book(noon("2026-04-04"), noon("2026-04-04"));
  ASSERT_EQ(day.size(), 2u);
  EXPECT_TRUE(day[0].cancelled);
  EXPECT_EQ(ledger_.voucher_count(), 2u);
  EXPECT_EQ(ledger_.vouchers().size(), 1u);  // only what stands

  struct Refusal {
    const char* name;
    Result<std::string> result;
    ErrorKind kind;
  };
  const Refusal refusals[] = {
      {"cancelled again", ledger_.cancel_voucher(sale, "ravi"), ErrorKind::kCancelled},
      {"altered once cancelled",
       ledger_.alter_voucher(
           sale, voucher("S-1", VoucherType::Sales, "2026-04-04", {dr("cash", 1), cr("sales", 1)}),
           "ravi"),
       ErrorKind::kCancelled},
      {"no voucher at that leaf", ledger_.cancel_voucher(999, "ravi"), ErrorKind::kNotFound},
      {"a leaf that is a change", ledger_.cancel_voucher(bus_.leaf_count(), "ravi"),
       ErrorKind::kNotFound},
      {"nobody", ledger_.cancel_voucher(sale + 1, ""), ErrorKind::kInvalidArgument},
      {"unbalanced",
       ledger_.alter_voucher(
           sale + 1,
           voucher("S-2", VoucherType::Sales, "2026-04-04", {dr("cash", 2), cr("sales", 1)}),
           "ravi"),
       ErrorKind::kUnbalanced},
      {"an account missing",
       ledger_.alter_voucher(
           sale + 1,
           voucher("S-2", VoucherType::Sales, "2026-04-04", {dr("till", 2), cr("sales", 2)}),
           "ravi"),
       ErrorKind::kNotFound},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.result.has_value());
    EXPECT_EQ(r.result.error().kind(), r.kind) << r.result.error();
  }
  EXPECT_EQ(ledger_.account("cash")->balance_paisa, 300);
  EXPECT_EQ(ledger_.edit_log().size(), 1u);
}

TEST_F(ShopBooks, AChangeWithARetryKeyIsMadeOnce) {
  const std::uint64_t sale =
      post(voucher("S-1", VoucherType::Sales, "2026-04-04", {dr("cash", 700), cr("sales", 700)}));
  Voucher more = *ledger_.voucher_at(sale).transform([](FiledVoucher f) { return f.voucher; });
  more.entries[0].amount_paisa = more.entries[1].amount_paisa = 900;
  ASSERT_OK(ledger_.alter_voucher(sale, more, "meera", "fix-1"));
  more.entries[0].amount_paisa = more.entries[1].amount_paisa = 5;
  EXPECT_EQ(ledger_.alter_voucher(sale, more, "meera", "fix-1").value_or(""), "S-1");
  EXPECT_EQ(ledger_.account("cash")->balance_paisa, 900);
  EXPECT_EQ(ledger_.edit_log().size(), 1u);
}

TEST_F(ShopBooks, ClosedBooksRefuseChangesOnOrBeforeTheirDayAndReopeningIsLogged) {
  const std::uint64_t march =
      post(voucher("S-1", VoucherType::Sales, "2026-03-31", {dr("cash", 700), cr("sales", 700)}));
  const std::uint64_t april =
      post(voucher("S-2", VoucherType::Sales, "2026-04-01", {dr("cash", 300), cr("sales", 300)}));
  ASSERT_OK(ledger_.close_books(parse_day("2026-03-31"), "meera"));
  EXPECT_EQ(ledger_.closed_through(), parse_day("2026-03-31"));

  const Voucher in_march =
      voucher("S-3", VoucherType::Sales, "2026-03-31", {dr("cash", 1), cr("sales", 1)});
  const Result<std::string> posted = ledger_.post_voucher(in_march);
  ASSERT_FALSE(posted.has_value());
  EXPECT_EQ(posted.error(),
            Error(ErrorKind::kPeriodClosed,
                  "the books are closed through 2026-03-31: voucher S-3 is dated 2026-03-31"));
  EXPECT_EQ(ledger_.post_vouchers({in_march}).value()[0].error().kind(), ErrorKind::kPeriodClosed);
  EXPECT_EQ(ledger_.cancel_voucher(march, "ravi").error().kind(), ErrorKind::kPeriodClosed);
  // Nor may a voucher of an open day be moved into the closed one.
  Voucher moved = *ledger_.voucher_at(april).transform([](FiledVoucher f) { return f.voucher; });
  moved.timestamp_ms = noon("2026-03-30");
  EXPECT_EQ(ledger_.alter_voucher(april, moved, "ravi").error().kind(), ErrorKind::kPeriodClosed);
  // The closed day ends at its last millisecond in India.
  Voucher edge = voucher("S-4", VoucherType::Sales, "2026-04-01", {dr("cash", 1), cr("sales", 1)});
  edge.timestamp_ms = last_ms(*parse_day("2026-03-31"));
  EXPECT_EQ(ledger_.post_voucher(edge).error().kind(), ErrorKind::kPeriodClosed);
  edge.timestamp_ms += 1;
  EXPECT_OK(ledger_.post_voucher(edge));

  ASSERT_OK(ledger_.close_books(std::nullopt, "ravi"));  // reopened
  EXPECT_OK(ledger_.cancel_voucher(march, "ravi"));
  const std::vector<BookChange> log = ledger_.edit_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, BookChange::Kind::kClosed);
  EXPECT_EQ(log[0].closed_through, parse_day("2026-03-31"));
  EXPECT_EQ(log[0].was_closed_through, std::nullopt);
  EXPECT_EQ(log[1].user, "ravi");
  EXPECT_EQ(log[1].closed_through, std::nullopt);
  EXPECT_EQ(log[1].was_closed_through, parse_day("2026-03-31"));
  EXPECT_EQ(log[2].kind, BookChange::Kind::kCancelled);
}

// A small shop's first year, worked by hand:
//   capital brought in 5,00,000 to the bank; a loan of 1,00,000; furniture 60,000 from the bank;
//   purchases 2,00,000 on credit; freight 5,000 in cash; sales 3,50,000 (2,00,000 to Apex on
//   credit, 1,50,000 cash) with GST of 18,000 collected on Apex's part; rent 24,000 from the
//   bank; interest received 2,000; 1,50,000 paid to the supplier; 1,00,000 received from Apex.
// Gross profit = 3,50,000 - (2,00,000 + 5,000) = 1,45,000; net profit = 1,45,000 + 2,000 -
// 24,000 = 1,23,000. Bank: 5,00,000 + 1,00,000 - 60,000 - 24,000 + 2,000 - 1,50,000 + 1,00,000 =
// 4,68,000. Cash: 1,50,000 - 5,000 = 1,45,000. Apex: 2,18,000 - 1,00,000 = 1,18,000. Supplier:
// 50,000. Liabilities 5,00,000 + 1,23,000 + 1,00,000 + 50,000 + 18,000 = 7,91,000 = assets
// 60,000 + 4,68,000 + 1,45,000 + 1,18,000.
TEST_F(ShopBooks, ASmallShopsYearGivesItsProfitAndBalanceSheetByHand) {
  constexpr Paisa kRupee = 100;
  const auto r = [](Paisa rupees) { return rupees * kRupee; };
  const std::vector<Voucher> year = {
      voucher("J-1", VoucherType::Journal, "2026-04-01",
              {dr("bank", r(500000)), cr("capital", r(500000))}),
      voucher("R-1", VoucherType::Receipt, "2026-04-02",
              {dr("bank", r(100000)), cr("loan", r(100000))}),
      voucher("P-1", VoucherType::Payment, "2026-04-03",
              {dr("furniture", r(60000)), cr("bank", r(60000))}),
      voucher("PU-1", VoucherType::Purchase, "2026-05-01",
              {dr("purchases", r(200000)), cr("supplier", r(200000))}),
      voucher("P-2", VoucherType::Payment, "2026-05-02",
              {dr("freight", r(5000)), cr("cash", r(5000))}),
      voucher("S-1", VoucherType::Sales, "2026-06-01",
              {dr("apex", r(218000)), cr("sales", r(200000)), cr("gst_out", r(18000))}),
      voucher("S-2", VoucherType::Sales, "2026-06-02",
              {dr("cash", r(150000)), cr("sales", r(150000))}),
      voucher("P-3", VoucherType::Payment, "2026-07-01",
              {dr("rent", r(24000)), cr("bank", r(24000))}),
      voucher("R-2", VoucherType::Receipt, "2026-08-01",
              {dr("bank", r(2000)), cr("interest", r(2000))}),
      voucher("P-4", VoucherType::Payment, "2026-09-01",
              {dr("supplier", r(150000)), cr("bank", r(150000))}),
      voucher("R-3", VoucherType::Receipt, "2027-01-10",
              {dr("bank", r(100000)), cr("apex", r(100000))}),
      // The next year's: in neither report.
      voucher("S-3", VoucherType::Sales, "2027-04-01", {dr("cash", r(999)), cr("sales", r(999))}),
  };
  for (const Voucher& v : year) post(v);
  const std::int64_t from = first_ms(*parse_day("2026-04-01"));
  const std::int64_t to = last_ms(*parse_day("2027-03-31"));

  const Result<ProfitAndLoss> pl = profit_and_loss(ledger_, from, to);
  ASSERT_OK(pl);
  EXPECT_EQ(pl->sales.total_paisa, r(350000));
  EXPECT_EQ(pl->purchases.total_paisa, r(200000));
  EXPECT_EQ(pl->direct_expenses.total_paisa, r(5000));
  EXPECT_EQ(pl->gross_profit_paisa, r(145000));
  EXPECT_EQ(pl->indirect_incomes.total_paisa, r(2000));
  EXPECT_EQ(pl->indirect_expenses.total_paisa, r(24000));
  EXPECT_EQ(pl->net_profit_paisa, r(123000));
  ASSERT_EQ(pl->indirect_expenses.accounts.size(), 1u);
  EXPECT_EQ(pl->indirect_expenses.accounts[0].id, "rent");
  EXPECT_TRUE(pl->direct_incomes.accounts.empty());

  const Result<BalanceSheet> sheet = balance_sheet(ledger_, to);
  ASSERT_OK(sheet);
  EXPECT_EQ(sheet->capital.total_paisa, r(500000));
  EXPECT_EQ(sheet->net_profit_paisa, r(123000));
  EXPECT_EQ(sheet->loans.total_paisa, r(100000));
  EXPECT_EQ(sheet->sundry_creditors.total_paisa, r(50000));
  EXPECT_EQ(sheet->duties_and_taxes.total_paisa, r(18000));
  EXPECT_EQ(sheet->fixed_assets.total_paisa, r(60000));
  EXPECT_EQ(sheet->bank.total_paisa, r(468000));
  EXPECT_EQ(sheet->cash.total_paisa, r(145000));
  EXPECT_EQ(sheet->sundry_debtors.total_paisa, r(118000));
  EXPECT_EQ(sheet->liabilities_total_paisa, r(791000));
  EXPECT_EQ(sheet->assets_total_paisa, r(791000));

  // Half a year in: the balance sheet at 30 September.
  const Result<BalanceSheet> half = balance_sheet(ledger_, last_ms(*parse_day("2026-09-30")));
  ASSERT_OK(half);
  EXPECT_EQ(half->sundry_debtors.total_paisa, r(218000));
  EXPECT_EQ(half->liabilities_total_paisa, half->assets_total_paisa);
  EXPECT_EQ(profit_and_loss(ledger_, to, from).error().kind(), ErrorKind::kInvalidArgument);
}

// Random books with alterations and cancellations: at any day the balance sheet's sides are
// equal, and the net profit over all time is the trial balance's incomes less its expenses.
TEST(FinancialStatementsProperty, RandomBooksBalance) {
  std::mt19937_64 random(20261216);
  EventBus bus = EventBus::create(fixed_wall_clock(noon("2026-12-16")));
  Ledger ledger(bus);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < kAccountGroups.size() * 2; ++i) {
    ids.push_back("a" + std::to_string(i));
    ASSERT_OK(
        ledger.add_account(ids.back(), ids.back(), kAccountGroups[i % kAccountGroups.size()]));
  }
  const std::int64_t start = noon("2025-04-01");
  std::vector<std::uint64_t> posted;
  for (int i = 0; i < 2000; ++i) {
    Voucher v;
    v.voucher_id = "V" + std::to_string(i);
    v.timestamp_ms = start + static_cast<std::int64_t>(random() % 730) * kDayMs;
    Paisa total = 0;
    for (int lines = 1 + static_cast<int>(random() % 3); lines > 0; --lines) {
      const Paisa amount = 1 + random() % 100000;
      v.entries.push_back(dr(ids[random() % ids.size()], amount));
      total += amount;
    }
    v.entries.push_back(cr(ids[random() % ids.size()], total));
    if (random() % 10 == 0 && !posted.empty()) {
      const std::uint64_t leaf = posted[random() % posted.size()];
      (void)(random() % 2 == 0 ? ledger.alter_voucher(leaf, v, "random")
                               : ledger.cancel_voucher(leaf, "random"));
      continue;
    }
    ASSERT_OK(ledger.post_voucher(v));
    posted.push_back(bus.leaf_count());
  }
  for (int round = 0; round < 50; ++round) {
    const std::int64_t at = start + static_cast<std::int64_t>(random() % 800) * kDayMs;
    const Result<BalanceSheet> sheet = balance_sheet(ledger, at);
    ASSERT_OK(sheet);
    EXPECT_EQ(sheet->liabilities_total_paisa, sheet->assets_total_paisa);
  }
  const Result<TrialBalance> trial = ledger.trial_balance();
  ASSERT_OK(trial);
  BalancePaisa incomes_less_expenses = 0;
  for (const LedgerAccount& a : trial->accounts) {
    const bool income = a.group == AccountGroup::Sales || a.group == AccountGroup::DirectIncome ||
                        a.group == AccountGroup::IndirectIncome;
    const bool expense = a.group == AccountGroup::Purchase ||
                         a.group == AccountGroup::DirectExpense ||
                         a.group == AccountGroup::IndirectExpense;
    if (income || expense) incomes_less_expenses -= a.balance_paisa;
  }
  const Result<ProfitAndLoss> all_time = profit_and_loss(
      ledger, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  ASSERT_OK(all_time);
  EXPECT_EQ(all_time->net_profit_paisa, incomes_less_expenses);
  // The year's profit is the later balance sheet's profit less the earlier one's.
  const std::int64_t year_start = first_ms(*parse_day("2026-04-01"));
  const std::int64_t year_end = last_ms(*parse_day("2027-03-31"));
  EXPECT_EQ(profit_and_loss(ledger, year_start, year_end)->net_profit_paisa,
            balance_sheet(ledger, year_end)->net_profit_paisa -
                balance_sheet(ledger, year_start - 1)->net_profit_paisa);
}

}  // namespace
}  // namespace halvercott
