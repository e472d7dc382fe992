// Reading back the changes of stored books (alterations, cancellations, closings) as opening
// restores the vouchers: each change is made again on the books, in the order of its leaf, as
// the vouchers it refers to are restored, and its record must be its leaf's text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "store/record_binding.hpp"
#include "store/sqlite.hpp"

namespace halvercott::store {

class RestoredChanges {
 public:
  RestoredChanges(Ledger& ledger, RecordBinding& records) : ledger_(ledger), records_(records) {}

  // Reads the table of changes (none in a store older than them).
  [[nodiscard]] Status load(sqlite3* db, std::int64_t schema_version);

  // Whether leaf `leaf` is a change: then a voucher row under it is an alteration's new version.
  [[nodiscard]] bool is_change(std::int64_t leaf) const { return pending_.contains(leaf); }

  // Makes every change before leaf `leaf` (all of them for none), each with its retry key taken
  // from `keys` (by leaf). An alteration must come with its new version (`alter`).
  [[nodiscard]] Status make_before(std::optional<std::int64_t> leaf,
                                   std::unordered_map<std::int64_t, std::string>& keys);

  // Makes the alteration at leaf `leaf`, whose new version is `after`.
  [[nodiscard]] Status alter(std::int64_t leaf, Voucher after, std::string retry_key);

 private:
  struct Row {
    std::int64_t kind = 0;
    std::optional<std::int64_t> voucher_leaf;
    std::optional<std::string> closed_through;
    std::string user;
    std::int64_t time_ms = 0;
  };

  Status make(std::int64_t leaf, const Row& row, std::optional<Voucher> after,
              const std::string& retry_key);

  Ledger& ledger_;
  RecordBinding& records_;
  std::map<std::int64_t, Row> pending_;  // by leaf: the changes not yet made
};

}  // namespace halvercott::store
