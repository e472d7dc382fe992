// Postings that must count once: retry keys, batches, a journal that keeps the books before a
// change counts, and books restored from what a journal kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "halvercott/ledger/journal.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "test_clock.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

constexpr BalancePaisa kMaxBalance = std::numeric_limits<BalancePaisa>::max();

Voucher voucher(std::string id, std::vector<VoucherEntry> entries) {
  Voucher v;
  v.voucher_id = std::move(id);
  v.voucher_type = VoucherType::Receipt;
  v.narration = "n";
  v.entries = std::move(entries);
  return v;
}
using test_support::cr;
using test_support::dr;

// Keeps what it is handed, copied, and fails when told to.
class RecordingJournal final : public LedgerJournal {
 public:
  struct Posting {
    std::string voucher_id;
    AuditLeaf leaf;
    std::string retry_key;
  };

  Status add_account(const LedgerAccount& account) override {
    if (failing) return fail(ErrorKind::kIoError, "disk I/O error");
    accounts.push_back(account.id);
    return {};
  }
  Status post_vouchers(std::span<const JournalPosting> list,
                       std::span<const JournalBalance> after) override {
    if (failing) return fail(ErrorKind::kIoError, "disk I/O error");
    units.emplace_back();
    for (const JournalPosting& p : list) {
      units.back().push_back({p.voucher.voucher_id, p.leaf, std::string(p.retry_key)});
    }
    balances.clear();
    for (const JournalBalance& b : after) balances.emplace_back(b.account_id, b.balance_paisa);
    return {};
  }

  Status keep_change(const JournalChange& made, std::span<const JournalBalance> after) override {
    if (failing) return fail(ErrorKind::kIoError, "disk I/O error");
    changes.push_back(made.leaf.index);
    balances.clear();
    for (const JournalBalance& b : after) balances.emplace_back(b.account_id, b.balance_paisa);
    return {};
  }

  bool failing = false;
  std::vector<std::uint64_t> changes;  // their leaves
  std::vector<std::string> accounts;
  std::vector<std::vector<Posting>> units;
  std::vector<std::pair<std::string, BalancePaisa>> balances;  // of the last unit
};

struct Books {
  explicit Books(std::shared_ptr<LedgerJournal> journal = nullptr)
      : bus(EventBus::create(test_support::scripted_clock(
            {1700000000000, 1700000000100, 1700000000200, 1700000000300}))),
        ledger(journal ? Ledger(bus, journal) : Ledger(bus)) {
    for (const char* id : {"cash", "bank", "sales"}) {
      EXPECT_TRUE(ledger.add_account(id, id, AccountGroup::Cash).has_value());
    }
  }
  BalancePaisa balance(const char* id) const { return ledger.account(id)->balance_paisa; }

  EventBus bus;
  Ledger ledger;
};

// Keyed postings count once, journal or not.
TEST(RetryKeys, ARepeatedKeyReturnsTheFirstPostingAndMovesNothing) {
  for (const bool journaled : {false, true}) {
    SCOPED_TRACE(journaled);
    Books books(journaled ? std::make_shared<RecordingJournal>() : nullptr);
    EXPECT_EQ(books.ledger.post_voucher(voucher("V-1", {dr("cash", 500), cr("sales", 500)}), "k1"),
              Result<std::string>("V-1"));
    // The retry of a posting that landed: the same id back, no money moved, no leaf added.
    EXPECT_EQ(books.ledger.post_voucher(voucher("V-1", {dr("cash", 500), cr("sales", 500)}), "k1"),
              Result<std::string>("V-1"));
    // Even with another voucher: the key is what counts.
    EXPECT_EQ(books.ledger.post_voucher(voucher("V-2", {dr("bank", 9), cr("sales", 9)}), "k1"),
              Result<std::string>("V-1"));
    EXPECT_EQ(books.balance("cash"), 500);
    EXPECT_EQ(books.balance("bank"), 0);
    EXPECT_EQ(books.ledger.voucher_count(), 1u);
    EXPECT_EQ(books.bus.leaf_count(), 1u);
    // A refused posting leaves its key unused.
    EXPECT_EQ(books.ledger.post_voucher(voucher("V-3", {dr("cash", 1)}), "k2").error().kind(),
              ErrorKind::kUnbalanced);
    EXPECT_TRUE(books.ledger.post_voucher(voucher("V-3", {dr("cash", 1), cr("sales", 1)}), "k2")
                    .has_value());
    EXPECT_EQ(books.balance("cash"), 501);
    // Without a key, a repeat posts again, as ever.
    EXPECT_TRUE(
        books.ledger.post_voucher(voucher("V-4", {dr("cash", 1), cr("sales", 1)}), "").has_value());
    EXPECT_TRUE(
        books.ledger.post_voucher(voucher("V-4", {dr("cash", 1), cr("sales", 1)}), "").has_value());
    EXPECT_EQ(books.balance("cash"), 503);
  }
}

