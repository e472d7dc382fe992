// Head office's reads: computed by the server over every branch, from the balances it keeps
// and the standing versions of the vouchers.
#include <mutex>
#include <utility>

#include "halvercott/head_office/head_office.hpp"
#include "head_office/office_state.hpp"

namespace halvercott {

using postgres::Params;

namespace {

// A voucher version is standing when no later change of its voucher (an alteration or a
// cancellation) came after it.
constexpr const char* kStanding =
    "NOT EXISTS (SELECT 1 FROM halvercott.book_changes c WHERE c.branch_id = v.branch_id AND "
    "c.voucher_leaf = v.posting_leaf AND c.leaf_index > v.leaf_index)";

}  // namespace

Result<TrialBalance> HeadOffice::trial_balance(const std::optional<std::string>& branch_id) {
  const std::unique_lock lock(state_->lock);
  // Accounts by id, byte by byte; the name and group of the first branch keeping each.
  Result<postgres::Rows> rows = state_->db.run(
      "reading the trial balance",
      "SELECT a.account_id, (array_agg(a.name ORDER BY a.branch_id))[1], "
      "(array_agg(a.gstin ORDER BY a.branch_id))[1], "
      "(array_agg(a.account_group ORDER BY a.branch_id))[1], "
      "coalesce(sum(b.balance_paisa), 0)::bigint "
      "FROM halvercott.accounts a LEFT JOIN halvercott.balances b USING (branch_id, account_id) "
      "WHERE $1::text IS NULL OR a.branch_id = $1 "
      "GROUP BY a.account_id ORDER BY a.account_id COLLATE \"C\"",
      Params().add(branch_id));
  if (!rows) return std::unexpected(std::move(rows.error()));
  TrialBalance balance;
  balance.accounts.reserve(static_cast<std::size_t>(rows->count()));
  for (int i = 0; i < rows->count(); ++i) {
    LedgerAccount account{rows->text(i, 0), rows->text(i, 1), rows->optional_text(i, 2),
                          rows->integer(i, 4), static_cast<AccountGroup>(rows->integer(i, 3))};
    if (account.balance_paisa > 0) {
      balance.debit_total_paisa += static_cast<Paisa>(account.balance_paisa);
    } else {
      balance.credit_total_paisa +=
          static_cast<Paisa>(0) - static_cast<Paisa>(account.balance_paisa);
    }
    balance.accounts.push_back(std::move(account));
  }
  return balance;
}

Result<std::vector<BranchStatementLine>> HeadOffice::statement(
    const std::string& account_id, std::optional<std::int64_t> from_ms,
    std::optional<std::int64_t> to_ms, const std::optional<std::string>& branch_id) {
  const std::unique_lock lock(state_->lock);
  const std::string lines = std::string(
                                "SELECT v.branch_id, v.posting_leaf, e.timestamp_ms, v.date_ms, "
                                "v.voucher_id, v.voucher_type, v.narration, "
                                "sum(CASE WHEN l.is_debit THEN l.amount_paisa ELSE 0 END)::bigint, "
                                "sum(CASE WHEN l.is_debit THEN 0 ELSE l.amount_paisa END)::bigint "
                                "FROM halvercott.voucher_lines l "
                                "JOIN halvercott.vouchers v USING (branch_id, leaf_index) "
                                "JOIN halvercott.leaves e ON e.branch_id = v.branch_id AND "
                                "e.leaf_index = v.posting_leaf "
                                "WHERE l.account_id = $1 AND ($4::text IS NULL OR "
                                "l.branch_id = $4) AND ") +
                            kStanding;
  Result<postgres::Rows> opening = state_->db.run(
      "reading the statement's opening balance",
      "SELECT coalesce(sum(CASE WHEN l.is_debit THEN l.amount_paisa ELSE -l.amount_paisa END), "
      "0)::bigint FROM halvercott.voucher_lines l "
      "JOIN halvercott.vouchers v USING (branch_id, leaf_index) "
      "WHERE l.account_id = $1 AND ($3::text IS NULL OR l.branch_id = $3) AND "
      "$2::bigint IS NOT NULL AND l.date_ms < $2 AND " +
          std::string(kStanding),
      Params().add(account_id).add(from_ms).add(branch_id));
  if (!opening) return std::unexpected(std::move(opening.error()));
  Result<postgres::Rows> rows = state_->db.run(
      "reading the statement",
      lines +
          " AND ($2::bigint IS NULL OR l.date_ms >= $2) AND ($3::bigint IS NULL OR l.date_ms <= "
          "$3) GROUP BY v.branch_id, v.posting_leaf, e.timestamp_ms, v.date_ms, v.voucher_id, "
          "v.voucher_type, v.narration ORDER BY v.date_ms, v.branch_id COLLATE \"C\", "
          "v.posting_leaf",
      Params().add(account_id).add(from_ms).add(to_ms).add(branch_id));
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<BranchStatementLine> out;
  out.reserve(static_cast<std::size_t>(rows->count()));
  BalancePaisa balance = opening->integer(0, 0);
  for (int i = 0; i < rows->count(); ++i) {
    StatementLine line;
    line.leaf = LeafStamp{static_cast<std::uint64_t>(rows->integer(i, 1)), rows->integer(i, 2)};
    line.date_ms = rows->integer(i, 3);
    line.voucher_id = rows->text(i, 4);
    line.voucher_type = static_cast<VoucherType>(rows->integer(i, 5));
    line.narration = rows->text(i, 6);
    line.debit_paisa = static_cast<Paisa>(rows->integer(i, 7));
    line.credit_paisa = static_cast<Paisa>(rows->integer(i, 8));
    balance += rows->integer(i, 7) - rows->integer(i, 8);
    line.balance_paisa = balance;
    out.push_back(BranchStatementLine{rows->text(i, 0), std::move(line)});
  }
  return out;
}

Result<std::vector<BranchVoucher>> HeadOffice::vouchers(
    const std::string& voucher_id, const std::optional<std::string>& branch_id) {
  const std::unique_lock lock(state_->lock);
  // Each voucher in its latest version (none altered after it), marked when it was cancelled,
  // as a store's voucher book lists it.
  Result<postgres::Rows> rows = state_->db.run(
      "reading the vouchers",
      "SELECT v.branch_id, v.posting_leaf, e.timestamp_ms, coalesce(x.leaf_index, v.leaf_index), "
      "coalesce(xl.timestamp_ms, c.timestamp_ms), v.voucher_type, v.narration, v.hsn_sac, "
      "v.voucher_number, v.date_ms, v.gst_rate_bps, l.account_id, l.line_narration, "
      "l.amount_paisa, l.is_debit, x.leaf_index IS NOT NULL "
      "FROM halvercott.vouchers v "
      "JOIN halvercott.leaves e ON e.branch_id = v.branch_id AND e.leaf_index = v.posting_leaf "
      "JOIN halvercott.leaves c ON c.branch_id = v.branch_id AND c.leaf_index = v.leaf_index "
      "JOIN halvercott.voucher_lines l ON l.branch_id = v.branch_id AND "
      "l.leaf_index = v.leaf_index "
      "LEFT JOIN halvercott.book_changes x ON x.branch_id = v.branch_id AND "
      "x.voucher_leaf = v.posting_leaf AND x.kind = 2 "
      "LEFT JOIN halvercott.leaves xl ON xl.branch_id = x.branch_id AND "
      "xl.leaf_index = x.leaf_index "
      "WHERE v.voucher_id = $1 AND ($2::text IS NULL OR v.branch_id = $2) AND NOT EXISTS "
      "(SELECT 1 FROM halvercott.book_changes a WHERE a.branch_id = v.branch_id AND "
      "a.voucher_leaf = v.posting_leaf AND a.kind = 1 AND a.leaf_index > v.leaf_index) "
      "ORDER BY v.branch_id COLLATE \"C\", v.posting_leaf, l.line",
      Params().add(voucher_id).add(branch_id));
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<BranchVoucher> out;
  for (int i = 0; i < rows->count(); ++i) {
    const std::string branch = rows->text(i, 0);
    const auto posting = static_cast<std::uint64_t>(rows->integer(i, 1));
    if (out.empty() || out.back().branch_id != branch || out.back().filed.leaf.index != posting) {
      BranchVoucher voucher{branch, {}};
      voucher.filed.leaf = LeafStamp{posting, rows->integer(i, 2)};
      voucher.filed.cancelled = rows->boolean(i, 15);
      if (rows->integer(i, 3) != rows->integer(i, 1)) {
        voucher.filed.changed =
            LeafStamp{static_cast<std::uint64_t>(rows->integer(i, 3)), rows->integer(i, 4)};
      }
      Voucher& v = voucher.filed.voucher;
      v.voucher_id = voucher_id;
      v.voucher_type = static_cast<VoucherType>(rows->integer(i, 5));
      v.narration = rows->text(i, 6);
      v.hsn_sac = rows->optional_text(i, 7);
      v.voucher_number = rows->integer(i, 8);
      v.timestamp_ms = rows->integer(i, 9);
      v.gst_rate_bps = static_cast<std::uint32_t>(rows->integer(i, 10));
      out.push_back(std::move(voucher));
    }
    out.back().filed.voucher.entries.push_back(
        VoucherEntry{rows->text(i, 11), rows->optional_text(i, 12),
                     static_cast<Paisa>(rows->integer(i, 13)), rows->boolean(i, 14)});
  }
  return out;
}

}  // namespace halvercott
