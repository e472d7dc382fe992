// A stock item valued by weighted average and by FIFO: a month worked by hand for each (receipts
// at two prices, issues, a sales return, a purchase return, a transfer, a count, a backdated
// receipt revaluing what follows), refusals that change nothing, and random movements (backdated,
// returned, cancelled, altered) against a plain model written beside the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>

#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/stock/item_stock.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

std::int64_t day(int d) { return first_ms(BookDay{2026, 12, static_cast<std::uint8_t>(d)}); }

StockMovement receipt(std::uint64_t id, int d, std::int64_t units, Paisa cost,
                      const char* godown = "floor") {
  return {id, day(d), StockMove::kReceipt, godown, "", units * 1000, cost, 0};
}
StockMovement issue(std::uint64_t id, int d, std::int64_t units, const char* godown = "floor") {
  return {id, day(d), StockMove::kIssue, godown, "", units * 1000, 0, 0};
}

std::vector<BalancePaisa> values(const ItemStock& stock) {
  std::vector<BalancePaisa> out;
  for (const ValuedMovement& v : stock.movements()) out.push_back(v.value_paisa);
  return out;
}

TEST(ItemStockMonth, WeightedAverageAsWorkedByHand) {
  ItemStock pumps("pump", StockMethod::kWeightedAverage);
  // 10 at Rs 100 and 10 at Rs 130: 20 worth Rs 2,300.
  ASSERT_OK(pumps.add(receipt(1, 2, 10, 100000)));
  ASSERT_OK(pumps.add(receipt(2, 4, 10, 130000)));
  // 5 sold on the 6th: 2,300 x 15 / 20 = 1,725 left, so 575 out (Rs 115 each).
  ASSERT_OK(pumps.add(issue(3, 6, 5)));
  EXPECT_EQ(values(pumps), (std::vector<BalancePaisa>{100000, 130000, -57500}));
  // 1 of that sale back on the 7th, at its sale's rate: 575 / 5 = 115.
  ASSERT_OK(pumps.add({4, day(7), StockMove::kReturnIn, "floor", "", 1000, 0, 3}));
  // 2 of the second purchase back to its supplier on the 8th, at Rs 130 each: 260.
  ASSERT_OK(pumps.add({5, day(8), StockMove::kReturnOut, "floor", "", 2000, 0, 2}));
  // 4 moved to the back store on the 9th: quantity alone.
  ASSERT_OK(pumps.add({6, day(9), StockMove::kTransfer, "floor", "back", 4000, 0, 0}));
  // The floor counted on the 10th: 9 where the books have 10 (20 - 5 + 1 - 2 - 4): one short.
  // Stock before: 14 worth 2,300 - 575 + 115 - 260 = 1,580; 1,580 x 13 / 14 = 1,467.14 left,
  // so 112.86 out.
  ASSERT_OK(pumps.add({7, day(10), StockMove::kCount, "floor", "", 9000, 0, 0}));
  EXPECT_EQ(values(pumps),
            (std::vector<BalancePaisa>{100000, 130000, -57500, 11500, -26000, 0, -11286}));
  StockPosition at10 = pumps.at(day(10));
  EXPECT_EQ(at10.quantity_milli, 13000);
  EXPECT_EQ(at10.value_paisa, 146714);
  EXPECT_EQ(at10.godowns, (std::map<std::string, std::int64_t>{{"back", 4000}, {"floor", 9000}}));

  // A purchase into the back store entered late, dated the 3rd: 10 at Rs 70. Every later
  // movement revalues: 30 worth 3,000 on the 4th; the sale of 5 takes 3,000 - 2,500 = 500; its
  // return 100; the purchase return still 260 (its own rate); stock before the count 24 worth
  // 3,000 - 500 + 100 - 260 = 2,340, the floor's one short 2,340 - 2,340 x 23 / 24 (2,242.50)
  // = 97.50.
  ASSERT_OK(pumps.add(receipt(8, 3, 10, 70000, "back")));
  EXPECT_EQ(values(pumps),
            (std::vector<BalancePaisa>{100000, 70000, 130000, -50000, 10000, -26000, 0, -9750}));
  EXPECT_EQ(pumps.at(day(31)).value_paisa, 224250);
  // Cancelled again, the month is as it was.
  ASSERT_OK(pumps.remove(8));
  EXPECT_EQ(pumps.at(day(31)).value_paisa, 146714);
}