// A key made once does one thing: a change brought with a posting's key, or with another
// change's, is refused and changes nothing, never reported done; made again with its own key it
// is done once.
TEST(RetryKeys, AKeyDoesOneThingAndAnythingElseBroughtWithItIsRefused) {
  for (const bool journaled : {false, true}) {
    SCOPED_TRACE(journaled);
    Books books(journaled ? std::make_shared<RecordingJournal>() : nullptr);
    ASSERT_TRUE(
        books.ledger.post_voucher(voucher("V-1", {dr("cash", 500), cr("sales", 500)}), "k1"));
    ASSERT_TRUE(books.ledger.post_voucher(voucher("V-2", {dr("bank", 7), cr("sales", 7)}), "k2"));
    const std::uint64_t v1 = books.ledger.vouchers_with_id("V-1").at(0).leaf.index;
    const std::uint64_t v2 = books.ledger.vouchers_with_id("V-2").at(0).leaf.index;
    const Voucher more = voucher("V-1", {dr("cash", 600), cr("sales", 600)});
    const std::size_t leaves = books.bus.leaf_count();
    struct Case {
      const char* what;
      Result<std::string> done;
      const char* refusal;
    };
    const Case refused[] = {
        {"an alteration with its voucher's posting key",
         books.ledger.alter_voucher(v1, more, "ravi", "k1"),
         "the retry key k1 was used by the posting of voucher V-1; an alteration takes a key of "
         "its own"},
        {"a cancellation with another posting's key", books.ledger.cancel_voucher(v1, "ravi", "k2"),
         "the retry key k2 was used by the posting of voucher V-2; a cancellation takes a key of "
         "its own"},
    };
    for (const Case& c : refused) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.done,
                Result<std::string>(std::unexpected(Error(ErrorKind::kAlreadyExists, c.refusal))));
    }
    EXPECT_EQ(books.balance("cash"), 500);
    EXPECT_EQ(books.bus.leaf_count(), leaves);
    // With a key of its own: done once, and again is the same alteration, not another.
    EXPECT_EQ(books.ledger.alter_voucher(v1, more, "ravi", "a1"), Result<std::string>("V-1"));
    EXPECT_EQ(books.ledger.alter_voucher(v1, more, "ravi", "a1"), Result<std::string>("V-1"));
    EXPECT_EQ(books.balance("cash"), 600);
    EXPECT_EQ(books.bus.leaf_count(), leaves + 1);
    // That key does nothing else: another voucher's alteration, a cancellation, a posting.
    EXPECT_EQ(books.ledger.alter_voucher(v2, voucher("V-2", {dr("bank", 8), cr("sales", 8)}),
                                         "ravi", "a1"),
              Result<std::string>(std::unexpected(
                  Error(ErrorKind::kAlreadyExists,
                        "the retry key a1 was used by the alteration of "
                        "voucher V-1 (leaf " +
                            std::to_string(v1) + "); an alteration takes a key of its own"))));
    EXPECT_EQ(books.ledger.cancel_voucher(v1, "ravi", "a1").error().kind(),
              ErrorKind::kAlreadyExists);
    EXPECT_EQ(books.ledger.post_voucher(voucher("V-3", {dr("cash", 1), cr("sales", 1)}), "a1")
                  .error()
                  .kind(),
              ErrorKind::kAlreadyExists);
    const Result<std::vector<Result<std::string>>> batch =
        books.ledger.post_vouchers({voucher("V-4", {dr("cash", 1), cr("sales", 1)})}, {"a1"});
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->at(0).error().kind(), ErrorKind::kAlreadyExists);
    EXPECT_EQ(books.balance("cash"), 600);
    EXPECT_EQ(books.bus.leaf_count(), leaves + 1);
  }
}

