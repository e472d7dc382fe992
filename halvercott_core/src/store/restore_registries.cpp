#include "store/restore.hpp"

#include <limits>
#include <unordered_map>
#include <utility>

#include "books/balance_check.hpp"
#include "books/book_records.hpp"
#include "books/restored_changes.hpp"
#include "halvercott/spine/business_event.hpp"
#include "spine/json_text.hpp"
#include "store/checkpoints.hpp"
#include "store/sqlite.hpp"

namespace halvercott::store {

// Restores the deals, and checks that each win's leaf is the DealWon event of its deal.
Status restore_deals(sqlite3* db, CrmPipeline& crm, std::vector<Announces>& announced,
                     books::RecordBinding& records) {
  sqlite::Statement deals(
      db,
      "SELECT id, title, customer_name, contact_email, contact_phone, "
      "customer_gstin, amount_paisa, created_at_ms, stage FROM deals ORDER BY id");
  sqlite::Statement wins(db,
                         "SELECT w.leaf_index, w.deal_id, l.event_json, l.leaf_index IS NULL "
                         "FROM deal_wins w LEFT JOIN leaves l USING (leaf_index) "
                         "ORDER BY w.leaf_index");
  if (!deals.ok()) return std::unexpected(deals.error("deals"));
  if (!wins.ok()) return std::unexpected(wins.error("deal_wins"));
  for (int code; (code = deals.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "deals"));
    const std::int64_t stage = deals.integer(8);
    if (stage < 0 || stage > static_cast<std::int64_t>(DealStage::ClosedLost)) {
      return inconsistent("deals: " + deals.text(0) + ": stage " + std::to_string(stage) +
                          " is not a stage");
    }
    Deal deal{deals.text(0),
              deals.text(1),
              deals.text(2),
              deals.text(3),
              deals.text(4),
              deals.optional_text(5),
              static_cast<Paisa>(deals.integer(6)),
              deals.integer(7),
              static_cast<DealStage>(stage)};
    if (Status bound = records.deal(deal, "deals: " + deal.id + ": "); !bound) return bound;
    crm.restore_deal(std::move(deal));
  }
  for (int code; (code = wins.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "deal_wins"));
    const std::string deal_id = wins.text(1);
    const std::string where =
        "deal_wins: leaf " + std::to_string(wins.integer(0)) + " (" + deal_id + "): ";
    if (wins.integer(3) != 0) return inconsistent(where + "no such leaf");
    std::string start = R"({"DealWon":{"deal_id":)";
    if (!append_json_string(start, deal_id) || !wins.text(2).starts_with(start + ",")) {
      return inconsistent(where + "its leaf is not a DealWon event of this deal");
    }
    announced[static_cast<std::size_t>(wins.integer(0) - 1)] = Announces::kNothing;  // matched
  }
  return {};
}

// Every posting and win a leaf announces must have been kept beside the chain.
Status check_announcements(const std::vector<Announces>& announced) {
  for (std::size_t i = 0; i < announced.size(); ++i) {
    if (announced[i] == Announces::kNothing) continue;
    return inconsistent("leaves: leaf " + std::to_string(i + 1) +
                        (announced[i] == Announces::kPosting
                             ? ": a VoucherCreated event without its voucher"
                             : ": a DealWon event without its win"));
  }
  return {};
}

namespace {

// Runs `each(row)` for every row of `sql`, whose first column is a position that must count 0,
// 1, 2, ... so that the items come back in the order they were added.
template <typename Each>
Status for_each_in_order(sqlite3* db, const char* table, const char* sql, Each&& each) {
  sqlite::Statement rows(db, sql);
  if (!rows.ok()) return std::unexpected(rows.error(table));
  std::int64_t expected = 0;
  for (int code; (code = rows.step()) != SQLITE_DONE; ++expected) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, table));
    if (rows.integer(0) != expected) {
      return inconsistent(std::string(table) + ": position " + std::to_string(expected) +
                          " is missing");
    }
    if (Status done = each(rows); !done) return done;
  }
  return {};
}

}  // namespace