TEST(ItemStockMonth, FifoAsWorkedByHand) {
  ItemStock valves("valve", StockMethod::kFifo);
  ASSERT_OK(valves.add(receipt(1, 2, 10, 100000)));  // lot 1: 10 at Rs 100
  ASSERT_OK(valves.add(receipt(2, 4, 10, 130000)));  // lot 2: 10 at Rs 130
  // 12 sold: all of lot 1 (1,000) and 2 of lot 2 (260): 1,260.
  ASSERT_OK(valves.add(issue(3, 6, 12)));
  // 3 of lot 2 back to the supplier: from its own lot, 3 of its 8 left worth 1,040: 390.
  ASSERT_OK(valves.add({4, day(7), StockMove::kReturnOut, "floor", "", 3000, 0, 2}));
  // 2 of the sale back: at its rate, 1,260 x 2 / 12 = 210, a lot of their own.
  ASSERT_OK(valves.add({5, day(8), StockMove::kReturnIn, "floor", "", 2000, 0, 3}));
  // Counted 6 where 7 are: one short, from the oldest lot left (lot 2's 5 at Rs 130): 130.
  ASSERT_OK(valves.add({6, day(9), StockMove::kCount, "floor", "", 6000, 0, 0}));
  EXPECT_EQ(values(valves),
            (std::vector<BalancePaisa>{100000, 130000, -126000, -39000, 21000, -13000}));
  // Left: 4 of lot 2 (520) and the 2 returned (210).
  EXPECT_EQ(valves.at(day(31)).value_paisa, 73000);
}

TEST(ItemStockRefusals, EachChangesNothing) {
  ItemStock pumps("pump", StockMethod::kWeightedAverage);
  ASSERT_OK(pumps.add(receipt(1, 2, 2, 20000)));
  ASSERT_OK(pumps.add(issue(2, 5, 2)));
  const std::vector<ValuedMovement> before = pumps.movements();
  struct Case {
    const char* name;
    StockMovement movement;
    ErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {"more than is in stock", issue(3, 6, 1), ErrorKind::kInsufficientStock,
       "pump: floor on 2026-12-06: 1.000 out of 0.000"},
      // Backdated before the sale of the 5th, a sale of one leaves that sale short.
      {"short at a later movement", issue(3, 3, 1), ErrorKind::kInsufficientStock,
       "pump: floor on 2026-12-05: 2.000 out of 1.000"},
      {"from another godown", issue(3, 3, 1, "back"), ErrorKind::kInsufficientStock,
       "pump: back on 2026-12-03: 1.000 out of 0.000"},
      {"a transfer to its own godown",
       {3, day(3), StockMove::kTransfer, "floor", "floor", 1000, 0, 0},
       ErrorKind::kInvalidArgument,
       "pump: a transfer to its own godown"},
      {"a quantity of none", issue(3, 3, 0), ErrorKind::kInvalidArgument,
       "pump: a quantity of 0.000, not above zero"},
      {"a count below zero",
       {3, day(3), StockMove::kCount, "floor", "", -1, 0, 0},
       ErrorKind::kInvalidArgument,
       "pump: a quantity of -0.001 counted"},
      {"a return of more than was sold",
       {3, day(6), StockMove::kReturnIn, "floor", "", 3000, 0, 2},
       ErrorKind::kInvalidArgument,
       "pump: 3.000 returned of 2.000"},
      {"a return of a purchase as a sale",
       {3, day(6), StockMove::kReturnIn, "floor", "", 1000, 0, 1},
       ErrorKind::kInvalidArgument,
       "pump: a sales return of no sale before it"},
      {"an id it has", issue(2, 6, 1), ErrorKind::kAlreadyExists,
       "pump: movement 2 is there already"},
  };
  for (const Case& c : cases) {
    const Status added = pumps.add(c.movement);
    EXPECT_EQ(error_of(added), Error(c.kind, c.message)) << c.name;
    EXPECT_EQ(pumps.movements().size(), before.size()) << c.name;
  }
  // The purchase cancelled would leave the sale short: refused too.
  EXPECT_EQ(error_of(pumps.remove(1)).kind(), ErrorKind::kInsufficientStock);
  EXPECT_EQ(pumps.at(day(31)).quantity_milli, 0);
  EXPECT_EQ(pumps.movements().size(), 2u);
}

// The model: the same rules, written plainly, the whole history valued afresh each time.
class Model {
 public:
  explicit Model(StockMethod method) : method_(method) {}

  std::vector<StockMovement> movements;

