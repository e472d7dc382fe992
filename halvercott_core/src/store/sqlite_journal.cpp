/*
 * Turns each change to the books into rows and keeps them in one SQLite transaction, so that a
 * change is stored whole or not at all. Postings, book changes, wins and published events arrive
 * with their leaves already made and go straight to in_transaction. Accounts' siblings here
 * (deals, columns, rows, agents, branches, settings) first write a JSON record, which bus_ chains,
 * and the transaction runs inside the bus's callback with the new leaf; attach must therefore come
 * before them. Range checks and record writing run ahead of the transaction, because a failure
 * within one makes the journal refuse every later change.
 */
#include "store/sqlite_journal.hpp"

namespace halvercott::store {

// Checks the whole batch before the first write, so one oversized voucher refuses all of them and
// leaves the journal usable. An empty batch still runs a transaction, but keeps no leaf and so
// acknowledges no new head.
Status SqliteJournal::post_vouchers(std::span<const JournalPosting> postings,
                                    std::span<const JournalBalance> balances) {
  for (const JournalPosting& posting : postings) {
    if (Status fits = fits_columns(posting.voucher); !fits) return fits;
  }
  return in_transaction("cannot keep the posting", [&]() -> Status {
    for (const JournalPosting& posting : postings) {
      // The order of the leaves matters: in_transaction acknowledges the last one kept. With
      // postings at leaves 10 and 12 and their records at 11 and 13, the head acknowledged after
      // the commit is 13.
      if (Status kept = keep_leaf(posting.leaf); !kept) return kept;
      if (posting.record != nullptr) {
        if (Status kept = keep_leaf(*posting.record); !kept) return kept;
      }
      if (Status kept = keep_voucher(posting); !kept) return kept;
    }
    // Balances are written as new totals, not as differences, and in the same transaction as the
    // lines, so the file never holds one without the other.
    return keep_balances(balances, "cannot keep the posting");
  });
}

// Keeps a change as a row of its own under its own leaf. Where the change leaves a voucher behind,
// that version is inserted as a further voucher under the same leaf; rows already stored for the
// earlier leaf are not touched.
Status SqliteJournal::keep_change(const JournalChange& made,
                                  std::span<const JournalBalance> balances) {
  const BookChange& change = made.change;
  if (change.after) {
    if (Status fits = fits_columns(*change.after); !fits) return fits;
  }
  return in_transaction("cannot keep the change", [&]() -> Status {
    if (Status kept = keep_leaf(made.leaf); !kept) return kept;
    insert_change_.bind(1, static_cast<std::int64_t>(made.leaf.index));
    insert_change_.bind(2, static_cast<std::int64_t>(change.kind));
    // A closing concerns no single voucher, so it binds no voucher leaf; the other kinds name the
    // leaf of the voucher they change.
    if (change.kind != BookChange::Kind::kClosed) {
      insert_change_.bind(3, static_cast<std::int64_t>(change.voucher_leaf));
    }
    // Bound without a copy: it must outlive the step.
    const std::optional<std::string> through =
        change.closed_through ? std::optional(day_text(*change.closed_through)) : std::nullopt;
    insert_change_.bind(4, through);
    insert_change_.bind(5, std::string_view(change.user));
    if (Status kept = run(insert_change_, "cannot keep the change"); !kept) return kept;
    if (change.after) {
      // The new version, under the change's leaf.
      if (Status kept = keep_voucher(JournalPosting{*change.after, made.leaf, made.retry_key});
          !kept) {
        return kept;
      }
    } else if (!made.retry_key.empty()) {
      if (Status kept = keep_key(made.retry_key, made.leaf.index); !kept) return kept;
    }
    return keep_balances(balances, "cannot keep the change");
  });
}

// Replaces a stored deal that has the same key, since put_deal_ is an INSERT OR REPLACE, while
// each call chains a further record. The amount is checked first, before anything is chained.
Status SqliteJournal::add_deal(const Deal& deal) {
  if (!storable(deal.amount_paisa)) {
    return fail(ErrorKind::kAmountOverflow, "a deal of more than 2^63 - 1 paisa cannot be stored");
  }
  std::string record;
  if (Status written = records::write_deal_record(deal, record); !written) return written;
  return keep_recorded("cannot keep the deal", record, [&] {
    put_deal_.bind(1, std::string_view(deal.id));
    put_deal_.bind(2, std::string_view(deal.title));
    put_deal_.bind(3, std::string_view(deal.customer_name));
    put_deal_.bind(4, std::string_view(deal.contact_email));
    put_deal_.bind(5, std::string_view(deal.contact_phone));
    put_deal_.bind(6, deal.customer_gstin);
    put_deal_.bind(7, static_cast<std::int64_t>(deal.amount_paisa));
    put_deal_.bind(8, deal.created_at_ms);
    put_deal_.bind(9, static_cast<std::int64_t>(deal.stage));
    return run(put_deal_, "cannot keep the deal");
  });
}

// The caller has already made the leaf, so nothing is chained here. The win's row and the deal's
// new stage are committed together, which keeps a deal from showing as won without the leaf that
// says so.
Status SqliteJournal::win_deal(std::string_view deal_id, const AuditLeaf& leaf) {
  return in_transaction("cannot keep the win", [&]() -> Status {
    if (Status kept = keep_leaf(leaf); !kept) return kept;
    insert_win_.bind(1, static_cast<std::int64_t>(leaf.index));
    insert_win_.bind(2, deal_id);
    if (Status kept = run(insert_win_, "cannot keep the win"); !kept) return kept;
    mark_won_.bind(1, deal_id);
    mark_won_.bind(2, static_cast<std::int64_t>(DealStage::ClosedWon));
    return run(mark_won_, "cannot keep the win");
  });
}

Status SqliteJournal::add_column(const SheetColumn& column, std::uint64_t position) {
  std::string record;
  if (Status written = records::write_column_record(column, position, record); !written) {
    return written;
  }
  return keep_recorded("cannot keep the column", record, [&] {
    insert_column_.bind(1, static_cast<std::int64_t>(position));
    insert_column_.bind(2, std::string_view(column.key));
    insert_column_.bind(3, std::string_view(column.header));
    // The braces refuse a narrowing conversion at compile time, so a width of a type that int64
    // cannot hold would not build.
    insert_column_.bind(4, std::int64_t{column.width});
    return run(insert_column_, "cannot keep the column");
  });
}

// Stores the row first and then one record per cell, all under the row's position. A row of two
// cells at position 3 gives one entry in sheet_rows and two in sheet_cells; an empty row gives
// only the first.
Status SqliteJournal::add_row(const SheetRow& row, std::uint64_t position) {
  std::string record;
  if (Status written = records::write_row_record(row, position, record); !written) return written;
  return keep_recorded("cannot keep the row", record, [&]() -> Status {
    insert_row_.bind(1, static_cast<std::int64_t>(position));
    if (Status kept = run(insert_row_, "cannot keep the row"); !kept) return kept;
    for (const auto& [key, value] : row) {
      insert_cell_.bind(1, static_cast<std::int64_t>(position));
      insert_cell_.bind(2, std::string_view(key));
      // The kind stored is the alternative's place in the cell's variant, so reordering the
      // alternatives would change what cells already in a file mean.
      insert_cell_.bind(3, static_cast<std::int64_t>(value.index()));
      // Text and formulas share column 4 and are told apart by the kind alone; amounts go to
      // column 5 as integers. Another alternative binds neither.
      if (const auto* text = std::get_if<TextCell>(&value)) {
        insert_cell_.bind(4, std::string_view(text->text));
      } else if (const auto* formula = std::get_if<FormulaCell>(&value)) {
        insert_cell_.bind(4, std::string_view(formula->expression));
      } else if (const auto* amount = std::get_if<AmountCell>(&value)) {
        insert_cell_.bind(5, amount->paisa);
      }
      if (Status kept = run(insert_cell_, "cannot keep the row"); !kept) return kept;
    }
    return {};
  });
}

// The position goes both into the chained record and into the row, so the two must be given the
// same value.
Status SqliteJournal::register_agent(const Agent& agent, std::uint64_t position) {
  if (!storable(agent.memory_bytes)) {
    return fail(ErrorKind::kAmountOverflow,
                "an agent's memory_bytes past 2^63 - 1 cannot be stored");
  }
  std::string record;
  if (Status written = records::write_agent_record(agent, position, record); !written) {
    return written;
  }
  return keep_recorded("cannot keep the agent", record, [&] {
    insert_agent_.bind(1, static_cast<std::int64_t>(position));
    insert_agent_.bind(2, std::string_view(agent.id));
    insert_agent_.bind(3, std::string_view(agent.name));
    insert_agent_.bind(4, std::string_view(agent.status));
    insert_agent_.bind(5, static_cast<std::int64_t>(agent.memory_bytes));
    insert_agent_.bind(6, static_cast<std::int64_t>(agent.kind));
    return run(insert_agent_, "cannot keep the agent");
  });
}

Status SqliteJournal::register_branch(const BranchPeer& peer, std::uint64_t position) {
  if (!storable(peer.sync_marker)) {
    return fail(ErrorKind::kAmountOverflow, "a sync marker past 2^63 - 1 cannot be stored");
  }
  std::string record;
  if (Status written = records::write_branch_record(peer, position, record); !written) {
    return written;
  }
  return keep_recorded("cannot keep the branch", record, [&] {
    insert_branch_.bind(1, static_cast<std::int64_t>(position));
    insert_branch_.bind(2, std::string_view(peer.id));
    insert_branch_.bind(3, std::string_view(peer.name));
    insert_branch_.bind(4, std::string_view(peer.address));
    insert_branch_.bind(5, static_cast<std::int64_t>(peer.sync_marker));
    // SQLite has no boolean type, so the flag is kept as 1 or 0.
    insert_branch_.bind(6, std::int64_t{peer.active ? 1 : 0});
    return run(insert_branch_, "cannot keep the branch");
  });
}

// The version is set in the transaction that keeps the leaves, so a failed upgrade leaves the file
// with its old version and none of the new records.
Status SqliteJournal::carry_over(const std::string& path, const std::vector<std::string>& records) {
  const std::string doing =
      "cannot upgrade " + path + " to schema version " + std::to_string(kBookStoreSchemaVersion);
  const std::string set_version =
      "PRAGMA user_version = " + std::to_string(kBookStoreSchemaVersion);
  const auto keep = [&](std::span<const AuditLeaf> leaves) {
    return in_transaction(doing, [&]() -> Status {
      for (const AuditLeaf& leaf : leaves) {
        if (Status kept = keep_leaf(leaf); !kept) return kept;
      }
      return sqlite::execute(db_, set_version.c_str(), doing);
    });
  };
  // With nothing to chain, the version is still raised, in a transaction that keeps no leaf and
  // acknowledges no head.
  if (records.empty()) return keep({});
  return bus_->chain_records(records, keep);
}

Result<BookSetting> SqliteJournal::keep_setting(std::string_view name,
                                                const std::optional<std::string>& value,
                                                std::string_view user) {
  std::string record;
  if (Status written = records::write_setting_record(name, value, user, record); !written) {
    return std::unexpected(std::move(written.error()));
  }
  // The leaf starts at 0 and is filled in by the callback, as the index is known only once the bus
  // has chained the record. A cleared setting is returned with an empty value.
  BookSetting kept{std::string(name), value.value_or(""), std::string(user), 0};
  // Calls the bus directly instead of through keep_recorded, which does not hand the leaf on to
  // its callback: the setting's row needs the leaf's index.
  Status chained = bus_->chain_record(record, [&](const AuditLeaf& leaf) {
    return in_transaction("cannot keep the setting", [&]() -> Status {
      if (Status leaf_kept = keep_leaf(leaf); !leaf_kept) return leaf_kept;
      kept.leaf = leaf.index;
      return keep_setting_row(db_, name, value, user, leaf.index);
    });
  });
  if (!chained) return std::unexpected(std::move(chained.error()));
  return kept;
}

// Adds a row beside the chain: no leaf is kept, so the acknowledged head stays as it was.
Status SqliteJournal::keep_checkpoint(const TreeHead& tree, std::string_view note) {
  return in_transaction("cannot keep the checkpoint", [&]() -> Status {
    // Prepared on use and not as a member, so ready() does not cover it. A failure to prepare it
    // happens within the transaction and stops later changes as any failed write does.
    sqlite::Statement insert(db_,
                             "INSERT INTO checkpoints (tree_size, root, note) VALUES (?1, ?2, ?3)");
    if (!insert.ok()) return std::unexpected(insert.error("checkpoints"));
    const std::string root = merkle_hash_text(tree.root);
    insert.bind(1, static_cast<std::int64_t>(tree.tree_size));
    insert.bind(2, std::string_view(root));
    insert.bind(3, note);
    return run(insert, "cannot keep the checkpoint");
  });
}

// Looks at every event before keeping the first, so a batch with one announcement among ordinary
// events is refused whole, without a transaction having begun.
Status SqliteJournal::keep_leaves(std::span<const AuditLeaf> leaves) {
  for (const AuditLeaf& leaf : leaves) {
    if (announcement_of(leaf.event_json) != Announces::kNothing) {
      return fail(ErrorKind::kInvalidArgument,
                  "on stored books only the ledger and the CRM announce postings and wins");
    }
  }
  return in_transaction("cannot keep the event", [&]() -> Status {
    for (const AuditLeaf& leaf : leaves) {
      if (Status kept = keep_leaf(leaf); !kept) return kept;
    }
    return {};
  });
}

// Guards the casts to int64 in keep_voucher: an amount of 2^63 would be stored as -2^63, while
// 2^63 - 1 still fits. Call it before in_transaction, where a refusal costs nothing.
Status SqliteJournal::fits_columns(const Voucher& voucher) {
  for (const VoucherEntry& entry : voucher.entries) {
    if (!storable(entry.amount_paisa)) {
      return fail(ErrorKind::kAmountOverflow,
                  "a line of more than 2^63 - 1 paisa cannot be stored");
    }
    if (entry.tax && !(storable(entry.tax->quantity_milli) && storable(entry.tax->cgst_paisa) &&
                       storable(entry.tax->sgst_paisa) && storable(entry.tax->igst_paisa))) {
      return fail(ErrorKind::kAmountOverflow,
                  "a line's GST figures past 2^63 - 1 cannot be stored");
    }
  }
  return {};
}

// Writes the voucher, its retry key if it has one, and its lines, keyed by the leaf's index: a
// voucher of two entries at leaf 7 gives lines (7, 0) and (7, 1). It opens no transaction, so the
// caller must be inside one.
Status SqliteJournal::keep_voucher(const JournalPosting& posting) {
  const Voucher& v = posting.voucher;
  const auto leaf = static_cast<std::int64_t>(posting.leaf.index);
  insert_voucher_.bind(1, leaf);
  insert_voucher_.bind(2, std::string_view(v.voucher_id));
  insert_voucher_.bind(3, static_cast<std::int64_t>(v.voucher_type));
  insert_voucher_.bind(4, std::string_view(v.narration));
  insert_voucher_.bind(5, v.hsn_sac);
  insert_voucher_.bind(6, v.voucher_number);
  insert_voucher_.bind(7, v.timestamp_ms);
  insert_voucher_.bind(8, static_cast<std::int64_t>(v.gst_rate_bps));
  if (Status kept = run(insert_voucher_, "cannot keep the voucher"); !kept) return kept;
  if (!posting.retry_key.empty()) {
    if (Status kept = keep_key(posting.retry_key, posting.leaf.index); !kept) return kept;
  }
  for (std::size_t i = 0; i < v.entries.size(); ++i) {
    const VoucherEntry& entry = v.entries[i];
    insert_line_.bind(1, leaf);
    insert_line_.bind(2, static_cast<std::int64_t>(i));
    insert_line_.bind(3, std::string_view(entry.ledger_id));
    insert_line_.bind(4, entry.line_narration);
    insert_line_.bind(5, static_cast<std::int64_t>(entry.amount_paisa));
    insert_line_.bind(6, std::int64_t{entry.is_debit ? 1 : 0});
    // Parameter n fills kLineColumns[n - 1], so 16 is tax_unit, and a column moved there must move
    // here too. The first six are bound for every line, the rest only where the line carries the
    // detail.
    if (entry.tax) {
      const LineTax& tax = *entry.tax;
      insert_line_.bind(7, std::string_view(tax.hsn_sac));
      insert_line_.bind(8, static_cast<std::int64_t>(tax.supply));
      insert_line_.bind(9, std::int64_t{tax.rate_bps});
      insert_line_.bind(10, static_cast<std::int64_t>(tax.quantity_milli));
      insert_line_.bind(11, static_cast<std::int64_t>(tax.cgst_paisa));
      insert_line_.bind(12, static_cast<std::int64_t>(tax.sgst_paisa));
      insert_line_.bind(13, static_cast<std::int64_t>(tax.igst_paisa));
      insert_line_.bind(14, std::string_view(tax.place_of_supply));
      insert_line_.bind(15, tax.party_gstin);
      if (tax.item) {
        insert_line_.bind(16, std::string_view(tax.item->unit));
        insert_line_.bind(17, static_cast<std::int64_t>(tax.item->unit_price_paisa));
        insert_line_.bind(18, static_cast<std::int64_t>(tax.item->discount_paisa));
      }
      if (tax.amends) {
        insert_line_.bind(19, std::string_view(tax.amends->number));
        insert_line_.bind(20, tax.amends->date_ms);
      }
    }
    if (Status kept = run(insert_line_, "cannot keep the voucher"); !kept) return kept;
  }
  return {};
}

}  // namespace halvercott::store
