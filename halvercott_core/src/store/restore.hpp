// Reading a store's books back: the chain leaf by leaf, then every table, each row checked
// against the record the chain holds of it, into the books in memory.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "books/record_binding.hpp"
#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/sheet/sheet.hpp"
#include "halvercott/spine/event_bus.hpp"
#include "halvercott/store/book_store.hpp"
#include "store/chain_restorer.hpp"
#include "store/sqlite_journal.hpp"
#include "store/store_rows.hpp"

namespace halvercott::store {

// Hands the chain leaf by leaf to `chain`, to be checked as the verifier does and restored; checks
// it against `anchor` when given, and against the head the store acknowledged (`acknowledged`,
// kept at `anchor_path`). Notes in `announced[i]` what leaf i + 1 announces, for the vouchers and
// wins to be matched. A fault at a leaf is reported after the leaf is handed to `chain`.
[[nodiscard]] Status restore_leaves(sqlite3* db, ChainRestorer& chain,
                                    const std::optional<SpineAnchor>& anchor,
                                    const std::optional<SpineAnchor>& acknowledged,
                                    const std::string& anchor_path,
                                    std::vector<Announces>& announced,
                                    books::RecordBinding& records);

// Restores the accounts (balance 0), returning the balances the file keeps for each.
[[nodiscard]] Result<std::map<std::string, BalancePaisa>> restore_accounts(
    sqlite3* db, Ledger& ledger, books::RecordBinding& records);

// Restores the vouchers, oldest leaf first, each with its lines, and the changes between them,
// checking that each voucher's leaf is the VoucherCreated event its posting chained.
[[nodiscard]] Status restore_vouchers(sqlite3* db, Ledger& ledger,
                                      std::vector<Announces>& announced,
                                      std::int64_t schema_version, books::RecordBinding& records);

// Restores the deals, and checks that each win's leaf is the DealWon event of its deal.
[[nodiscard]] Status restore_deals(sqlite3* db, CrmPipeline& crm, std::vector<Announces>& announced,
                                   books::RecordBinding& records);

// Fails naming the first leaf that announced a posting or a win no row matched.
[[nodiscard]] Status check_announcements(const std::vector<Announces>& announced);

// Restores the sheet's columns and rows and the two registries, in their order.
[[nodiscard]] Status restore_registries(sqlite3* db, Sheet& sheet, AgentFleet& fleet,
                                        BranchMesh& mesh, books::RecordBinding& records);

// The store's origin: the one it keeps, or the one given to a store without one (kept unless
// read-only). A store of schema version 1 opened read-only has none.
[[nodiscard]] Result<std::string> restore_origin(sqlite3* db, SqliteJournal& journal,
                                                 const StoreOptions& options,
                                                 std::int64_t schema_version);

}  // namespace halvercott::store
