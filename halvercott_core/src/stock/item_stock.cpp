/*
 * Values one item's stock by replaying its movements in date order from nothing, under weighted
 * average or FIFO. add(), remove() and replace() build the full new list, hand it to value() and
 * store the outcome only if all of it stands, so a failed change leaves valued_ as it was. The
 * replay keeps one quantity and one value for the whole item; godowns carry quantities alone, to
 * refuse taking out more than one holds. Balances are stored with each movement, and at() reads
 * past positions from them.
 */
#include "halvercott/stock/item_stock.hpp"

#include <algorithm>
#include <deque>
#include <utility>

#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

namespace {

__extension__ using Wide = __int128;

// `value` x `part` / `whole`, rounded half up; value, part >= 0, whole > 0.
BalancePaisa share(BalancePaisa value, std::int64_t part, std::int64_t whole) {
  const Wide n = static_cast<Wide>(value) * part;
  // Adding half the divisor before dividing does the rounding: 5 x 1 / 2 becomes (10 + 2) / 4 = 3.
  return static_cast<BalancePaisa>((2 * n + whole) / (2 * static_cast<Wide>(whole)));
}

std::string quantity_text(std::int64_t milli) {
  const std::int64_t whole = milli / 1000;
  std::string fraction = std::to_string((milli < 0 ? -milli : milli) % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  // -500 / 1000 is 0 and loses the sign, so it is put back by hand: -0.500.
  return (milli < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + "." + fraction;
}

// A quantity a movement may have: above zero, or for a count zero or above.
Status check_quantity(const std::string& item, const StockMovement& movement) {
  const bool counted = movement.kind == StockMove::kCount;
  // value() divides by a returned movement's quantity and does not test it again. A count may be
  // zero: a godown found empty.
  if (counted ? movement.quantity_milli >= 0 : movement.quantity_milli > 0) return {};
  return fail(ErrorKind::kInvalidArgument, item + ": a quantity of " +
                                               quantity_text(movement.quantity_milli) +
                                               (counted ? " counted" : ", not above zero"));
}

// What was left of a receipt (under FIFO, a lot), or how much of a movement has come back.
struct Lot {
  // The movement that brought the lot in: a receipt, a sales return or the excess of a count.
  std::uint64_t id = 0;
  std::int64_t quantity_milli = 0;
  BalancePaisa value_paisa = 0;
};

}  // namespace

// Walks the sorted movements once. The running quantity has to equal the sum of the godowns and,
// under FIFO, of the lots: issue() relies on it, since its callers test only the godown.
Result<std::vector<ValuedMovement>> ItemStock::value(std::vector<StockMovement> movements) const {
  // Ids are unique, so the order is whole: a plain sort.
  std::ranges::sort(movements, [](const StockMovement& a, const StockMovement& b) {
    return a.date_ms != b.date_ms ? a.date_ms < b.date_ms : a.id < b.id;
  });
  std::vector<ValuedMovement> valued;
  valued.reserve(movements.size());
  std::int64_t quantity = 0;
  BalancePaisa value = 0;
  std::map<std::string, std::int64_t> godowns;
  std::deque<Lot> lots;                            // FIFO's, oldest first
  std::map<std::uint64_t, std::size_t> at_index;   // a movement's place in `valued`
  std::map<std::uint64_t, std::int64_t> returned;  // how much of a movement came back
  const auto short_of = [this](const StockMovement& m, const std::string& godown,
                               std::int64_t wanted, std::int64_t held) {
    return fail(ErrorKind::kInsufficientStock,
                item_ + ": " + godown + " on " + day_text(day_of(m.date_ms)) + ": " +
                    quantity_text(wanted) + " out of " + quantity_text(held));
  };
  // Takes `q` out of the whole stock at its rate: its value.
  const auto issue = [&](std::int64_t q) {
    if (method_ == StockMethod::kWeightedAverage) {
      // The rest is rounded and the issue gets the difference, so the two add up to the old value:
      // of 3000 worth 100, taking 1000 leaves 67 and costs 33.
      const BalancePaisa left = q == quantity ? 0 : share(value, quantity - q, quantity);
      return value - left;
    }
    BalancePaisa out = 0;
    // With lots of 2000 worth 100 and 3000 worth 180, an issue of 3000 takes the first whole for
    // 100 and 1000 of the second for 60: 160. Enough must be there, as front() of an empty deque
    // is undefined.
    for (std::int64_t wanted = q; wanted > 0;) {
      Lot& oldest = lots.front();
      const std::int64_t take = std::min(wanted, oldest.quantity_milli);
      // The last of a lot takes all the value left in it, so no rounding remainder is dropped with
      // the lot.
      const BalancePaisa taken = take == oldest.quantity_milli
                                     ? oldest.value_paisa
                                     : share(oldest.value_paisa, take, oldest.quantity_milli);
      oldest.quantity_milli -= take;
      oldest.value_paisa -= taken;
      out += taken;
      wanted -= take;
      if (oldest.quantity_milli == 0) lots.pop_front();
    }
    return out;
  };
  const auto receive = [&](std::uint64_t id, std::int64_t q, BalancePaisa cost) {
    if (method_ == StockMethod::kFifo) lots.push_back(Lot{id, q, cost});
  };
  for (const StockMovement& m : movements) {
    ValuedMovement v{m, 0, 0, 0, 0};
    // A reference into a std::map survives the insertion of other keys, so it still holds when a
    // transfer adds its target godown.
    std::int64_t& here = godowns[m.godown];
    switch (m.kind) {
      case StockMove::kReceipt:
        v.quantity_milli = m.quantity_milli;
        v.value_paisa = static_cast<BalancePaisa>(m.cost_paisa);
        receive(m.id, m.quantity_milli, v.value_paisa);
        here += m.quantity_milli;
        break;
      case StockMove::kIssue:
        if (here < m.quantity_milli) return short_of(m, m.godown, m.quantity_milli, here);
        v.quantity_milli = -m.quantity_milli;
        v.value_paisa = -issue(m.quantity_milli);
        here -= m.quantity_milli;
        break;
      case StockMove::kReturnIn:
      case StockMove::kReturnOut: {
        const bool in = m.kind == StockMove::kReturnIn;
        const auto of = at_index.find(m.of);
        const StockMove wanted = in ? StockMove::kIssue : StockMove::kReceipt;
        // at_index has only the movements already valued, so a return that sorts before its
        // original, by date or by id on the same date, is refused too.
        if (of == at_index.end() || valued[of->second].movement.kind != wanted) {
          return fail(ErrorKind::kInvalidArgument, item_ + ": a " + (in ? "sales" : "purchase") +
                                                       " return of no " +
                                                       (in ? "sale" : "purchase") + " before it");
        }
        const ValuedMovement& original = valued[of->second];
        const std::int64_t moved = original.movement.quantity_milli;
        if (returned[m.of] + m.quantity_milli > moved) {
          return fail(ErrorKind::kInvalidArgument,
                      item_ + ": " + quantity_text(returned[m.of] + m.quantity_milli) +
                          " returned of " + quantity_text(moved));
        }
        const BalancePaisa magnitude =
            original.value_paisa < 0 ? -original.value_paisa : original.value_paisa;
        // The return that completes the quantity takes the value less the share of what came back
        // before. Two halves of a sale worth 5 come to 3 and 5 - 3 = 2, where rounding each alone
        // would make 6.
        const BalancePaisa at_rate = m.quantity_milli + returned[m.of] == moved
                                         ? magnitude - share(magnitude, returned[m.of], moved)
                                         : share(magnitude, m.quantity_milli, moved);
        returned[m.of] += m.quantity_milli;
        if (in) {
          v.quantity_milli = m.quantity_milli;
          v.value_paisa = at_rate;
          receive(m.id, m.quantity_milli, at_rate);
          here += m.quantity_milli;
          break;
        }
        if (here < m.quantity_milli) return short_of(m, m.godown, m.quantity_milli, here);
        v.quantity_milli = -m.quantity_milli;
        here -= m.quantity_milli;
        if (method_ == StockMethod::kFifo) {
          // From the purchase's own lot while it holds enough, else as an issue.
          const auto lot = std::ranges::find(lots, m.of, &Lot::id);
          // A lot already sold below the returned quantity cannot supply it, so the whole return
          // comes from the oldest lots, at their value.
          if (lot == lots.end() || lot->quantity_milli < m.quantity_milli) {
            v.value_paisa = -issue(m.quantity_milli);
            break;
          }
          const BalancePaisa taken =
              lot->quantity_milli == m.quantity_milli
                  ? lot->value_paisa
                  : share(lot->value_paisa, m.quantity_milli, lot->quantity_milli);
          lot->quantity_milli -= m.quantity_milli;
          lot->value_paisa -= taken;
          v.value_paisa = -taken;
          if (lot->quantity_milli == 0) lots.erase(lot);
          break;
        }
        // Weighted average: at its purchase's rate, never more than the stock holds.
        v.value_paisa = m.quantity_milli == quantity ? -value : -std::min(at_rate, value);
        // The cap counts once a dear purchase has been averaged down. 1000 bought for 900 and 1000
        // for 100, less 1000 sold, leave a value of 500; returning 900 of the first would take
        // 810, so 500 goes.
        break;
      }
      case StockMove::kTransfer: {
        if (m.to_godown == m.godown) {
          return fail(ErrorKind::kInvalidArgument, item_ + ": a transfer to its own godown");
        }
        if (here < m.quantity_milli) return short_of(m, m.godown, m.quantity_milli, here);
        // Only the godowns change: v keeps its zeros, so the item's balance and its lots stay as
        // they were.
        here -= m.quantity_milli;
        godowns[m.to_godown] += m.quantity_milli;
        break;
      }
      case StockMove::kCount: {
        // The difference is valued as stock lost or found. A shortage is at most `here`, since a
        // count is not negative, so issue() needs no test before it.
        const std::int64_t difference = m.quantity_milli - here;
        if (difference < 0) {
          v.value_paisa = -issue(-difference);
        } else if (difference > 0) {
          // An excess comes in at the stock's rate of the moment (none when there is none).
          v.value_paisa = quantity > 0 ? share(value, difference, quantity) : 0;
          // The rate is that of all godowns together: 500 found on top of 2000 worth 100 makes a
          // lot worth 25.
          receive(m.id, difference, v.value_paisa);
        }
        v.quantity_milli = difference;
        here = m.quantity_milli;
        break;
      }
    }
    // Added after the switch, as the cases need the totals from before the movement.
    quantity += v.quantity_milli;
    value += v.value_paisa;
    v.balance_milli = quantity;
    v.balance_paisa = value;
    at_index[m.id] = valued.size();
    valued.push_back(std::move(v));
  }
  return valued;
}

// Replays everything with the new movement in it, so a back-dated one can also fail because it
// leaves a later movement short.
Status ItemStock::add(const StockMovement& movement) {
  if (Status good = check_quantity(item_, movement); !good) return good;
  if (std::ranges::any_of(valued_,
                          [&](const ValuedMovement& v) { return v.movement.id == movement.id; })) {
    return fail(ErrorKind::kAlreadyExists,
                item_ + ": movement " + std::to_string(movement.id) + " is there already");
  }
  std::vector<StockMovement> all;
  all.reserve(valued_.size() + 1);
  for (const ValuedMovement& v : valued_) all.push_back(v.movement);
  all.push_back(movement);
  Result<std::vector<ValuedMovement>> valued = value(std::move(all));
  if (!valued) return std::unexpected(std::move(valued.error()));
  valued_ = std::move(*valued);
  return {};
}

// Fails too when a later movement leaned on the removed one: a sale that its receipt supplied, or
// a return of it.
Status ItemStock::remove(std::uint64_t id) {
  std::vector<StockMovement> all;
  bool found = false;
  for (const ValuedMovement& v : valued_) {
    if (v.movement.id == id) {
      found = true;
    } else {
      all.push_back(v.movement);
    }
  }
  if (!found) {
    return fail(ErrorKind::kNotFound, item_ + ": no movement " + std::to_string(id));
  }
  Result<std::vector<ValuedMovement>> valued = value(std::move(all));
  if (!valued) return std::unexpected(std::move(valued.error()));
  valued_ = std::move(*valued);
  return {};
}

// The id finds the old movement; the date may differ, as value() sorts again.
Status ItemStock::replace(const StockMovement& movement) {
  // Valued once with the movement in its place: the books without it need not stand.
  std::vector<StockMovement> all;
  bool found = false;
  for (const ValuedMovement& v : valued_) {
    found = found || v.movement.id == movement.id;
    all.push_back(v.movement.id == movement.id ? movement : v.movement);
  }
  if (!found) {
    return fail(ErrorKind::kNotFound, item_ + ": no movement " + std::to_string(movement.id));
  }
  if (Status good = check_quantity(item_, movement); !good) return good;
  Result<std::vector<ValuedMovement>> valued = value(std::move(all));
  if (!valued) return std::unexpected(std::move(valued.error()));
  valued_ = std::move(*valued);
  return {};
}

// Relies on valued_ being in date order: the last movement dated at or before at_ms gives the
// item's balance, and the godowns are added up on the way.
StockPosition ItemStock::at(std::int64_t at_ms) const {
  StockPosition position;
  for (const ValuedMovement& v : valued_) {
    if (v.movement.date_ms > at_ms) break;
    position.quantity_milli = v.balance_milli;
    position.value_paisa = v.balance_paisa;
    const StockMovement& m = v.movement;
    // A transfer is stored with a change of 0, so its own quantity is used; a count replaces the
    // godown's sum.
    if (m.kind == StockMove::kTransfer) {
      position.godowns[m.godown] -= m.quantity_milli;
      position.godowns[m.to_godown] += m.quantity_milli;
    } else if (m.kind == StockMove::kCount) {
      position.godowns[m.godown] = m.quantity_milli;
    } else {
      position.godowns[m.godown] += v.quantity_milli;
    }
  }
  return position;
}

}  // namespace halvercott
