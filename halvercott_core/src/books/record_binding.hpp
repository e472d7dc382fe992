// Binds a store's tables to the records its chain carries (book_records.hpp). Opening reads the
// chain first, noting every record; then, as each table's rows are restored, each row is
// written as its record and must be the text the chain holds for it; last, every record must
// have been matched by a row. So any row changed, added or removed in the file, with or without
// what depends on it mended, is named.
//
// A store made before its changes were recorded is read the same way but collects the records
// of its rows instead, to be chained once when it is upgraded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "books/book_records.hpp"
#include "halvercott/common.hpp"

namespace halvercott::books {

using records::RecordKind;

class RecordBinding {
 public:
  enum class Mode : std::uint8_t {
    kCheck,    // the rows must match the chain's records
    kCollect,  // the chain has no records: write them from the rows, to be chained
    kIgnore,   // the chain has no records and none will be written (a read-only old store)
  };

  // What the rows kept cover: all the books, or the ledger alone (accounts, vouchers and their
  // changes), when the other records (deals, the sheet, agents, branches, settings) have no rows
  // to match.
  enum class Scope : std::uint8_t { kAllBooks, kLedger };

  explicit RecordBinding(Mode mode, Scope scope = Scope::kAllBooks) : mode_(mode), scope_(scope) {}

  // Notes leaf `index` (read in order, from 1) with its event text. Fails with kInconsistent
  // for a record that cannot stand: a second record opening the same account, a voucher's
  // record naming no earlier leaf or one already recorded.
  [[nodiscard]] Status note(std::uint64_t index, std::string_view json);

  // Where the record of the voucher announced at `leaf` is, if the chain has one.
  [[nodiscard]] std::optional<std::uint64_t> voucher_record(std::uint64_t leaf) const;

  // Each checks one restored row against its record (or collects its record). `where` names
  // the row in messages ("accounts: cash_01: ").
  [[nodiscard]] Status account(const LedgerAccount& account, const std::string& where);
  // `record` is the text of leaf `voucher_record(leaf)`, or nothing when there is none.
  [[nodiscard]] Status voucher(const Voucher& voucher, std::uint64_t leaf,
                               std::string_view retry_key, std::optional<std::string_view> record,
                               const std::string& where);
  [[nodiscard]] Status deal(const Deal& deal, const std::string& where);
  [[nodiscard]] Status column(const SheetColumn& column, std::uint64_t position,
                              const std::string& where);
  [[nodiscard]] Status row(const SheetRow& row, std::uint64_t position, const std::string& where);
  [[nodiscard]] Status agent(const Agent& agent, std::uint64_t position, const std::string& where);
  [[nodiscard]] Status branch(const BranchPeer& peer, std::uint64_t position,
                              const std::string& where);
  // A setting as its row keeps it: it must be what the last SettingChanged record of its name,
  // at `leaf`, set it to.
  [[nodiscard]] Status setting(std::string_view name, const std::string& value,
                               std::string_view user, std::uint64_t leaf, const std::string& where);
  // A change, its `before` filled in from the books, made with `retry_key`; its record must be
  // the text of its own leaf.
  [[nodiscard]] Status change(const BookChange& change, std::string_view retry_key,
                              const std::string& where);

  // Fails naming the first record no row matched.
  [[nodiscard]] Status all_matched() const;

  // The records collected, in the order to chain them.
  [[nodiscard]] std::vector<std::string> take_collected() { return std::move(collected_); }

 private:
  struct Noted {
    std::uint64_t leaf = 0;
    std::string text;
  };

  // Checks (or collects) a record written by `write` against the one at `noted`.
  template <typename Write>
  Status bind(const Noted* noted, RecordKind kind, const std::string& where, Write&& write);
  void matched(std::uint64_t leaf) { pending_[leaf - 1] = RecordKind::kNone; }

  Mode mode_;
  Scope scope_;
  std::vector<RecordKind> pending_;  // by leaf: the kind of a record no row has matched yet
  std::unordered_map<std::string, Noted> accounts_;                   // by the id's JSON text
  std::unordered_map<std::string, std::vector<Noted>> deals_;         // by the id's JSON text
  std::unordered_map<std::string, std::uint64_t> last_win_;           // by the deal id's JSON text
  std::unordered_map<std::uint64_t, std::uint64_t> voucher_records_;  // voucher leaf: record leaf
  std::vector<Noted> columns_, rows_, agents_, branches_;
  std::unordered_map<std::uint64_t, Noted> changes_;  // by leaf
  std::unordered_map<std::string, Noted> settings_;   // the last of each name's JSON text
  std::vector<std::string> collected_;
};

}  // namespace halvercott::books
