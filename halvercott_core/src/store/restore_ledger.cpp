#include "store/restore.hpp"

#include <limits>
#include <unordered_map>
#include <utility>

#include "books/balance_check.hpp"
#include "books/book_records.hpp"
#include "books/restored_changes.hpp"
#include "halvercott/spine/business_event.hpp"
#include "spine/json_text.hpp"
#include "store/chain_restorer.hpp"
#include "store/checkpoints.hpp"
#include "store/sqlite.hpp"

namespace halvercott::store {

// Hands the chain leaf by leaf to `chain`, which checks it as the verifier does, and checks it
// against the anchor and the head the store acknowledged, kept at `anchor_path`, if any. Notes in
// `announced[i]` what leaf i + 1 announces, for the vouchers and wins to be matched with.
Status restore_leaves(sqlite3* db, ChainRestorer& chain, const std::optional<SpineAnchor>& anchor,
                      const std::optional<SpineAnchor>& acknowledged,
                      const std::string& anchor_path, std::vector<Announces>& announced,
                      books::RecordBinding& records) {
  sqlite::Statement leaves(
      db,
      "SELECT leaf_index, timestamp_ms, prev_hash, leaf_hash, event_json FROM leaves "
      "ORDER BY leaf_index");
  if (!leaves.ok()) return std::unexpected(leaves.error("leaves"));
  std::uint64_t count = 0;
  for (int code; (code = leaves.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "leaves"));
    const auto index = static_cast<std::uint64_t>(leaves.integer(0));
    const std::string_view prev_hash = leaves.text_view(2);
    const std::string_view leaf_hash = leaves.text_view(3);
    const std::string_view json = leaves.text_view(4);
    count = index;
    announced.push_back(announcement_of(json));
    Status held = records.note(index, json);
    const auto where = [index] { return "leaves: leaf " + std::to_string(index) + ": "; };
    if (held && anchor && anchor->leaf_count == count && anchor->head_hash != leaf_hash) {
      held = fail(ErrorKind::kAnchorMismatch, where() + "anchored leaf has a different hash");
    }
    if (held && acknowledged && acknowledged->leaf_count == count &&
        acknowledged->head_hash != leaf_hash) {
      held = fail(ErrorKind::kAnchorMismatch, where() + "not the leaf the books acknowledged (" +
                                                  anchor_path + "): their history was rewritten");
    }
    // Handed over first: a broken link at this leaf or before is the fault to report.
    chain.add(index, leaves.integer(1), prev_hash, leaf_hash, json);
    if (!held) return held;
  }
  if (acknowledged && acknowledged->leaf_count > count) {
    return fail(ErrorKind::kAnchorMismatch,
                "leaves: the books hold " + std::to_string(count) + " leaves, " +
                    std::to_string(acknowledged->leaf_count - count) + " fewer than the " +
                    std::to_string(acknowledged->leaf_count) + " they acknowledged (" +
                    anchor_path +
                    "): acknowledged commits were lost (the write-ahead log removed or damaged, "
                    "or the file restored from an old copy)");
  }
  if (anchor && anchor->leaf_count > count) {
    return fail(ErrorKind::kAnchorMismatch, "leaves: leaf " + std::to_string(count + 1) +
                                                ": chain ends before the anchored leaf");
  }
  if (anchor && anchor->leaf_count == 0 && anchor->head_hash != kEmptyHead) {
    return fail(ErrorKind::kAnchorMismatch, "leaves: leaf 0: anchored leaf has a different hash");
  }
  return {};
}

// Restores the accounts with balance 0, returning their stored balances by id.
Result<std::map<std::string, BalancePaisa>> restore_accounts(sqlite3* db, Ledger& ledger,
                                                             books::RecordBinding& records) {
  sqlite::Statement accounts(
      db, "SELECT id, name, gstin, account_group, balance_paisa FROM accounts ORDER BY id");
  if (!accounts.ok()) return std::unexpected(accounts.error("accounts"));
  std::map<std::string, BalancePaisa> stored;
  for (int code; (code = accounts.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "accounts"));
    const std::int64_t group = accounts.integer(3);
    LedgerAccount account{accounts.text(0), accounts.text(1), accounts.optional_text(2), 0,
                          static_cast<AccountGroup>(group)};
    if (account_group_text(account.group).empty() || group < 0 || group > 255) {
      return inconsistent("accounts: " + account.id + ": account_group " + std::to_string(group) +
                          " is not a group");
    }
    if (Status bound = records.account(account, "accounts: " + account.id + ": "); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    stored.emplace(account.id, accounts.integer(4));
    if (Status restored = ledger.restore_account(account); !restored) {
      return inconsistent("accounts: " + std::string(restored.error().message()));
    }
  }
  return stored;
}