// A batch: each voucher checked against what the earlier ones leave, refused alone; the accepted
// ones chained in order, each event carrying the hash its own leaf follows.
TEST(Batches, EachVoucherIsCheckedAloneAndTheAcceptedOnesChainedInOrder) {
  auto journal = std::make_shared<RecordingJournal>();
  Books books(journal);
  ASSERT_TRUE(books.ledger
                  .post_voucher(voucher(
                      "SEED", {dr("cash", kMaxBalance - 10), cr("sales", kMaxBalance - 10)}))
                  .has_value());
  const Result<std::vector<Result<std::string>>> posted = books.ledger.post_vouchers({
      voucher("B-1", {dr("cash", 5), cr("sales", 5)}),
      voucher("B-2", {dr("cash", 1)}),
      voucher("B-3", {dr("nowhere", 1), cr("sales", 1)}),
      voucher("B-4", {dr("cash", 6), cr("sales", 6)}),  // past the top only after B-1
      voucher("B-5", {dr("bank", 7), cr("cash", 7)}),
  });
  ASSERT_TRUE(posted.has_value()) << posted.error();
  ASSERT_EQ(posted->size(), 5u);
  EXPECT_EQ((*posted)[0], Result<std::string>("B-1"));
  EXPECT_EQ((*posted)[1].error().kind(), ErrorKind::kUnbalanced);
  EXPECT_EQ((*posted)[2].error(), Error(ErrorKind::kNotFound, "Ledger ID nowhere not found"));
  EXPECT_EQ((*posted)[3].error(),
            Error(ErrorKind::kBalanceOverflow, "Ledger ID cash balance would overflow"));
  EXPECT_EQ((*posted)[4], Result<std::string>("B-5"));
  EXPECT_EQ(books.balance("cash"), kMaxBalance - 10 + 5 - 7);
  EXPECT_EQ(books.balance("bank"), 7);
  // Each accepted voucher is on the statements of its own accounts, none on those of a refused
  // one's lines.
  const auto statement_of = [&](const char* account) {
    const Result<StatementPage> page = books.ledger.statement(account);
    std::vector<std::string> ids;
    for (const StatementLine& line : page.value_or(StatementPage{}).lines) {
      ids.push_back(line.voucher_id);
    }
    return ids;
  };
  EXPECT_EQ(statement_of("bank"), (std::vector<std::string>{"B-5"}));
  EXPECT_EQ(statement_of("sales"), (std::vector<std::string>{"SEED", "B-1"}));
  EXPECT_EQ(statement_of("cash"), (std::vector<std::string>{"SEED", "B-1", "B-5"}));

  const std::vector<AuditLeaf> leaves = books.bus.spine().leaves();
  ASSERT_EQ(leaves.size(), 3u);
  for (std::size_t i = 1; i < leaves.size(); ++i) {
    EXPECT_NE(leaves[i].event_json.find(leaves[i - 1].leaf_hash), std::string::npos) << i;
  }
  // The journal kept the batch as one unit, with those leaves and the balances after it.
  ASSERT_EQ(journal->units.size(), 2u);
  ASSERT_EQ(journal->units[1].size(), 2u);
  EXPECT_EQ(journal->units[1][0].voucher_id, "B-1");
  EXPECT_EQ(journal->units[1][0].leaf, leaves[1]);
  EXPECT_EQ(journal->units[1][1].leaf, leaves[2]);
  EXPECT_EQ(journal->balances,
            (std::vector<std::pair<std::string, BalancePaisa>>{
                {"cash", kMaxBalance - 12}, {"sales", -(kMaxBalance - 10) - 5}, {"bank", 7}}));
  const std::vector<FiledVoucher> filed = books.ledger.vouchers_with_id("B-5");
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].leaf, (LeafStamp{leaves[2].index, leaves[2].timestamp_ms}));
}

