// One stock item's quantities and value in a store, movement by movement, valued by weighted
// average or by FIFO, the two cost formulas Indian accounting standards allow. Quantities are
// thousandths of the item's unit, money paisa; nothing here is floating point.
//
// The store's godowns share one valuation: a transfer between them moves quantity, not value.
// Movements are valued in the order of their dates (ties in the order of their ids), so one
// dated before others revalues every later one as it is added, at once.
//
//  - weighted average (perpetual): a receipt adds its cost and re-averages; an issue of q from a
//    stock of quantity Q and value V leaves V x (Q - q) / Q, rounded half up to the paisa, and
//    goes out at the difference;
//  - FIFO: each receipt is a lot; an issue takes the oldest lots first, a part of a lot at its
//    share of the lot's value, rounded half up, the lot keeping the rest;
//  - a sales return comes back at the rate its sale went out at, a purchase return goes out at
//    its purchase's rate (its share of the purchase's cost, rounded half up; under FIFO taken
//    from the purchase's own lot while it holds enough, else as an issue);
//  - a physical count sets the godown's quantity to the counted one: a shortage goes out as an
//    issue, an excess comes in at the stock's rate of the moment.
// So every movement's value is the difference of the stock's value before and after it, and the
// movements always add up to the stock's value. A movement that would take a godown below zero,
// at its date or at any later movement's, is refused, naming the item, godown, date and
// quantities, and changes nothing.
//
// Thread safety: a value; callers share it behind their own lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "halvercott/common.hpp"

namespace halvercott {

enum class StockMethod : std::uint8_t { kWeightedAverage = 0, kFifo = 1 };

enum class StockMove : std::uint8_t {
  kReceipt = 0,    // a purchase or an opening: in, at its cost
  kIssue = 1,      // a sale, a write-off: out, at the stock's rate
  kReturnIn = 2,   // a sales return: in, at its sale's rate (`of` names the sale)
  kReturnOut = 3,  // a purchase return: out, at its purchase's rate (`of` names the purchase)
  kTransfer = 4,   // from `godown` to `to_godown`: quantity alone
  kCount = 5,      // a physical count of `godown`: `quantity_milli` is what was counted
};

struct StockMovement {
  std::uint64_t id = 0;  // unique within the item: a voucher's leaf and line, say
  std::int64_t date_ms = 0;
  StockMove kind = StockMove::kReceipt;
  std::string godown;
  std::string to_godown;            // a transfer's
  std::int64_t quantity_milli = 0;  // above zero (a count's, zero or above)
  Paisa cost_paisa = 0;             // a receipt's
  std::uint64_t of = 0;             // a return's sale or purchase
};

// A movement as valued: its signed changes of the item's quantity and value, and both after it.
struct ValuedMovement {
  StockMovement movement;
  std::int64_t quantity_milli = 0;
  BalancePaisa value_paisa = 0;
  std::int64_t balance_milli = 0;
  BalancePaisa balance_paisa = 0;
};

// The item's stock at a moment: its quantity and value, and the quantity in each godown.
struct StockPosition {
  std::int64_t quantity_milli = 0;
  BalancePaisa value_paisa = 0;
  std::map<std::string, std::int64_t> godowns;
};

class ItemStock {
 public:
  ItemStock(std::string item, StockMethod method) : item_(std::move(item)), method_(method) {}

  // Adds `movement` and revalues the movements after it. Fails, changing nothing, with
  // kInvalidArgument for a quantity not above zero (a count's below zero), a transfer to its own
  // godown, a return of no movement of the kind it returns or of more than it moved, or a
  // movement of an id the item has; and kInsufficientStock (the item, godown, day and
  // quantities: "pump: floor on 2026-12-04: 3.000 out of 2.000") when a godown would go below
  // zero at it or at a later movement.
  [[nodiscard]] Status add(const StockMovement& movement);

  // Removes the movement `id` (its voucher cancelled) or replaces it (altered), revaluing what
  // follows; fails as add does, changing nothing, and with kNotFound for no such movement.
  [[nodiscard]] Status remove(std::uint64_t id);
  [[nodiscard]] Status replace(const StockMovement& movement);

  // Every movement in the order valued, with its value.
  [[nodiscard]] const std::vector<ValuedMovement>& movements() const noexcept { return valued_; }

  // The stock at the end of `at_ms` (every movement dated up to it).
  [[nodiscard]] StockPosition at(std::int64_t at_ms) const;

  [[nodiscard]] StockMethod method() const noexcept { return method_; }

 private:
  // Values `movements` in order, or says which one cannot stand.
  [[nodiscard]] Result<std::vector<ValuedMovement>> value(
      std::vector<StockMovement> movements) const;

  std::string item_;
  StockMethod method_;
  std::vector<ValuedMovement> valued_;
};

}  // namespace halvercott