namespace {

// Reads the table of changes (none in a store older than them) into `changes`.
Status load_changes(sqlite3* db, std::int64_t schema_version, books::RestoredChanges& changes) {
  if (schema_version < 5) return {};
  sqlite::Statement rows(
      db,
      "SELECT c.leaf_index, c.kind, c.voucher_leaf, c.closed_through, c.user_name, "
      "l.timestamp_ms, l.leaf_index IS NULL "
      "FROM book_changes c LEFT JOIN leaves l USING (leaf_index) ORDER BY c.leaf_index");
  if (!rows.ok()) return std::unexpected(rows.error("book_changes"));
  for (int code; (code = rows.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "book_changes"));
    const std::int64_t leaf = rows.integer(0);
    if (rows.integer(6) != 0) {
      return inconsistent("book_changes: leaf " + std::to_string(leaf) + ": no such leaf");
    }
    books::RestoredChanges::Row row{rows.integer(1), std::nullopt, rows.optional_text(3),
                                    rows.text(4), rows.integer(5)};
    if (!rows.is_null(2)) row.voucher_leaf = rows.integer(2);
    changes.add(leaf, std::move(row));
  }
  return {};
}

// The GST detail of the line `lines` is on (its columns from 5 on), if it has any.
Result<std::optional<LineTax>> line_tax(const sqlite::Statement& lines, const std::string& where) {
  if (lines.is_null(5)) return std::nullopt;
  const std::int64_t supply = lines.integer(6);
  const std::int64_t rate = lines.integer(7);
  if (supply < 0 || supply > static_cast<std::int64_t>(GstSupply::kExempt)) {
    return inconsistent(where + "tax_supply " + std::to_string(supply) + " is not a supply");
  }
  if (rate < 0 || rate > std::numeric_limits<std::uint32_t>::max()) {
    return inconsistent(where + "tax_rate_bps " + std::to_string(rate) + " is not a rate");
  }
  LineTax tax{lines.text(5),
              static_cast<GstSupply>(supply),
              static_cast<std::uint32_t>(rate),
              static_cast<std::uint64_t>(lines.integer(8)),
              static_cast<Paisa>(lines.integer(9)),
              static_cast<Paisa>(lines.integer(10)),
              static_cast<Paisa>(lines.integer(11)),
              lines.text(12),
              lines.optional_text(13)};
  if (!lines.is_null(14)) {
    tax.item = GstItem{lines.text(14), static_cast<Paisa>(lines.integer(15)),
                       static_cast<Paisa>(lines.integer(16))};
  }
  if (!lines.is_null(17)) tax.amends = GstReference{lines.text(17), lines.integer(18)};
  return tax;
}

}  // namespace

