/*
 * Drives the ledger through its public calls and checks which vouchers post, which are refused and
 * with what error. A successful posting has to show up in three places at once: the account
 * balances, the filed vouchers, and the event bus with its spine of leaves; a refused one must
 * leave all three as they were. Most tests start from Books, which pairs a fresh bus with a ledger
 * built on it, and assemble vouchers with the small debit, credit and voucher builders. Table
 * cases pin the limits and the order of the checks, and a long random run then compares the ledger
 * with PostingModel after every voucher.
 */
#include "halvercott/ledger/ledger.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "posting_model.hpp"
#include "test_clock.hpp"

namespace halvercott {
namespace {

using test_support::Balances;
using test_support::Int128;
using test_support::PostingModel;

constexpr Paisa kMaxAmount = std::numeric_limits<Paisa>::max();
// Amounts are unsigned and balances signed, so 2^63 is a valid amount but one more than
// kMaxBalance. The largest amount an account at zero can take as a debit is therefore kTwoTo63 -
// 1.
constexpr Paisa kTwoTo63 = Paisa{1} << 63;
constexpr BalancePaisa kMaxBalance = std::numeric_limits<BalancePaisa>::max();
constexpr BalancePaisa kMinBalance = std::numeric_limits<BalancePaisa>::min();

// The refusals posting gives, with their kinds.
const Error kUnbalanced = Error::fixed(ErrorKind::kUnbalanced, kUnbalancedVoucher);
// Concerns the sums of a voucher's own debit or credit lines, whatever the accounts hold. An
// account whose resulting balance leaves the signed range gives the separate error built by
// overflows(), which names that account.
const Error kAmountsOverflow = Error::fixed(ErrorKind::kAmountOverflow, kVoucherAmountsOverflow);
Error missing(const std::string& id) {
  return Error(ErrorKind::kNotFound, "Ledger ID " + id + " not found");
}
Error overflows(const std::string& id) {
  return Error(ErrorKind::kBalanceOverflow, "Ledger ID " + id + " balance would overflow");
}

// The amount carries no sign; the final flag gives the side. A debit raises the account's balance
// and a credit lowers it, so credit("sales_01", 60) on a zero balance leaves -60.
VoucherEntry debit(std::string id, Paisa amount) {
  return {std::move(id), std::nullopt, amount, true};
}
VoucherEntry credit(std::string id, Paisa amount) {
  return {std::move(id), std::nullopt, amount, false};
}

// Callers that leave out the id all share VCH-TEST. Several tests post more than one such voucher
// to the same ledger, so they rely on a repeated voucher id being accepted.
Voucher voucher(std::vector<VoucherEntry> entries, std::string id = "VCH-TEST") {
  Voucher v;
  v.voucher_id = std::move(id);
  v.entries = std::move(entries);
  v.narration = "test";
  v.voucher_type = VoucherType::Sales;
  return v;
}

// A ledger holding the node's four seed accounts and a debtor, with its own bus and spine.
struct Books {
  // Each account's name equals its id, and all of them are in group Cash without a GSTIN; the test
  // that adds an existing id again relies on those values to see that nothing was overwritten.
  Books() : bus(EventBus::create(test_support::scripted_clock({1700000000000}))), ledger(bus) {
    for (const char* id : {"cash_01", "bank_01", "sales_01", "purch_01", "apex_debtor"}) {
      EXPECT_TRUE(ledger.add_account(id, id, AccountGroup::Cash).has_value());
    }
  }

  // Posts entries that must go through, to bring balances to a starting point.
  void prepare(std::vector<VoucherEntry> entries) {
    // ASSERT_TRUE returns only from this function, not from the calling test. If a preparation
    // fails, the caller carries on from the wrong starting balances, so read this failure before
    // any that follow it.
    ASSERT_TRUE(ledger.post_voucher(voucher(std::move(entries))).has_value());
  }

  Balances balances() const { return test_support::balances_of(ledger); }
  // Summed in 128 bits so that balances near the 64-bit limits cannot wrap into a false zero.
  // Every posted voucher has equal debits and credits, so the exact sum must stay 0.
  Int128 exact_sum() const { return test_support::exact_balance_sum(ledger); }