// Restores the sheet's columns and rows, and the agents and branches, each in its order.
Status restore_registries(sqlite3* db, Sheet& sheet, AgentFleet& fleet, BranchMesh& mesh,
                          books::RecordBinding& records) {
  const auto at = [](std::string_view table, std::int64_t position) {
    return std::string(table) + ": position " + std::to_string(position) + ": ";
  };
  Status done = for_each_in_order(
      db, "sheet_columns",
      "SELECT position, key, header, width FROM sheet_columns ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        SheetColumn column{row.text(1), row.text(2), static_cast<std::uint32_t>(row.integer(3))};
        const auto position = static_cast<std::uint64_t>(row.integer(0));
        if (Status bound = records.column(column, position, at("sheet_columns", row.integer(0)));
            !bound) {
          return bound;
        }
        sheet.restore_column(std::move(column));
        return {};
      });
  if (!done) return done;
  sqlite::Statement cells(db, "SELECT row, key, kind, text, paisa FROM sheet_cells ORDER BY row");
  if (!cells.ok()) return std::unexpected(cells.error("sheet_cells"));
  int cell_code = cells.step();
  done = for_each_in_order(
      db, "sheet_rows", "SELECT position FROM sheet_rows ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        const std::int64_t position = row.integer(0);
        SheetRow cells_of_row;
        for (; cell_code == SQLITE_ROW && cells.integer(0) <= position; cell_code = cells.step()) {
          const std::string where = "sheet_cells: row " + std::to_string(cells.integer(0)) + ": ";
          if (cells.integer(0) < position) return inconsistent(where + "no such row");
          CellValue value;
          switch (cells.integer(2)) {
            case 0: value = TextCell{cells.text(3)}; break;
            case 1: value = AmountCell{cells.integer(4)}; break;
            case 2: value = FormulaCell{cells.text(3)}; break;
            case 3: value = EmptyCell{}; break;
            default:
              return inconsistent(where + "kind " + std::to_string(cells.integer(2)) +
                                  " is not a kind of cell");
          }
          cells_of_row.emplace(cells.text(1), std::move(value));
        }
        if (Status bound = records.row(cells_of_row, static_cast<std::uint64_t>(position),
                                       at("sheet_rows", position));
            !bound) {
          return bound;
        }
        sheet.restore_row(std::move(cells_of_row));
        return {};
      });
  if (!done) return done;
  if (cell_code == SQLITE_ROW) {
    return inconsistent("sheet_cells: row " + std::to_string(cells.integer(0)) + ": no such row");
  }
  done = for_each_in_order(
      db, "agents",
      "SELECT position, id, name, status, memory_bytes, kind FROM agents ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        const std::int64_t kind = row.integer(5);
        if (kind < 0 || kind > static_cast<std::int64_t>(AgentKind::ContentCrafter)) {
          return inconsistent("agents: " + row.text(1) + ": kind " + std::to_string(kind) +
                              " is not a kind of agent");
        }
        Agent agent{row.text(1), row.text(2), row.text(3),
                    static_cast<std::uint64_t>(row.integer(4)), static_cast<AgentKind>(kind)};
        if (Status bound = records.agent(agent, static_cast<std::uint64_t>(row.integer(0)),
                                         at("agents", row.integer(0)));
            !bound) {
          return bound;
        }
        fleet.restore_agent(std::move(agent));
        return {};
      });
  if (!done) return done;
  return for_each_in_order(
      db, "branches",
      "SELECT position, id, name, address, sync_marker, active FROM branches ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        BranchPeer peer{row.text(1), row.text(2), row.text(3),
                        static_cast<std::uint64_t>(row.integer(4)), row.integer(5) != 0};
        if (Status bound = records.branch(peer, static_cast<std::uint64_t>(row.integer(0)),
                                          at("branches", row.integer(0)));
            !bound) {
          return bound;
        }
        mesh.restore_branch(std::move(peer));
        return {};
      });
}

// The store's origin: the one it keeps, or the one given to a store without one (kept unless
// read-only). A store of schema version 1 opened read-only has none.
Result<std::string> restore_origin(sqlite3* db, SqliteJournal& journal, const StoreOptions& options,
                                   std::int64_t schema_version) {
  if (schema_version < 2) return options.origin;
  Result<std::string> kept = read_origin(db);
  if (!kept || options.origin.empty() || *kept == options.origin) return kept;
  if (!kept->empty()) {
    return fail(ErrorKind::kInvalidArgument,
                "the store's origin is " + *kept + ", not " + options.origin);
  }
  if (!options.read_only) {
    if (Status saved = journal.keep_origin(options.origin); !saved) {
      return std::unexpected(saved.error());
    }
  }
  return options.origin;
}

}  // namespace halvercott::store