// When the journal cannot keep a change, the change is refused with its error and nothing in
// memory moves: no balance, no filed voucher, no leaf, no account, no used key.
TEST(Journal, AChangeItCannotKeepIsRefusedAndNothingChanges) {
  auto journal = std::make_shared<RecordingJournal>();
  Books books(journal);
  ASSERT_TRUE(
      books.ledger.post_voucher(voucher("V-1", {dr("cash", 5), cr("sales", 5)})).has_value());
  const std::string head = books.bus.head_hash();
  journal->failing = true;
  const Error io(ErrorKind::kIoError, "disk I/O error");
  EXPECT_EQ(books.ledger.post_voucher(voucher("V-2", {dr("cash", 5), cr("sales", 5)})).error(), io);
  EXPECT_EQ(books.ledger.post_voucher(voucher("V-2", {dr("cash", 5), cr("sales", 5)}), "k").error(),
            io);
  EXPECT_EQ(books.ledger.post_vouchers({voucher("V-3", {dr("cash", 5), cr("sales", 5)})}).error(),
            io);
  EXPECT_EQ(books.ledger.add_account("new", "New", AccountGroup::Bank).error(), io);
  EXPECT_EQ(books.ledger.alter_voucher(1, voucher("V-1", {dr("bank", 5), cr("sales", 5)}), "meera")
                .error(),
            io);
  EXPECT_EQ(books.ledger.cancel_voucher(1, "meera").error(), io);
  EXPECT_EQ(books.ledger.close_books(parse_day("2030-01-01"), "meera").error(), io);
  EXPECT_EQ(books.ledger.closed_through(), std::nullopt);
  EXPECT_TRUE(books.ledger.edit_log().empty());
  EXPECT_FALSE(books.ledger.voucher_at(1)->cancelled);
  EXPECT_EQ(books.balance("bank"), 0);
  EXPECT_EQ(books.balance("cash"), 5);
  EXPECT_EQ(books.ledger.voucher_count(), 1u);
  EXPECT_EQ(books.bus.leaf_count(), 1u);
  EXPECT_EQ(books.bus.head_hash(), head);
  EXPECT_EQ(books.ledger.account("new"), std::nullopt);
  const Result<StatementPage> cash = books.ledger.statement("cash");
  ASSERT_TRUE(cash.has_value());
  EXPECT_EQ(cash->lines.size(), 1u);
  journal->failing = false;
  EXPECT_TRUE(
      books.ledger.post_voucher(voucher("V-2", {dr("cash", 5), cr("sales", 5)}), "k").has_value());
  EXPECT_EQ(books.balance("cash"), 10);
  EXPECT_EQ(journal->units.back().front().retry_key, "k");
  // A change kept: its leaf, and the balances it leaves.
  ASSERT_TRUE(books.ledger.cancel_voucher(1, "meera").has_value());
  EXPECT_EQ(journal->changes, std::vector<std::uint64_t>{books.bus.leaf_count()});
  EXPECT_EQ(journal->balances,
            (std::vector<std::pair<std::string, BalancePaisa>>{{"cash", 5}, {"sales", -5}}));
}

// Books restored from what was kept answer as the books they were kept from.
TEST(Restore, RestoredBooksAnswerAsTheOriginal) {
  auto journal = std::make_shared<RecordingJournal>();
  Books original(journal);
  ASSERT_TRUE(original.ledger.post_voucher(voucher("V-1", {dr("cash", 5), cr("sales", 5)}), "k")
                  .has_value());
  ASSERT_TRUE(
      original.ledger.post_voucher(voucher("V-2", {dr("bank", 3), cr("cash", 3)})).has_value());

  EventBus bus = EventBus::create();
  Ledger restored(bus, journal);
  for (const LedgerAccount& account : original.ledger.accounts()) {
    ASSERT_TRUE(restored.restore_account(account).has_value());
  }
  EXPECT_EQ(restored.restore_account(*original.ledger.account("cash")).error().kind(),
            ErrorKind::kAlreadyExists);
  for (const AuditLeaf& leaf : original.bus.spine().leaves()) {
    ASSERT_TRUE(bus.restore_leaf(leaf).has_value());
  }
  for (const char* id : {"V-1", "V-2"}) {
    for (FiledVoucher filed : original.ledger.vouchers_with_id(id)) {
      ASSERT_TRUE(restored.restore_voucher(std::move(filed), id == std::string("V-1") ? "k" : "")
                      .has_value());
    }
  }
  EXPECT_EQ(restored.trial_balance()->accounts, original.ledger.trial_balance()->accounts);
  EXPECT_EQ(restored.statement("cash")->lines.size(), 2u);
  EXPECT_EQ(restored.statement("cash")->lines[1].balance_paisa, 2);
  EXPECT_EQ(bus.head_hash(), original.bus.head_hash());
  // The key came back with its posting.
  EXPECT_EQ(restored.post_voucher(voucher("V-9", {dr("cash", 1), cr("sales", 1)}), "k"),
            Result<std::string>("V-1"));
  EXPECT_EQ(restored.account("cash")->balance_paisa, 2);
  // A voucher on an account that is not there, and a leaf that does not link, are refused.
  EXPECT_EQ(
      restored.restore_voucher(FiledVoucher{voucher("X", {dr("gone", 1), cr("cash", 1)}), {}}, "")
          .error()
          .kind(),
      ErrorKind::kNotFound);
  AuditLeaf leaf = original.bus.spine().leaves().back();
  EXPECT_EQ(bus.restore_leaf(leaf).error(),
            Error(ErrorKind::kChainBroken, "index is not the leaf's position"));
  leaf.index = 3;
  EXPECT_EQ(bus.restore_leaf(leaf).error(),
            Error(ErrorKind::kChainBroken, "prev_hash does not link to the previous leaf"));
  leaf.prev_hash = bus.head_hash();
  EXPECT_EQ(bus.restore_leaf(leaf).error(),
            Error(ErrorKind::kChainBroken, "leaf_hash does not match the leaf's bytes"));
}

}  // namespace
}  // namespace halvercott