  // Must stay declared before ledger: members are initialised in declaration order, and ledger is
  // constructed from bus.
  EventBus bus;
  Ledger ledger;
};

// GoogleTest builds a new fixture for each test, so every test begins with zero balances, no
// vouchers and an empty spine. ledger_ is another name for books_.ledger, not a second ledger.
class LedgerTest : public ::testing::Test {
 protected:
  Books books_;
  Ledger& ledger_ = books_.ledger;
};

// The near misses differ in case, by a trailing space and by a missing last character; each must
// find nothing, so lookup neither folds case, trims nor matches prefixes.
TEST_F(LedgerTest, LooksAccountsUpByExactId) {
  const std::optional<LedgerAccount> cash = ledger_.account("cash_01");
  ASSERT_TRUE(cash.has_value());
  EXPECT_EQ(cash->balance_paisa, 0);
  EXPECT_FALSE(ledger_.account("CASH_01").has_value());
  EXPECT_FALSE(ledger_.account("cash_01 ").has_value());
  EXPECT_FALSE(ledger_.account("cash_0").has_value());
}

TEST_F(LedgerTest, AddingAnExistingIdKeepsTheAccountAndItsBalance) {
  books_.prepare({debit("cash_01", 700), credit("sales_01", 700)});
  // Name, group and GSTIN all differ from the stored account, and the balance is already 700, so
  // overwriting any field or resetting the account would show in the checks below.
  EXPECT_EQ(ledger_.add_account("cash_01", "Another", AccountGroup::Bank, "GSTIN"),
            Status(std::unexpected(
                Error(ErrorKind::kAlreadyExists, "Ledger ID cash_01 already exists"))));
  const LedgerAccount cash = *ledger_.account("cash_01");
  EXPECT_EQ(cash.name, "cash_01");
  EXPECT_EQ(cash.balance_paisa, 700);
  EXPECT_EQ(cash.group, AccountGroup::Cash);
  EXPECT_FALSE(cash.gstin.has_value());
  EXPECT_EQ(ledger_.accounts().size(), 5u);
}

TEST_F(LedgerTest, StoresTextsUnchanged) {
  EXPECT_TRUE(ledger_.add_account("odd", "", AccountGroup::Debtor, "").has_value());
  const LedgerAccount odd = *ledger_.account("odd");
  // An empty GSTIN is kept as a present but empty string, which differs from having none, as the
  // accounts in Books do.
  EXPECT_EQ(odd, (LedgerAccount{"odd", "", std::string(), 0, AccountGroup::Debtor}));
}

// The code texts are part of every VoucherCreated event, and so of the audit chain: they must
// never change. Each type's posting carries its own text.
TEST_F(LedgerTest, EachVoucherTypeHasItsOwnFixedCodeText) {
  const std::pair<VoucherType, std::string_view> expected[] = {
      {VoucherType::Receipt, "F6"},     {VoucherType::Payment, "F5"},
      {VoucherType::Journal, "F7"},     {VoucherType::Sales, "F8"},
      {VoucherType::Contra, "F4"},      {VoucherType::Purchase, "F9"},
      {VoucherType::CreditNote, "CF8"}, {VoucherType::DebitNote, "CF9"},
  };
  // Has to stop the test on a mismatch, because the loop runs to the size of kVoucherTypes while
  // indexing expected.
  ASSERT_EQ(std::size(expected), kVoucherTypes.size());
  for (std::size_t i = 0; i < kVoucherTypes.size(); ++i) {
    const auto [type, text] = expected[i];
    SCOPED_TRACE(text);
    EXPECT_EQ(kVoucherTypes[i], type);
    // Ties the numeric values to the list order, counting from 1: Sales is at index 3 and must
    // have the value 4. Reordering the enumerators or inserting one in the middle breaks this.
    EXPECT_EQ(static_cast<int>(type), static_cast<int>(i) + 1);
    EXPECT_EQ(voucher_type_text(type), text);
    Voucher v = voucher({debit("cash_01", 10), credit("bank_01", 10)});
    v.voucher_type = type;
    ASSERT_TRUE(ledger_.post_voucher(v).has_value());
    // Takes the event off the queue in each round, so the next round reads its own posting's event
    // and not an older one.
    const std::optional<BusinessEvent> event = books_.bus.try_receive();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(std::get<VoucherCreated>(*event).voucher_type, text);
  }
  // 0 and 9 lie just outside the valid values 1 to 8; such a value gives an empty text.
  EXPECT_EQ(voucher_type_text(static_cast<VoucherType>(0)), "");
  EXPECT_EQ(voucher_type_text(static_cast<VoucherType>(9)), "");
}

TEST(AccountGroupTest, EachGroupHasItsOwnFixedCodeText) {
  const std::pair<AccountGroup, std::string_view> expected[] = {
      {AccountGroup::Capital, "capital"},
      {AccountGroup::Bank, "bank"},
      {AccountGroup::Cash, "cash"},
      {AccountGroup::Debtor, "sundry_debtors"},
      {AccountGroup::DutiesAndTaxes, "duties_and_taxes"},
      {AccountGroup::Sales, "sales"},
      {AccountGroup::Purchase, "purchases"},
      {AccountGroup::SundryCreditors, "sundry_creditors"},
      {AccountGroup::Loans, "loans"},
      {AccountGroup::FixedAssets, "fixed_assets"},
      {AccountGroup::CurrentAssets, "current_assets"},
      {AccountGroup::CurrentLiabilities, "current_liabilities"},
      {AccountGroup::DirectIncome, "direct_incomes"},
      {AccountGroup::IndirectIncome, "indirect_incomes"},
      {AccountGroup::DirectExpense, "direct_expenses"},
      {AccountGroup::IndirectExpense, "indirect_expenses"},
      {AccountGroup::StockInHand, "stock_in_hand"},
  };
  ASSERT_EQ(std::size(expected), kAccountGroups.size());
  for (std::size_t i = 0; i < kAccountGroups.size(); ++i) {
    const auto [group, text] = expected[i];
    SCOPED_TRACE(text);
    EXPECT_EQ(kAccountGroups[i], group);
    EXPECT_EQ(static_cast<int>(group), static_cast<int>(i) + 1);  // the node's values included
    EXPECT_EQ(account_group_text(group), text);
  }
  // The 17 groups use the values 1 to 17, so these are the nearest values on either side.
  EXPECT_EQ(account_group_text(static_cast<AccountGroup>(0)), "");
  EXPECT_EQ(account_group_text(static_cast<AccountGroup>(18)), "");
}

struct PostingCase {
  const char* name;
  std::vector<std::vector<VoucherEntry>> before;  // postings that bring balances to the start
  std::vector<VoucherEntry> entries;
  std::optional<Error> refusal;  // none when the voucher must post
  // Holds the resulting balances, not the movements: after a debit of 1 that brings cash_01 to the
  // top, the entry is kMaxBalance. Leave it empty for a refusal.
  Balances changed;              // the accounts whose balance differs from the start afterwards
};

TEST_F(LedgerTest, PostsOrRefusesEachVoucher) {
  // Several rows pin one check ahead of another. Debits of kMaxAmount and 2 wrap to 1 in 64 bits,
  // equal to the credit of 1, so overflow must be detected before the sums are compared. Zero
  // against zero is still refused as unbalanced. With cash_01 at 2^63 - 1, a debit and a credit of
  // 5 on it net to 0 and must post, though the debit alone would not fit. In the last two rows
  // bank_01 is at the bottom and cash_01 at the top, so the order of the lines alone decides which
  // is named.
  const PostingCase cases[] = {
      {"the scenario's sales voucher",
       {},
       {debit("apex_debtor", 50000000), credit("sales_01", 50000000)},
       std::nullopt,
       {{"apex_debtor", 50000000}, {"sales_01", -50000000}}},
      {"no lines", {}, {}, kUnbalanced, {}},
      {"only credit lines", {}, {credit("sales_01", 5), credit("cash_01", 5)}, kUnbalanced, {}},
      {"only zero amounts", {}, {debit("cash_01", 0), credit("sales_01", 0)}, kUnbalanced, {}},
      {"100 against 99", {}, {debit("cash_01", 100), credit("sales_01", 99)}, kUnbalanced, {}},
      {"100 against 60 and 40",
       {},
       {debit("cash_01", 100), credit("sales_01", 60), credit("bank_01", 40)},
       std::nullopt,
       {{"cash_01", 100}, {"sales_01", -60}, {"bank_01", -40}}},
      {"the same account on both sides",
       {},
       {debit("cash_01", 100), credit("cash_01", 100)},
       std::nullopt,
       {}},
      {"zero-amount line among others",
       {},
       {debit("cash_01", 0), debit("bank_01", 9), credit("sales_01", 9)},
       std::nullopt,
       {{"bank_01", 9}, {"sales_01", -9}}},
      {"missing credit account",
       {},
       {debit("cash_01", 100), credit("sales_99", 100)},
       missing("sales_99"),
       {}},
      {"the id in its own case",
       {},
       {debit("Cash_01", 100), credit("sales_01", 100)},
       missing("Cash_01"),
       {}},
      {"ten lines over five accounts (more lines than are combined on the stack)",
       {},
       {debit("cash_01", 1), debit("bank_01", 2), debit("cash_01", 3), debit("purch_01", 4),
        debit("apex_debtor", 5), credit("sales_01", 6), credit("bank_01", 1), credit("sales_01", 2),
        credit("cash_01", 3), credit("apex_debtor", 3)},
       std::nullopt,
       {{"cash_01", 1}, {"bank_01", 1}, {"purch_01", 4}, {"apex_debtor", 2}, {"sales_01", -8}}},
      {"ten lines whose last account is missing",
       {},
       {debit("cash_01", 1), debit("bank_01", 1), debit("cash_01", 1), debit("purch_01", 1),
        debit("apex_debtor", 1), credit("sales_01", 1), credit("bank_01", 1), credit("sales_01", 1),
        credit("cash_01", 1), credit("nobody_01", 1)},
       missing("nobody_01"),
       {}},
      {"first of two missing accounts",
       {},
       {debit("nope_a", 1), credit("nope_b", 1)},
       missing("nope_a"),
       {}},
      {"unbalanced and missing: the balance check comes first",
       {},
       {debit("cash_01", 100), credit("missing", 99)},
       kUnbalanced,
       {}},
      {"debit sum that would wrap to look balanced",
       {},
       {debit("cash_01", kMaxAmount), debit("bank_01", 2), credit("sales_01", 1)},
       kAmountsOverflow,
       {}},
      {"credit sum past 64 bits",
       {},
       {debit("cash_01", 1), credit("sales_01", kMaxAmount), credit("bank_01", 1)},
       kAmountsOverflow,
       {}},
      {"overflowing sums with a missing account: overflow first",
       {},
       {debit("missing", kMaxAmount), debit("missing", 1), credit("sales_01", 1)},
       kAmountsOverflow,
       {}},
      {"largest amount both sides",
       {},
       {debit("cash_01", kMaxAmount), credit("sales_01", kMaxAmount)},
       overflows("cash_01"),
       {}},
      {"2^63 would turn a debit negative",
       {},
       {debit("cash_01", kTwoTo63), credit("sales_01", kTwoTo63)},
       overflows("cash_01"),
       {}},
      {"2^63 - 1 fits",
       {},
       {debit("cash_01", kTwoTo63 - 1), credit("sales_01", kTwoTo63 - 1)},
       std::nullopt,
       {{"cash_01", kMaxBalance}, {"sales_01", -kMaxBalance}}},
      {"a debit reaching the top",
       {{debit("cash_01", kTwoTo63 - 2), credit("purch_01", kTwoTo63 - 2)}},
       {debit("cash_01", 1), credit("sales_01", 1)},
       std::nullopt,
       {{"cash_01", kMaxBalance}, {"sales_01", -1}}},
      {"a debit one past the top",
       {{debit("cash_01", kTwoTo63 - 2), credit("purch_01", kTwoTo63 - 2)}},
       {debit("cash_01", 2), credit("sales_01", 2)},
       overflows("cash_01"),
       {}},
      {"a credit reaching the bottom",
       {{debit("purch_01", kTwoTo63 - 1), credit("bank_01", kTwoTo63 - 1)}},
       {debit("cash_01", 1), credit("bank_01", 1)},
       std::nullopt,
       {{"cash_01", 1}, {"bank_01", kMinBalance}}},
      {"a credit one past the bottom",
       {{debit("purch_01", kTwoTo63 - 1), credit("bank_01", kTwoTo63 - 1)},
        {debit("bank_01", 0), debit("cash_01", 1), credit("bank_01", 1)}},
       {debit("cash_01", 1), credit("bank_01", 1)},
       overflows("bank_01"),
       {}},
      {"lines on one account combine before the range check",
       {{debit("cash_01", kTwoTo63 - 1), credit("purch_01", kTwoTo63 - 1)}},
       {debit("cash_01", 5), credit("cash_01", 5), debit("bank_01", 5), credit("sales_01", 5)},
       std::nullopt,
       {{"bank_01", 5}, {"sales_01", -5}}},
      {"the first overflowing account in line order is named",
       {{debit("cash_01", kTwoTo63 - 1), credit("purch_01", kTwoTo63 - 1)},
        {debit("sales_01", kTwoTo63 - 1), credit("bank_01", kTwoTo63 - 1)},
        {debit("purch_01", 1), credit("bank_01", 1)}},
       {credit("bank_01", 1), debit("cash_01", 1)},
       overflows("bank_01"),
       {}},
      {"the same two accounts in the other line order",
       {{debit("cash_01", kTwoTo63 - 1), credit("purch_01", kTwoTo63 - 1)},
        {debit("sales_01", kTwoTo63 - 1), credit("bank_01", kTwoTo63 - 1)},
        {debit("purch_01", 1), credit("bank_01", 1)}},
       {debit("cash_01", 1), credit("bank_01", 1)},
       overflows("cash_01"),
       {}},
  };
  for (const PostingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // New books for each case, so extreme balances left by one row cannot influence the next.
    Books books;
    for (const auto& entries : c.before) books.prepare(entries);
    // Taken after the preparing postings, which move balances, file vouchers and add leaves
    // themselves; the checks below measure only the voucher under test.
    const Balances start = books.balances();
    const std::size_t vouchers_before = books.ledger.voucher_count();
    const std::uint64_t leaves_before = books.bus.leaf_count();

    const Result<std::string> posted = books.ledger.post_voucher(voucher(c.entries, "VCH-CASE"));

    Balances expected = start;
    for (const auto& [id, balance] : c.changed) expected[id] = balance;
    // A posting adds exactly one voucher and one leaf however many lines it has; a refusal adds
    // neither.
    const std::size_t filed = c.refusal ? 0 : 1;
    if (!c.refusal) {
      ASSERT_TRUE(posted.has_value()) << posted.error();
      EXPECT_EQ(*posted, "VCH-CASE");
    } else {
      // Must stop the case here when the voucher posted, because error() may only be read from a
      // result that holds one.
      ASSERT_FALSE(posted.has_value());
      EXPECT_EQ(posted.error(), *c.refusal);
    }
    // Compares all accounts, not just those in the voucher. For a refusal expected equals start,
    // so a line applied before the refusal was found would show up.
    EXPECT_EQ(books.balances(), expected);
    EXPECT_EQ(books.ledger.voucher_count(), vouchers_before + filed);
    EXPECT_EQ(books.bus.leaf_count(), leaves_before + filed);
    EXPECT_TRUE(books.exact_sum() == 0);
  }
}

// The changes of a voucher's accounts are combined on the stack for up to eight accounts and on
// the heap beyond: around that edge, every account moves once by its own lines. (A voucher of
// more accounts than the stack holds must not be written into it: AddressSanitizer would stop
// this test in the asan build.)
TEST(LedgerWide, AVoucherOverManyAccountsMovesEachAccountOnce) {
  // The capital account takes the closing credit, so each voucher touches one account more than
  // this number: 7 gives 8 accounts, the last that fit on the stack, and 8 gives 9, the first that
  // do not.
  for (const std::size_t accounts : {7U, 8U, 9U, 12U, 16U, 17U}) {
    SCOPED_TRACE(accounts);
    EventBus bus = EventBus::create(test_support::scripted_clock({1700000000000}));
    Ledger ledger(bus);
    ASSERT_TRUE(ledger.add_account("capital", "Capital", AccountGroup::Capital).has_value());
    std::vector<VoucherEntry> entries;
    Paisa total = 0;
    for (std::size_t i = 0; i < accounts; ++i) {
      const std::string id = "acct_" + std::to_string(i);
      ASSERT_TRUE(ledger.add_account(id, id, AccountGroup::CurrentAssets).has_value());
      // Each account gets a different amount, so a change applied twice or to the wrong account is
      // visible. For 7 accounts the amounts 1 to 7 total 28, and capital must end at -28.
      entries.push_back(debit(id, i + 1));
      total += i + 1;
    }
    entries.push_back(credit("capital", total));
    ASSERT_TRUE(ledger.post_voucher(voucher(entries)).has_value());
    for (std::size_t i = 0; i < accounts; ++i) {
      EXPECT_EQ(ledger.account("acct_" + std::to_string(i))->balance_paisa,
                static_cast<BalancePaisa>(i + 1));
    }
    // The cast comes before the minus sign because total is unsigned and negating it directly
    // would wrap.
    EXPECT_EQ(ledger.account("capital")->balance_paisa, -static_cast<BalancePaisa>(total));
  }
}

TEST_F(LedgerTest, AnnouncesEachPostingWithTheHeadHashReadBeforeIt) {
  // Puts a leaf on the spine first, so that the posting follows a real head hash and not the EMPTY
  // text of an empty spine.
  ASSERT_TRUE(books_.bus.publish(FinancialsUpdated{1, 2, 3}).has_value());
  // Has to be read before posting, since the posting appends its own leaf and moves the head. The
  // earlier event is then taken off the queue, leaving only the posting's event to be counted.
  const std::string head_before = books_.bus.head_hash();
  (void)books_.bus.try_receive();

  Voucher sale = voucher({debit("apex_debtor", 100), credit("sales_01", 60), credit("bank_01", 40)},
                         "VCH-SALES-1");
  sale.hsn_sac = "998313";
  sale.voucher_number = 1001;
  sale.gst_rate_bps = 1800;
  ASSERT_EQ(ledger_.post_voucher(sale), "VCH-SALES-1");

  ASSERT_EQ(books_.bus.queued(), 1u);
  const BusinessEvent event = *books_.bus.try_receive();
  const auto& created = std::get<VoucherCreated>(event);
  EXPECT_EQ(created.voucher_id, "VCH-SALES-1");
  EXPECT_EQ(created.voucher_type, "F8");
  // The total is that of one side: 100 debited against 60 and 40 credited gives 100, not 200.
  EXPECT_EQ(created.total_paisa, 100u);
  EXPECT_EQ(created.merkle_hash, head_before);
  const std::vector<AuditLeaf> leaves = books_.bus.spine().leaves();
  // The leaf stores the same JSON that the received event serialises to, and links to the same
  // hash that the event carries, so the event and the chain agree on what came before.
  EXPECT_EQ(leaves.back().event_json, *to_json(event));
  EXPECT_EQ(leaves.back().prev_hash, head_before);

  const std::vector<Voucher> filed = ledger_.vouchers();
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].hsn_sac, "998313");
  EXPECT_EQ(filed[0].voucher_number, 1001);
  EXPECT_EQ(filed[0].entries.size(), 3u);
}

