// An account's posting index against a plain model: postings in a sorted list whose running
// balances are worked out from the start at every question.
#include "ledger/posting_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace halvercott::ledger {
namespace {

// Postings of filed vouchers made here; the model keeps the same postings sorted.
class Model {
 public:
  const StoredVoucher* voucher(std::uint64_t leaf) {
    StoredVoucher& filed = filed_.emplace_back();
    filed.leaf.index = leaf;
    return &filed;
  }

  void add(const Posting& posting) {
    sorted_.insert(std::ranges::upper_bound(sorted_, posting.key(), {}, &Posting::key), posting);
  }
  void remove(const Posting& posting) {
    sorted_.erase(std::ranges::lower_bound(sorted_, posting.key(), {}, &Posting::key));
  }
  const std::vector<Posting>& sorted() const { return sorted_; }

  BalancePaisa before(DateKey key) const {
    std::uint64_t sum = 0;
    for (const Posting& posting : sorted_) {
      if (posting.key() >= key) break;
      sum += posting.moved();
    }
    return static_cast<BalancePaisa>(sum);
  }

 private:
  std::deque<StoredVoucher> filed_;
  std::vector<Posting> sorted_;
};

// Every posting from `from` with its running balance, as the index visits them.
std::vector<std::pair<std::uint64_t, BalancePaisa>> visited(const PostingIndex& index, DateKey from,
                                                            std::size_t most) {
  std::vector<std::pair<std::uint64_t, BalancePaisa>> out;
  index.visit_from(from, [&](const Posting& posting, BalancePaisa balance) {
    out.emplace_back(posting.filed->leaf.index, balance);
    return out.size() < most;
  });
  return out;
}

std::vector<std::pair<std::uint64_t, BalancePaisa>> expected(const Model& model, DateKey from,
                                                             std::size_t most) {
  std::vector<std::pair<std::uint64_t, BalancePaisa>> out;
  auto balance = static_cast<std::uint64_t>(model.before(from));
  for (const Posting& posting : model.sorted()) {
    if (posting.key() < from) continue;
    balance += posting.moved();
    out.emplace_back(posting.filed->leaf.index, static_cast<BalancePaisa>(balance));
    if (out.size() == most) break;
  }
  return out;
}

TEST(PostingIndex, AgreesWithASortedListThroughInsertsErasesAndBulkRestores) {
  // Enough postings for many blocks, split and emptied; dates from a few hundred days so that
  // many share a day and come out of order.
  std::mt19937_64 random(20261231);
  Model model;
  PostingIndex index;
  std::vector<Posting> held;
  std::uint64_t leaf = 0;
  const auto make = [&] {
    const std::uint64_t debit = random() % 3 == 0 ? 0 : random() % 1'000'000;
    return Posting{model.voucher(++leaf), static_cast<std::int64_t>(random() % 300) * 86'400'000,
                   debit, debit == 0 ? random() % 1'000'000 : 0};
  };
  const auto agree = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(index.size(), model.sorted().size());
    for (int probe = 0; probe < 40; ++probe) {
      const DateKey key{static_cast<std::int64_t>(random() % 310) * 86'400'000 - 86'400'000,
                        random() % (leaf + 2)};
      ASSERT_EQ(index.balance_before(key), model.before(key));
      ASSERT_EQ(visited(index, key, 30), expected(model, key, 30));
    }
    ASSERT_EQ(visited(index, {std::numeric_limits<std::int64_t>::min(), 0}, held.size() + 1),
              expected(model, {std::numeric_limits<std::int64_t>::min(), 0}, held.size() + 1));
  };

  // Restored in bulk, out of date order, then settled once.
  for (int i = 0; i < 5'000; ++i) {
    const Posting posting = make();
    index.add_unsorted(posting);
    model.add(posting);
    held.push_back(posting);
  }
  EXPECT_FALSE(index.settled());
  index.settle();
  EXPECT_TRUE(index.settled());
  agree("after the bulk restore");

  // Then posted one at a time, mostly in date order, some back-dated, and some taken off.
  for (int i = 0; i < 6'000; ++i) {
    if (!held.empty() && random() % 3 == 0) {
      const std::size_t at = random() % held.size();
      ASSERT_TRUE(index.erase(held[at].key(), held[at].filed));
      ASSERT_FALSE(index.erase(held[at].key(), held[at].filed));  // once only
      model.remove(held[at]);
      held[at] = held.back();
      held.pop_back();
      continue;
    }
    Posting posting = make();
    if (random() % 4 != 0) posting.date_ms = 300LL * 86'400'000 + i;  // today's, in order
    index.insert(posting);
    model.add(posting);
    held.push_back(posting);
  }
  agree("after posting and taking off");

  // A second restore merges with what is held; then every posting is taken off.
  for (int i = 0; i < 2'000; ++i) {
    const Posting posting = make();
    index.add_unsorted(posting);
    model.add(posting);
    held.push_back(posting);
  }
  index.settle();
  agree("after a second restore");
  for (const Posting& posting : held) ASSERT_TRUE(index.erase(posting.key(), posting.filed));
  for (const Posting& posting : held) model.remove(posting);
  held.clear();
  agree("empty again");
  EXPECT_EQ(index.balance_before({0, 0}), 0);
}

TEST(PostingIndex, RunningBalancesWrapAsTheAccountsDo) {
  // Running balances are two's complement: one on the way may pass the signed range, and the
  // last still comes out right.
  Model model;
  PostingIndex index;
  const Paisa big = static_cast<Paisa>(std::numeric_limits<BalancePaisa>::max());
  index.insert({model.voucher(1), 1, big, 0});
  index.insert({model.voucher(2), 2, big, 0});
  index.insert({model.voucher(3), 3, 0, big});
  EXPECT_EQ(index.balance_before({4, 0}), std::numeric_limits<BalancePaisa>::max());
  const auto seen = visited(index, {0, 0}, 10);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].second, std::numeric_limits<BalancePaisa>::max());
}

}  // namespace
}  // namespace halvercott::ledger