Status restore_vouchers(sqlite3* db, Ledger& ledger, std::vector<Announces>& announced,
                        std::int64_t schema_version, books::RecordBinding& records) {
  // With the text of the leaf after each voucher's, where its record is chained.
  sqlite::Statement vouchers(
      db,
      "SELECT v.leaf_index, v.voucher_id, v.voucher_type, v.narration, v.hsn_sac, "
      "v.voucher_number, v.timestamp_ms, v.gst_rate_bps, l.timestamp_ms, "
      "l.prev_hash, l.event_json, l.leaf_index IS NULL, r.event_json "
      "FROM vouchers v LEFT JOIN leaves l USING (leaf_index) "
      "LEFT JOIN leaves r ON r.leaf_index = v.leaf_index + 1 ORDER BY v.leaf_index");
  // A record chained elsewhere: when an older store was upgraded.
  sqlite::Statement record_at(db, "SELECT event_json FROM leaves WHERE leaf_index = ?1");
  if (!record_at.ok()) return std::unexpected(record_at.error("leaves"));
  // A store of an older schema, opened read-only, has no GST columns, or not the items'.
  const std::string item_columns =
      schema_version >= 6 ? "tax_unit, tax_unit_price_paisa, tax_discount_paisa, tax_amends, "
                            "tax_amends_date_ms "
                          : "NULL, NULL, NULL, NULL, NULL ";
  sqlite::Statement lines(
      db, schema_version >= 3
              ? "SELECT leaf_index, ledger_id, line_narration, amount_paisa, is_debit, "
                "tax_hsn_sac, tax_supply, tax_rate_bps, tax_quantity_milli, tax_cgst_paisa, "
                "tax_sgst_paisa, tax_igst_paisa, tax_place_of_supply, tax_party_gstin, " +
                    item_columns + "FROM voucher_lines ORDER BY leaf_index, line"
              : std::string("SELECT leaf_index, ledger_id, line_narration, amount_paisa, "
                            "is_debit, NULL FROM voucher_lines ORDER BY leaf_index, line"));
  if (!vouchers.ok()) return std::unexpected(vouchers.error("vouchers"));
  if (!lines.ok()) return std::unexpected(lines.error("voucher_lines"));
  // The retry keys, by the leaf of the posting made with each (few postings carry one).
  std::unordered_map<std::int64_t, std::string> keys;
  sqlite::Statement key_rows(db, "SELECT leaf_index, retry_key FROM retry_keys");
  if (!key_rows.ok()) return std::unexpected(key_rows.error("retry_keys"));
  for (int code; (code = key_rows.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "retry_keys"));
    if (!keys.emplace(key_rows.integer(0), key_rows.text(1)).second) {
      return inconsistent("retry_keys: " + key_rows.text(1) + ": a second key for leaf " +
                          std::to_string(key_rows.integer(0)));
    }
  }
  // The changes are made as their leaves come, between the postings.
  books::RestoredChanges changes(ledger, records);
  if (Status loaded = load_changes(db, schema_version, changes); !loaded) return loaded;
  int line_code = lines.step();
  for (int code; (code = vouchers.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "vouchers"));
    const std::int64_t leaf = vouchers.integer(0);
    if (Status made = changes.make_before(leaf, keys); !made) return made;
    const std::string where =
        "vouchers: leaf " + std::to_string(leaf) + " (" + vouchers.text(1) + "): ";
    if (vouchers.integer(11) != 0) return inconsistent(where + "no such leaf");
    const std::int64_t type = vouchers.integer(2);
    FiledVoucher filed{Voucher{vouchers.text(1),
                               {},
                               vouchers.text(3),
                               vouchers.optional_text(4),
                               vouchers.integer(5),
                               vouchers.integer(6),
                               static_cast<std::uint32_t>(vouchers.integer(7)),
                               static_cast<VoucherType>(type)},
                       LeafStamp{static_cast<std::uint64_t>(leaf), vouchers.integer(8)}};
    if (type < 0 || type > 255 || voucher_type_text(filed.voucher.voucher_type).empty()) {
      return inconsistent(where + "voucher_type " + std::to_string(type) + " is not a type");
    }
    for (; line_code == SQLITE_ROW && lines.integer(0) <= leaf; line_code = lines.step()) {
      if (lines.integer(0) < leaf) {
        return inconsistent("voucher_lines: lines at leaf " + std::to_string(lines.integer(0)) +
                            " belong to no voucher");
      }
      Result<std::optional<LineTax>> tax =
          line_tax(lines, "voucher_lines: leaf " + std::to_string(leaf) + " line " +
                              std::to_string(filed.voucher.entries.size()) + ": ");
      if (!tax) return std::unexpected(std::move(tax.error()));
      filed.voucher.entries.push_back(
          VoucherEntry{lines.text(1), lines.optional_text(2), static_cast<Paisa>(lines.integer(3)),
                       lines.integer(4) != 0,
                       *tax ? std::make_shared<const LineTax>(std::move(**tax)) : nullptr});
    }
    if (line_code != SQLITE_ROW && line_code != SQLITE_DONE) {
      return std::unexpected(sqlite::error_of(db, line_code, "voucher_lines"));
    }
    Paisa debits = 0;
    for (const VoucherEntry& entry : filed.voucher.entries) {
      if (entry.is_debit) debits += entry.amount_paisa;  // checked below, when restored
    }
    const std::string prev = vouchers.text(9);
    const Result<std::string> event = to_json(VoucherCreated{
        filed.voucher.voucher_id, std::string(voucher_type_text(filed.voucher.voucher_type)),
        debits, leaf == 1 ? std::string(kEmptyHead) : prev});
    std::string retry_key;
    if (const auto key = keys.find(leaf); key != keys.end()) {
      retry_key = std::move(key->second);
      keys.erase(key);
    }
    if (changes.is_change(leaf)) {  // an alteration's new version
      if (Status made = changes.alter(leaf, std::move(filed.voucher), std::move(retry_key));
          !made) {
        return made;
      }
      continue;
    }
    std::optional<std::string> record;
    if (const std::optional<std::uint64_t> at =
            records.voucher_record(static_cast<std::uint64_t>(leaf))) {
      if (*at == static_cast<std::uint64_t>(leaf) + 1) {
        record = vouchers.text(12);
      } else {
        record_at.bind(1, static_cast<std::int64_t>(*at));
        const int found = record_at.step();
        if (found != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, found, "leaves"));
        record = record_at.text(0);
        record_at.reset();
      }
    }
    if (Status bound = records.voucher(filed.voucher, static_cast<std::uint64_t>(leaf), retry_key,
                                       record, where);
        !bound) {
      return bound;
    }
    if (Status restored = ledger.restore_voucher(std::move(filed), retry_key); !restored) {
      return inconsistent(where + std::string(restored.error().message()));
    }
    if (!event || *event != vouchers.text(10)) {
      return inconsistent(where + "its leaf is not the VoucherCreated event of this voucher");
    }
    announced[static_cast<std::size_t>(leaf - 1)] = Announces::kNothing;  // matched
  }
  if (line_code == SQLITE_ROW) {
    return inconsistent("voucher_lines: lines at leaf " + std::to_string(lines.integer(0)) +
                        " belong to no voucher");
  }
  if (Status made = changes.make_before(std::nullopt, keys); !made) return made;
  if (!keys.empty()) {
    const auto& [leaf, key] = *keys.begin();
    return inconsistent("retry_keys: " + key + ": names leaf " + std::to_string(leaf) +
                        ", which announced no voucher");
  }
  return {};
}

}  // namespace halvercott::store