  // Each movement's value in date order, or nothing when a godown goes below zero.
  std::optional<std::vector<BalancePaisa>> values() const {
    std::vector<StockMovement> sorted = movements;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return std::pair(a.date_ms, a.id) < std::pair(b.date_ms, b.id);
    });
    std::map<std::string, std::int64_t> held;
    std::int64_t q = 0;
    BalancePaisa v = 0;
    struct Lot {
      std::uint64_t id;
      std::int64_t q;
      BalancePaisa v;
    };
    std::deque<Lot> lots;
    std::map<std::uint64_t, std::pair<std::int64_t, BalancePaisa>> done;  // id: quantity, value
    std::map<std::uint64_t, std::int64_t> back;
    std::vector<BalancePaisa> out;
    const auto part = [](BalancePaisa value, std::int64_t a, std::int64_t b) {
      // Half up, by long division on the way: value * a / b for small test figures.
      const long double exact = static_cast<long double>(value) * a / b;
      BalancePaisa whole = static_cast<BalancePaisa>(exact);
      while ((whole + 1) * 2 * b <= 2 * value * a + b) ++whole;
      while (whole * 2 * b > 2 * value * a + b) --whole;
      return whole;
    };
    const auto take = [&](std::int64_t n) {
      if (method_ == StockMethod::kWeightedAverage) {
        return n == q ? v : v - part(v, q - n, q);
      }
      BalancePaisa taken = 0;
      while (n > 0) {
        const std::int64_t t = std::min(n, lots.front().q);
        const BalancePaisa tv =
            t == lots.front().q ? lots.front().v : part(lots.front().v, t, lots.front().q);
        lots.front().q -= t;
        lots.front().v -= tv;
        taken += tv;
        n -= t;
        if (lots.front().q == 0) lots.pop_front();
      }
      return taken;
    };
    for (const StockMovement& m : sorted) {
      BalancePaisa dv = 0;
      std::int64_t dq = 0;
      std::int64_t& h = held[m.godown];
      if (m.kind == StockMove::kReceipt) {
        dq = m.quantity_milli;
        dv = static_cast<BalancePaisa>(m.cost_paisa);
        lots.push_back({m.id, dq, dv});
      } else if (m.kind == StockMove::kIssue || m.kind == StockMove::kReturnOut) {
        if (h < m.quantity_milli) return std::nullopt;
        dq = -m.quantity_milli;
        if (m.kind == StockMove::kIssue) {
          dv = -take(m.quantity_milli);
        } else {
          const auto [oq, ov] = done.at(m.of);
          const BalancePaisa rate = back[m.of] + m.quantity_milli == oq
                                        ? ov - part(ov, back[m.of], oq)
                                        : part(ov, m.quantity_milli, oq);
          back[m.of] += m.quantity_milli;
          if (method_ == StockMethod::kWeightedAverage) {
            dv = m.quantity_milli == q ? -v : -std::min(rate, v);
          } else {
            auto lot =
                std::find_if(lots.begin(), lots.end(), [&](const Lot& l) { return l.id == m.of; });
            if (lot == lots.end() || lot->q < m.quantity_milli) {
              dv = -take(m.quantity_milli);
            } else {
              const BalancePaisa tv =
                  lot->q == m.quantity_milli ? lot->v : part(lot->v, m.quantity_milli, lot->q);
              lot->q -= m.quantity_milli;
              lot->v -= tv;
              dv = -tv;
              if (lot->q == 0) lots.erase(lot);
            }
          }
        }
        h -= m.quantity_milli;
      } else if (m.kind == StockMove::kReturnIn) {
        const auto [oq, ov] = done.at(m.of);
        dv = back[m.of] + m.quantity_milli == oq ? -ov - part(-ov, back[m.of], oq)
                                                 : part(-ov, m.quantity_milli, oq);
        back[m.of] += m.quantity_milli;
        dq = m.quantity_milli;
        lots.push_back({m.id, dq, dv});
        h += dq;
      } else if (m.kind == StockMove::kTransfer) {
        if (h < m.quantity_milli) return std::nullopt;
        h -= m.quantity_milli;
        held[m.to_godown] += m.quantity_milli;
      } else {
        dq = m.quantity_milli - h;
        if (dq < 0) dv = -take(-dq);
        if (dq > 0) {
          dv = q > 0 ? part(v, dq, q) : 0;
          lots.push_back({m.id, dq, dv});
        }
        h = m.quantity_milli;
      }
      if (m.kind == StockMove::kReceipt) {
        h += dq;
      }
      done[m.id] = {m.quantity_milli, dv};
      q += dq;
      v += dv;
      out.push_back(dv);
    }
    return out;
  }

 private:
  StockMethod method_;
};

class ItemStockAgainstTheModel : public ::testing::TestWithParam<StockMethod> {};

