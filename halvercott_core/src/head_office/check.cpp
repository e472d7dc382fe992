// Head office's check: everything it holds of a branch checked again, with the checks a store's
// opening makes (the chain, the facts against the records of their leaves, the balances against
// the lines), plus the branch's checkpoints against its key and its leaves.
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "books/balance_check.hpp"
#include "books/book_replay.hpp"
#include "books/record_binding.hpp"
#include "books/record_reader.hpp"
#include "books/restored_changes.hpp"
#include "halvercott/head_office/head_office.hpp"
#include "halvercott/notes/checkpoint.hpp"
#include "head_office/office_state.hpp"

namespace halvercott {

namespace {

using postgres::Connection;
using postgres::Params;

constexpr std::int64_t kPage = 20'000;  // rows read at a time

struct BranchRow {
  std::string id;
  std::string origin;
  std::string verifier_key;
};

// A branch's chain as check reads it back.
struct HeldChain {
  std::vector<MerkleHash> tree_leaves;
  std::vector<std::int64_t> times;                                 // by leaf, from 0
  std::unordered_map<std::uint64_t, std::string> voucher_records;  // by leaf
};

// The chain read back page by page: checked leaf by leaf, replayed into books as the rebuild
// from an export replays it (so that head office and halvercott-verify books give the same
// leaves the same verdict), each leaf noted for the records, and the tree's leaf hashes kept
// for the checkpoints.
Status read_chain(Connection& db, const std::string& branch, books::RecordBinding& binding,
                  HeldChain& chain) {
  ChainVerifier verifier;
  BookReplay replay;
  const auto replayed = [](Status status) -> Status {
    if (status) return status;
    return std::unexpected(
        Error(status.error().kind(), "leaves: " + std::string(status.error().message())));
  };
  for (std::int64_t after = 0;;) {
    Result<postgres::Rows> rows = db.run(
        "reading the leaves",
        "SELECT leaf_index, timestamp_ms, prev_hash, leaf_hash, event_json FROM halvercott.leaves "
        "WHERE branch_id = $1 AND leaf_index > $2 ORDER BY leaf_index LIMIT $3",
        Params().add(branch).add(after).add(kPage));
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (int i = 0; i < rows->count(); ++i) {
      AuditLeaf leaf{rows->text(i, 2), rows->text(i, 4), rows->text(i, 3),
                     static_cast<std::uint64_t>(rows->integer(i, 0)), rows->integer(i, 1)};
      if (auto held = verifier.add(leaf); !held) {
        return std::unexpected(Error(held.error().error.kind(),
                                     "leaves: leaf " + std::to_string(held.error().position) +
                                         ": " + std::string(held.error().error.message())));
      }
      if (Status taken = replayed(replay.leaf(leaf)); !taken) return taken;
      if (Status noted = binding.note(leaf.index, leaf.event_json); !noted) return noted;
      const Result<MerkleHash> digest = parse_merkle_hash(leaf.leaf_hash);
      chain.tree_leaves.push_back(merkle_leaf_hash(*digest));
      chain.times.push_back(leaf.timestamp_ms);
      if (records::record_kind(leaf.event_json) == records::RecordKind::kVoucher) {
        chain.voucher_records.emplace(leaf.index, std::move(leaf.event_json));
      }
    }
    if (rows->count() < kPage) return replayed(replay.end());
    after = rows->integer(rows->count() - 1, 0);
  }
}

// Each checkpoint signed with the branch's key, of leaves held, its root theirs, and each
// extending the one before.
Status check_checkpoints(Connection& db, const BranchRow& branch, const HeldChain& chain,
                         std::uint64_t& count) {
  Result<NoteVerifier> key = NoteVerifier::parse(branch.verifier_key);
  if (!key) return std::unexpected(std::move(key.error()));
  const std::vector<NoteVerifier> trusted{*key};
  Result<postgres::Rows> rows = db.run(
      "reading the checkpoints",
      "SELECT tree_size, note FROM halvercott.checkpoints WHERE branch_id = $1 ORDER BY tree_size",
      Params().add(branch.id));
  if (!rows) return std::unexpected(std::move(rows.error()));
  count = static_cast<std::uint64_t>(rows->count());
  std::optional<Checkpoint> before;
  for (int i = 0; i < rows->count(); ++i) {
    const std::string where = "checkpoints: " + rows->text(i, 0) + " leaves: ";
    Result<Checkpoint> opened = open_checkpoint(rows->text(i, 1), trusted, {branch.origin, 1});
    if (!opened) {
      return std::unexpected(
          Error(opened.error().kind(), where + std::string(opened.error().message())));
    }
    const std::uint64_t size = opened->tree.tree_size;
    if (static_cast<std::int64_t>(size) != rows->integer(i, 0)) {
      return std::unexpected(
          Error(ErrorKind::kInconsistent, where + "its note is of " + std::to_string(size)));
    }
    if (size > chain.tree_leaves.size()) {
      return std::unexpected(Error(ErrorKind::kInconsistent, where + "more leaves than held"));
    }
    const std::span<const MerkleHash> held(chain.tree_leaves.data(), size);
    if (merkle_root(held) != opened->tree.root) {
      return std::unexpected(
          Error(ErrorKind::kAnchorMismatch, where + "its root is not the root of the leaves held"));
    }
    if (before) {
      Result<std::vector<MerkleHash>> proof =
          merkle_consistency_proof(chain.tree_leaves, before->tree.tree_size, size);
      if (!proof) return std::unexpected(std::move(proof.error()));
      if (Status extends = verify_checkpoint_extends(*before, *opened, *proof); !extends) {
        return std::unexpected(
            Error(extends.error().kind(), where + std::string(extends.error().message())));
      }
    }
    before = std::move(*opened);
  }
  return {};
}

// The facts held, restored as a store's opening restores its rows: each bound to its record,
// the changes made in their turn, and the balances summed from the lines.
Status check_facts(Connection& db, const std::string& branch, books::RecordBinding& binding,
                   const HeldChain& chain) {
  const auto inconsistent = [](std::string what) {
    return std::unexpected(Error(ErrorKind::kInconsistent, std::move(what)));
  };
  Ledger ledger(EventBus::create());
  Result<postgres::Rows> accounts =
      db.run("reading the accounts",
             "SELECT account_id, name, gstin, account_group FROM halvercott.accounts "
             "WHERE branch_id = $1 ORDER BY account_id COLLATE \"C\"",
             Params().add(branch));
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  for (int i = 0; i < accounts->count(); ++i) {
    const LedgerAccount account{accounts->text(i, 0), accounts->text(i, 1),
                                accounts->optional_text(i, 2), 0,
                                static_cast<AccountGroup>(accounts->integer(i, 3))};
    const std::string where = "accounts: " + account.id + ": ";
    if (Status bound = binding.account(account, where); !bound) return bound;
    if (Status restored = ledger.restore_account(account); !restored) {
      return inconsistent(where + std::string(restored.error().message()));
    }
  }

  books::RestoredChanges changes(ledger, binding);
  std::unordered_map<std::int64_t, std::string> keys;
  const auto time_of = [&](std::int64_t leaf) -> std::optional<std::int64_t> {
    if (leaf < 1 || static_cast<std::size_t>(leaf) > chain.times.size()) return std::nullopt;
    return chain.times[static_cast<std::size_t>(leaf - 1)];
  };
  Result<postgres::Rows> changed =
      db.run("reading the changes",
             "SELECT leaf_index, kind, voucher_leaf, closed_through, user_name, retry_key "
             "FROM halvercott.book_changes WHERE branch_id = $1 ORDER BY leaf_index",
             Params().add(branch));
  if (!changed) return std::unexpected(std::move(changed.error()));
  for (int i = 0; i < changed->count(); ++i) {
    const std::int64_t leaf = changed->integer(i, 0);
    const std::optional<std::int64_t> time = time_of(leaf);
    if (!time) return inconsistent("book_changes: leaf " + std::to_string(leaf) + ": no such leaf");
    books::RestoredChanges::Row row{changed->integer(i, 1), std::nullopt,
                                    changed->optional_text(i, 3), changed->text(i, 4), *time};
    if (!changed->is_null(i, 2)) row.voucher_leaf = changed->integer(i, 2);
    changes.add(leaf, std::move(row));
    if (!changed->is_null(i, 5)) keys.emplace(leaf, changed->text(i, 5));
  }

  for (std::int64_t after = 0;;) {
    Result<postgres::Rows> versions =
        db.run("reading the vouchers",
               "SELECT leaf_index, posting_leaf, voucher_id, voucher_type, narration, hsn_sac, "
               "voucher_number, date_ms, gst_rate_bps, retry_key FROM halvercott.vouchers "
               "WHERE branch_id = $1 AND leaf_index > $2 ORDER BY leaf_index LIMIT $3",
               Params().add(branch).add(after).add(kPage));
    if (!versions) return std::unexpected(std::move(versions.error()));
    if (versions->count() == 0) break;
    const std::int64_t last = versions->integer(versions->count() - 1, 0);
    Result<postgres::Rows> lines =
        db.run("reading the voucher lines",
               "SELECT leaf_index, account_id, line_narration, amount_paisa, is_debit, tax_json "
               "FROM halvercott.voucher_lines WHERE branch_id = $1 AND leaf_index > $2 AND "
               "leaf_index <= $3 ORDER BY leaf_index, line",
               Params().add(branch).add(after).add(last));
    if (!lines) return std::unexpected(std::move(lines.error()));
    int line = 0;
    for (int i = 0; i < versions->count(); ++i) {
      const std::int64_t leaf = versions->integer(i, 0);
      if (Status made = changes.make_before(leaf, keys); !made) return made;
      const std::string where =
          "vouchers: leaf " + std::to_string(leaf) + " (" + versions->text(i, 2) + "): ";
      const std::optional<std::int64_t> time = time_of(leaf);
      if (!time) return inconsistent(where + "no such leaf");
      if (line < lines->count() && lines->integer(line, 0) < leaf) {
        return inconsistent("voucher_lines: lines at leaf " +
                            std::to_string(lines->integer(line, 0)) + " belong to no voucher");
      }
      Voucher voucher{versions->text(i, 2),
                      {},
                      versions->text(i, 4),
                      versions->optional_text(i, 5),
                      versions->integer(i, 6),
                      versions->integer(i, 7),
                      static_cast<std::uint32_t>(versions->integer(i, 8)),
                      static_cast<VoucherType>(versions->integer(i, 3))};
      for (; line < lines->count() && lines->integer(line, 0) == leaf; ++line) {
        VoucherEntry entry{lines->text(line, 1), lines->optional_text(line, 2),
                           static_cast<Paisa>(lines->integer(line, 3)), lines->boolean(line, 4)};
        if (!lines->is_null(line, 5)) {
          Result<LineTax> tax = records::tax_of(lines->text(line, 5));
          if (!tax) return inconsistent(where + std::string(tax.error().message()));
          entry.tax = std::make_shared<const LineTax>(std::move(*tax));
        }
        voucher.entries.push_back(std::move(entry));
      }
      if (changes.is_change(leaf)) {  // an alteration's new version
        if (const std::optional<std::int64_t> names = changes.voucher_leaf(leaf);
            names != versions->integer(i, 1)) {
          return inconsistent(where + "a version of the voucher of leaf " + versions->text(i, 1) +
                              " under a change of leaf " +
                              (names ? std::to_string(*names) : std::string("none")));
        }
        std::string key;
        if (const auto found = keys.find(leaf); found != keys.end()) {
          key = std::move(found->second);
          keys.erase(found);
        }
        if (Status made = changes.alter(leaf, std::move(voucher), std::move(key)); !made) {
          return made;
        }
        continue;
      }
      if (versions->integer(i, 1) != leaf) {
        return inconsistent(where + "a version under a leaf that changes no voucher");
      }
      const std::string key = versions->optional_text(i, 9).value_or("");
      std::optional<std::string_view> record;
      if (const std::optional<std::uint64_t> at =
              binding.voucher_record(static_cast<std::uint64_t>(leaf))) {
        if (const auto text = chain.voucher_records.find(*at);
            text != chain.voucher_records.end()) {
          record = text->second;
        }
      }
      if (Status bound =
              binding.voucher(voucher, static_cast<std::uint64_t>(leaf), key, record, where);
          !bound) {
        return bound;
      }
      if (Status restored = ledger.restore_voucher(
              FiledVoucher{std::move(voucher), LeafStamp{static_cast<std::uint64_t>(leaf), *time}},
              key);
          !restored) {
        return inconsistent(where + std::string(restored.error().message()));
      }
    }
    if (line < lines->count()) {
      return inconsistent("voucher_lines: lines at leaf " +
                          std::to_string(lines->integer(line, 0)) + " belong to no voucher");
    }
    after = last;
  }
  if (Status made = changes.make_before(std::nullopt, keys); !made) return made;
  if (Status matched = binding.all_matched(); !matched) return matched;

  Result<postgres::Rows> balances =
      db.run("reading the balances",
             "SELECT account_id, balance_paisa FROM halvercott.balances WHERE branch_id = $1",
             Params().add(branch));
  if (!balances) return std::unexpected(std::move(balances.error()));
  std::map<std::string, BalancePaisa> kept;
  for (int i = 0; i < balances->count(); ++i) {
    kept.emplace(balances->text(i, 0), balances->integer(i, 1));
  }
  // An account whose lines sum to a balance must have it kept.
  Result<TrialBalance> summed = ledger.trial_balance();
  if (!summed) return std::unexpected(std::move(summed.error()));
  for (const LedgerAccount& account : summed->accounts) kept.try_emplace(account.id, 0);
  return books::check_balances(ledger, kept);
}

}  // namespace

Result<std::vector<BranchCheck>> HeadOffice::check(const std::optional<std::string>& branch_id) {
  const std::unique_lock lock(state_->lock);
  Connection& db = state_->db;
  Result<postgres::Rows> rows =
      db.run("reading the branches",
             "SELECT branch_id, origin, verifier_key FROM halvercott.branches "
             "WHERE $1::text IS NULL OR branch_id = $1 ORDER BY branch_id COLLATE \"C\"",
             Params().add(branch_id));
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (branch_id && rows->count() == 0) {
    return std::unexpected(Error(ErrorKind::kNotFound, "no branch " + *branch_id));
  }
  std::vector<BranchCheck> out;
  for (int i = 0; i < rows->count(); ++i) {
    const BranchRow branch{rows->text(i, 0), rows->text(i, 1), rows->text(i, 2)};
    BranchCheck found{branch.id, 0, 0, {}, {}};
    books::RecordBinding binding(books::RecordBinding::Mode::kCheck,
                                 books::RecordBinding::Scope::kLedger);
    HeldChain chain;
    const auto fault = [&](const Error& error) {
      if (error.kind() == ErrorKind::kIoError) return false;  // the server, not the books
      found.faults.emplace_back(error.message());
      return true;
    };
    if (Status read = read_chain(db, branch.id, binding, chain); !read) {
      if (!fault(read.error())) return std::unexpected(std::move(read.error()));
    } else {
      if (Status held = check_checkpoints(db, branch, chain, found.checkpoints); !held) {
        if (!fault(held.error())) return std::unexpected(std::move(held.error()));
      }
      if (Status facts = check_facts(db, branch.id, binding, chain); !facts) {
        if (!fault(facts.error())) return std::unexpected(std::move(facts.error()));
      }
    }
    found.leaves = chain.tree_leaves.size();
    Result<postgres::Rows> forks =
        db.run("reading the forks",
               "SELECT reason, coalesce(held_note, ''), offered_note FROM halvercott.forks "
               "WHERE branch_id = $1 ORDER BY found_at",
               Params().add(branch.id));
    if (!forks) return std::unexpected(std::move(forks.error()));
    for (int f = 0; f < forks->count(); ++f) {
      found.forks.push_back(ForkEvidence{forks->text(f, 0), forks->text(f, 1), forks->text(f, 2)});
    }
    out.push_back(std::move(found));
  }
  return out;
}

}  // namespace halvercott