// The accounts added by Books leave no leaves on the spine, so this voucher is the first thing
// recorded there.
TEST_F(LedgerTest, FirstPostingOnAnEmptySpineCarriesEmpty) {
  ASSERT_TRUE(ledger_.post_voucher(voucher({debit("cash_01", 1), credit("sales_01", 1)})));
  EXPECT_EQ(std::get<VoucherCreated>(*books_.bus.try_receive()).merkle_hash, "EMPTY");
}

TEST_F(LedgerTest, AnIdItsEventCannotCarryIsRefusedUnchanged) {
  // The byte 0xFF never occurs in valid UTF-8. The amounts balance and both accounts exist, so the
  // id is the only reason for the refusal.
  const Result<std::string> posted =
      ledger_.post_voucher(voucher({debit("cash_01", 5), credit("sales_01", 5)}, "VCH-\xFF"));
  EXPECT_EQ(posted, Result<std::string>(fail(ErrorKind::kInvalidText,
                                             "VoucherCreated.voucher_id is not valid UTF-8")));
  EXPECT_EQ(ledger_.account("cash_01")->balance_paisa, 0);
  EXPECT_EQ(ledger_.voucher_count(), 0u);
  EXPECT_EQ(books_.bus.leaf_count(), 0u);
}

// The id is checked after the sums and before the accounts: an id that is not UTF-8 does not
// hide what is wrong with the amounts, and a missing account does not hide a bad id.
TEST_F(LedgerTest, ABadIdIsCheckedAfterTheSumsAndBeforeTheAccounts) {
  const std::string bad_id = "VCH-\xFF";
  struct Case {
    const char* name;
    std::vector<VoucherEntry> entries;
    Error refusal;
  };
  // In the overflowing row the debits wrap to 0, which would match the absent credit side, yet the
  // overflow is what must be reported. All rows can share one ledger because each is refused and
  // so changes nothing.
  const Case cases[] = {
      {"unbalanced", {debit("cash_01", 5), credit("sales_01", 4)}, kUnbalanced},
      {"overflowing sums",
       {debit("cash_01", std::numeric_limits<Paisa>::max()), debit("cash_01", 1)},
       kAmountsOverflow},
      {"missing account",
       {debit("nobody_01", 5), credit("sales_01", 5)},
       Error(ErrorKind::kInvalidText, "VoucherCreated.voucher_id is not valid UTF-8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ledger_.post_voucher(voucher(c.entries, bad_id)),
              Result<std::string>(std::unexpected(c.refusal)));
  }
}

TEST_F(LedgerTest, PostingStandsWhenTheBusIsFull) {
  // Nothing is received while publishing, so the queue is at capacity when the voucher is posted.
  for (std::size_t i = 0; i < kEventBusCapacity; ++i) {
    ASSERT_TRUE(books_.bus.publish(FinancialsUpdated{}).has_value());
  }
  EXPECT_TRUE(ledger_.post_voucher(voucher({debit("cash_01", 1), credit("sales_01", 1)})));
  EXPECT_EQ(ledger_.account("cash_01")->balance_paisa, 1);
  EXPECT_EQ(ledger_.voucher_count(), 1u);
  // The posting's leaf is added to the spine although the queue had no room left, so neither the
  // audit record nor the balances depend on a reader keeping up.
  EXPECT_EQ(books_.bus.leaf_count(), kEventBusCapacity + 1);
}

TEST(LedgerProperty, RandomVouchersMatchTheExactModel) {
  // A fixed seed makes a failing round repeatable. The numbers are reduced with % because the
  // standard fixes this engine's output but not that of its distributions.
  std::mt19937_64 random(20261215);
  // Only the first three exist in the ledger. Keep them first: the closing line below picks from
  // indexes 0 to 2 so that it does not add a missing account itself.
  const std::vector<std::string> ids = {"cash_01", "bank_01", "sales_01", "missing", "Cash_01"};
  const std::vector<Paisa> edges = {
      0, 1, 2, 100, kTwoTo63 / 2, kTwoTo63 - 1, kTwoTo63, kMaxAmount - 1, kMaxAmount};
  // About a third of the amounts are below 1000 and the rest come from the edges, mixing ordinary
  // postings with ones that reach the sum and balance limits.
  const auto amount = [&]() -> Paisa {
    if (random() % 3 == 0) return random() % 1000;
    return edges[random() % edges.size()];
  };

  Books books;
  PostingModel model(books.balances());
  std::size_t posted = 0;
  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE(round);
    Voucher v = voucher({}, "VCH-" + std::to_string(round));
    const std::size_t lines = random() % 5;
    for (std::size_t i = 0; i < lines; ++i) {
      // The elements of a braced list are evaluated from left to right, so the random draws keep
      // the same order with every compiler.
      v.entries.push_back({ids[random() % ids.size()], std::nullopt, amount(), random() % 2 == 0});
    }
    // Every other voucher is balanced by a closing line, so many postings succeed.
    if (round % 2 == 0 && !v.entries.empty()) {
      // 128 bits hold the net of up to four lines of any amount without wrapping.
      Int128 net = 0;
      for (const VoucherEntry& e : v.entries)
        net += e.is_debit ? Int128{e.amount_paisa} : -Int128{e.amount_paisa};
      // A net of 0 needs no closing line, and one beyond kMaxAmount cannot be carried by a single
      // line. Debits of 700 against a credit of 200 give a net of 500, closed by a credit of 500;
      // a negative net is closed by a debit. The voucher may still be refused for a missing
      // account or an overflow.
      if (net != 0 && (net > 0 ? net : -net) <= kMaxAmount) {
        const auto magnitude = static_cast<Paisa>(net > 0 ? net : -net);
        v.entries.push_back({ids[random() % 3], std::nullopt, magnitude, net < 0});
      }
    }
    const Result<std::string> expected = model.post(v);
    const Result<std::string> actual = books.ledger.post_voucher(v);
    // Compares the errors as well as the successes, so the model and the ledger must agree on
    // which check refuses first. It stops at the first difference, since later rounds build on
    // these balances.
    ASSERT_EQ(actual, expected);
    if (actual) ++posted;
    ASSERT_EQ(books.balances(), model.balances());
    ASSERT_TRUE(books.exact_sum() == 0);
    // Balances, vouchers and leaves accumulate over all rounds. Nothing receives from the bus
    // here, so the leaf count has to keep pace with the postings even as events pile up in the
    // queue.
    ASSERT_EQ(books.ledger.voucher_count(), posted);
    ASSERT_EQ(books.bus.leaf_count(), posted);
  }
  EXPECT_GT(posted, 100u);  // the run exercised the success path, not only refusals
}

}  // namespace
}  // namespace halvercott
