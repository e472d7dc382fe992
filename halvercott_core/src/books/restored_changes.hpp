// Reading back the changes of kept books (alterations, cancellations, closings) as the vouchers
// are restored: each change is made again on the books, in the order of its leaf, as the
// vouchers it refers to are restored, and its record must be its leaf's text. Both the store's
// opening and head office's check read changes through this.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "books/record_binding.hpp"
#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::books {

// The version of the voucher posted at leaf `voucher_leaf` that a change of it read back takes
// as its `before`: the books' current one. Fails with kInconsistent, naming `where`, when no
// voucher stands there.
[[nodiscard]] Result<Voucher> standing_before(const Ledger& ledger, std::uint64_t voucher_leaf,
                                              const std::string& where);

class RestoredChanges {
 public:
  RestoredChanges(Ledger& ledger, RecordBinding& records) : ledger_(ledger), records_(records) {}

  // One row of the table of changes, read back.
  struct Row {
    std::int64_t kind = 0;
    std::optional<std::int64_t> voucher_leaf;
    std::optional<std::string> closed_through;
    std::string user;
    std::int64_t time_ms = 0;  // its leaf's time
  };

  // Notes the change at leaf `leaf`, to be made in its turn.
  void add(std::int64_t leaf, Row row) { pending_.insert_or_assign(leaf, std::move(row)); }

  // Whether leaf `leaf` is a change: then a voucher row under it is an alteration's new version.
  [[nodiscard]] bool is_change(std::int64_t leaf) const { return pending_.contains(leaf); }

  // The voucher the change at leaf `leaf` (not yet made) names.
  [[nodiscard]] std::optional<std::int64_t> voucher_leaf(std::int64_t leaf) const {
    const auto found = pending_.find(leaf);
    return found == pending_.end() ? std::nullopt : found->second.voucher_leaf;
  }

  // Makes every change before leaf `leaf` (all of them for none), each with its retry key taken
  // from `keys` (by leaf). An alteration must come with its new version (`alter`).
  [[nodiscard]] Status make_before(std::optional<std::int64_t> leaf,
                                   std::unordered_map<std::int64_t, std::string>& keys);

  // Makes the alteration at leaf `leaf`, whose new version is `after`.
  [[nodiscard]] Status alter(std::int64_t leaf, Voucher after, std::string retry_key);

 private:
  Status make(std::int64_t leaf, const Row& row, std::optional<Voucher> after,
              const std::string& retry_key);

  Ledger& ledger_;
  RecordBinding& records_;
  std::map<std::int64_t, Row> pending_;  // by leaf: the changes not yet made
};

}  // namespace halvercott::books