TEST_P(ItemStockAgainstTheModel, RandomMovementsAreValuedAsTheModelValuesThem) {
  std::mt19937_64 random(20261204u + static_cast<unsigned>(GetParam()));
  for (int round = 0; round < 40; ++round) {
    ItemStock stock("pump", GetParam());
    Model model(GetParam());
    std::uint64_t next = 1;
    const char* godowns[] = {"floor", "back"};
    for (int step = 0; step < 60; ++step) {
      const auto pick = [&](std::uint64_t n) { return random() % n; };
      StockMovement m{next,
                      day(1 + static_cast<int>(pick(28))),
                      StockMove::kReceipt,
                      godowns[pick(2)],
                      "",
                      static_cast<std::int64_t>(1 + pick(5000)),
                      0,
                      0};
      const std::uint64_t kind = pick(10);
      if (kind < 3) {
        m.cost_paisa = static_cast<Paisa>(pick(1'000'000));
      } else if (kind < 6) {
        m.kind = StockMove::kIssue;
      } else if (kind == 6) {
        m.kind = StockMove::kTransfer;
        m.to_godown = std::string(m.godown) == "floor" ? "back" : "floor";
      } else if (kind == 7) {
        m.kind = StockMove::kCount;
        m.quantity_milli = static_cast<std::int64_t>(pick(3000));
      } else if (!stock.movements().empty()) {
        // A return of a sale or a purchase, or a movement cancelled or altered.
        const ValuedMovement& some = stock.movements()[pick(stock.movements().size())];
        if (kind == 8 && (some.movement.kind == StockMove::kIssue ||
                          some.movement.kind == StockMove::kReceipt)) {
          m.kind = some.movement.kind == StockMove::kIssue ? StockMove::kReturnIn
                                                           : StockMove::kReturnOut;
          m.of = some.movement.id;
          m.godown = some.movement.godown;
          m.date_ms = some.movement.date_ms + 86'400'000;
          m.quantity_milli = std::max<std::int64_t>(1, some.movement.quantity_milli / 3);
        } else {
          const bool cancel = pick(2) == 0;
          const bool referred =
              std::any_of(model.movements.begin(), model.movements.end(),
                          [&](const StockMovement& x) { return x.of == some.movement.id; });
          if (referred || some.movement.kind == StockMove::kReturnIn ||
              some.movement.kind == StockMove::kReturnOut) {
            continue;
          }
          Model changed = model;
          StockMovement altered = some.movement;
          std::erase_if(changed.movements,
                        [&](const StockMovement& x) { return x.id == some.movement.id; });
          if (!cancel) {
            altered.date_ms = day(1 + static_cast<int>(pick(28)));
            changed.movements.push_back(altered);
          }
          const Status done = cancel ? stock.remove(altered.id) : stock.replace(altered);
          ASSERT_EQ(done.has_value(), changed.values().has_value())
              << round << "/" << step << (done ? "" : " " + std::string(done.error().message()));
          if (done) model = changed;
          ASSERT_EQ(values(stock), *model.values()) << round << "/" << step;
          continue;
        }
      }
      if (m.kind == StockMove::kReturnIn || m.kind == StockMove::kReturnOut) {
        std::int64_t already = 0;
        std::int64_t moved = 0;
        for (const StockMovement& x : model.movements) {
          if (x.of == m.of) already += x.quantity_milli;
          if (x.id == m.of) moved = x.quantity_milli;
        }
        if (already + m.quantity_milli > moved) continue;  // refused; covered above
      }
      ++next;
      Model changed = model;
      changed.movements.push_back(m);
      const std::optional<std::vector<BalancePaisa>> expected = changed.values();
      const Status added = stock.add(m);
      ASSERT_EQ(added.has_value(), expected.has_value())
          << round << "/" << step << (added ? "" : " " + std::string(added.error().message()));
      if (added) model = changed;
      ASSERT_EQ(values(stock), *model.values()) << round << "/" << step;
      // The movements add up to the stock, which is never below zero, and none when none.
      BalancePaisa sum = 0;
      for (const ValuedMovement& v : stock.movements()) {
        sum += v.value_paisa;
        ASSERT_EQ(v.balance_paisa, sum);
        ASSERT_GE(v.balance_paisa, 0);
        if (v.balance_milli == 0) {
          ASSERT_EQ(v.balance_paisa, 0) << round << "/" << step;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothMethods, ItemStockAgainstTheModel,
                         ::testing::Values(StockMethod::kWeightedAverage, StockMethod::kFifo));

}  // namespace
}  // namespace halvercott
