// Head office on a real PostgreSQL server (the tests' own, started by CTest): four branches
// pushing, the consolidated books, pushes cut in their middle, and a branch's role or a forged
// leaf, signature or history refused.
#include "halvercott/head_office/head_office.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "halvercott/notes/checkpoint.hpp"
#include "head_office_support.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::Branch;
using test_support::cr;
using test_support::dr;
using test_support::HeadOfficeTest;
using test_support::noon;
using test_support::origin_of;
using test_support::PostgresDatabase;
using test_support::signer_of;

TEST_F(HeadOfficeTest, FourBranchesPushAndHeadOfficeHoldsTheirBooksTogether) {
  std::vector<std::unique_ptr<Branch>> branches;
  for (const char* id : {"branch_mum_01", "branch_del_01", "branch_blr_01", "branch_pun_01"}) {
    branches.push_back(std::make_unique<Branch>(dir_.path(), id, 30));
    register_branch(id, branches.back()->signer());
  }
  // One branch corrects its books: an alteration, a cancellation and a closing.
  Branch& mumbai = *branches[0];
  Voucher corrected = mumbai.store().ledger().voucher_at(mumbai.leaf_of("S-2"))->voucher;
  corrected.entries = {dr("party_branch_mum_01", 99'900), cr("sales_01", 99'900)};
  ASSERT_OK(mumbai.store().ledger().alter_voucher(mumbai.leaf_of("S-2"), corrected, "meera"));
  ASSERT_OK(mumbai.store().ledger().cancel_voucher(mumbai.leaf_of("S-3"), "ravi"));
  ASSERT_OK(mumbai.store().ledger().close_books(*parse_day("2026-05-31"), "meera"));

  for (auto& branch : branches) {
    const Result<PushResult> pushed = push(*branch, {.leaves_per_transaction = 25});
    ASSERT_OK(pushed);
    EXPECT_EQ(pushed->held, branch->store().bus().leaf_count());
    EXPECT_EQ(pushed->pushed, pushed->held);
  }

  // Each branch's trial balance at head office is the branch's own; together, their sum.
  std::map<std::string, BalancePaisa> summed;
  for (auto& branch : branches) {
    const Result<TrialBalance> own = branch->store().ledger().trial_balance();
    ASSERT_OK(own);
    const Result<TrialBalance> held = office_->trial_balance(branch->id());
    ASSERT_OK(held);
    EXPECT_EQ(held->accounts, own->accounts) << branch->id();
    EXPECT_EQ(held->debit_total_paisa, own->debit_total_paisa);
    for (const LedgerAccount& account : own->accounts) summed[account.id] += account.balance_paisa;
  }
  const Result<TrialBalance> together = office_->trial_balance();
  ASSERT_OK(together);
  std::map<std::string, BalancePaisa> consolidated;
  for (const LedgerAccount& account : together->accounts) {
    consolidated[account.id] = account.balance_paisa;
  }
  EXPECT_EQ(consolidated, summed);
  EXPECT_EQ(together->debit_total_paisa, together->credit_total_paisa);

  // Sales across branches: every standing sale, in date order, its balance the consolidated.
  const Result<std::vector<BranchStatementLine>> sales = office_->statement("sales_01");
  ASSERT_OK(sales);
  EXPECT_EQ(sales->size(), 4u * 30u - 1u);  // S-3 of Mumbai is cancelled
  EXPECT_EQ(sales->back().line.balance_paisa, consolidated["sales_01"]);
  for (std::size_t i = 1; i < sales->size(); ++i) {
    EXPECT_LE((*sales)[i - 1].line.date_ms, (*sales)[i].line.date_ms);
  }
  // S-2 in each branch, Mumbai's in its altered version; S-3 in the three others.
  const Result<std::vector<BranchVoucher>> second = office_->vouchers("S-2");
  ASSERT_OK(second);
  ASSERT_EQ(second->size(), 4u);
  EXPECT_EQ((*second)[2].branch_id, "branch_mum_01");  // branches by id: blr, del, mum, pun
  EXPECT_EQ((*second)[2].filed.voucher.entries[0].amount_paisa, 99'900u);
  EXPECT_NE((*second)[2].filed.changed.index, 0u);
  // S-3 in every branch, Mumbai's marked cancelled, as a store's voucher book lists it.
  const Result<std::vector<BranchVoucher>> third = office_->vouchers("S-3");
  ASSERT_OK(third);
  ASSERT_EQ(third->size(), 4u);
  for (const BranchVoucher& voucher : *third) {
    EXPECT_EQ(voucher.filed.cancelled, voucher.branch_id == "branch_mum_01") << voucher.branch_id;
    EXPECT_EQ(voucher.filed.changed.index != 0, voucher.branch_id == "branch_mum_01");
  }
  EXPECT_EQ(office_->vouchers("S-3", "branch_del_01")->size(), 1u);

  EXPECT_EQ(faults(), std::vector<std::string>{});

  // A second push brings nothing; after more postings, only those.
  EXPECT_EQ(push(mumbai)->pushed, 0u);
  mumbai.post(5, 50'000);
  const Result<PushResult> again = push(mumbai);
  ASSERT_OK(again);
  EXPECT_EQ(again->pushed, 10u);  // two leaves a posting
  EXPECT_EQ(office_->trial_balance("branch_mum_01")->accounts,
            mumbai.store().ledger().trial_balance()->accounts);
  EXPECT_EQ(scalar("SELECT count(*) FROM halvercott.checkpoints"), "5");
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(HeadOfficeTest, ABranchIsRegisteredOnlyWithARoleOfItsOwnAndAKeyThatReads) {
  const std::string key = signer_of("branch_mum_01").verifier().text();
  register_branch("branch_mum_01", signer_of("branch_mum_01"));
  struct Case {
    const char* what;
    BranchRegistration branch;
    ErrorKind kind;
  };
  const Case refused[] = {
      {"no id", {"", "Bandra", "o1", key, "r1"}, ErrorKind::kInvalidArgument},
      {"a key that does not read",
       {"b1", "Bandra", "o1", "not a key", "r1"},
       ErrorKind::kInvalidArgument},
      {"head office's own role",
       {"b1", "Bandra", "o1", key, "postgres"},
       ErrorKind::kInvalidArgument},
      {"the id again", {"branch_mum_01", "Bandra", "o1", key, "r1"}, ErrorKind::kAlreadyExists},
      {"the origin again",
       {"b1", "Bandra", origin_of("branch_mum_01"), key, "r1"},
       ErrorKind::kAlreadyExists},
      {"the role again",
       {"b1", "Bandra", "o1", key, role_of("branch_mum_01")},
       ErrorKind::kAlreadyExists},
  };
  for (const Case& c : refused) {
    const Status registered = office_->register_branch(c.branch);
    ASSERT_FALSE(registered.has_value()) << c.what;
    EXPECT_EQ(registered.error().kind(), c.kind) << c.what << ": " << registered.error();
  }
  // A role name that is SQL is quoted as a name: the role is made as given, the schema stands.
  const std::string odd = role_of("x") + "\"; DROP SCHEMA halvercott CASCADE; --";
  ASSERT_OK(office_->register_branch({"b2", "Odd", "o2", key, odd}));
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_roles WHERE rolname = $$" + odd + "$$"), "1");
  EXPECT_EQ(scalar("SELECT count(*) FROM halvercott.branches"), "2");
}

// A push cut after its first transaction, by the connection killed or the server stopped at
// once and started again, then run again: every leaf lands once and the balances are right.
TEST_F(HeadOfficeTest, APushCutInItsMiddleIsTakenUpAndLandsEveryLeafOnce) {
  struct Cut {
    const char* name;
    std::function<void(HeadOfficeTest&, const std::string& role)> cut;
  };
  const Cut cuts[] = {
      {"connection terminated",
       [](HeadOfficeTest& test, const std::string& role) {
         (void)test.scalar(
             "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
             "WHERE usename = '" +
             role + "'");
       }},
      {"server stopped in immediate mode",
       [](HeadOfficeTest&, const std::string&) {
         ASSERT_EQ(PostgresDatabase::restart_server(), 0);
       }},
  };
  int n = 0;
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    const std::string id = "branch_cut_" + std::to_string(++n);
    Branch branch(dir_.path(), id, 40);
    register_branch(id, branch.signer());
    bool cut = false;
    PushOptions options{.leaves_per_transaction = 30, .after_commit = [&](std::uint64_t) {
                          if (cut) return;
                          cut = true;
                          c.cut(*this, role_of(id));
                        }};
    const Result<PushResult> first = push(branch, options);
    ASSERT_FALSE(first.has_value());
    EXPECT_TRUE(cut);
    // Head office connected again after a restart.
    Result<HeadOffice> office = HeadOffice::connect(db_.conninfo());
    ASSERT_OK(office);
    office_.emplace(std::move(*office));
    // Leaf 30 is a posting's event: its transaction ended with the posting's record, leaf 31.
    EXPECT_EQ(scalar("SELECT count(*) FROM halvercott.leaves WHERE branch_id = '" + id + "'"),
              "31");
    const Result<PushResult> second = push(branch, options);
    ASSERT_OK(second);
    EXPECT_EQ(second->pushed, branch.store().bus().leaf_count() - 31);
    EXPECT_EQ(scalar("SELECT count(*), count(DISTINCT leaf_index) FROM halvercott.leaves "
                     "WHERE branch_id = '" +
                     id + "'"),
              std::to_string(branch.store().bus().leaf_count()) + "|" +
                  std::to_string(branch.store().bus().leaf_count()));
    EXPECT_EQ(office_->trial_balance(id)->accounts,
              branch.store().ledger().trial_balance()->accounts);
  }
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// What a branch's own role may do, decided by the server: read and add its own rows only.
TEST_F(HeadOfficeTest, ABranchRoleIsKeptToAddingAndReadingItsOwnRows) {
  Branch mumbai(dir_.path(), "branch_mum_01", 3);
  Branch delhi(dir_.path(), "branch_del_01", 3);
  register_branch("branch_mum_01", mumbai.signer());
  register_branch("branch_del_01", delhi.signer());
  ASSERT_OK(push(mumbai));
  ASSERT_OK(push(delhi));
  const std::string role = role_of("branch_mum_01");
  struct Case {
    const char* what;
    std::string sql;
    const char* refusal;
  };
  const Case refused[] = {
      {"adding Delhi's leaf",
       "INSERT INTO halvercott.leaves SELECT 'branch_del_01', 100, 0, 'x', 'y', '{}'",
       "row-level security"},
      {"adding a checkpoint to Delhi",
       "INSERT INTO halvercott.checkpoints VALUES ('branch_del_01', 0, 'x')", "row-level security"},
      // Facts are head office's to derive from the leaves: a branch writes none, even its own.
      {"adding a change to Delhi",
       "INSERT INTO halvercott.book_changes VALUES ('branch_del_01', 1, 3, NULL, NULL, 'x', NULL)",
       "permission denied"},
      {"adding a voucher of its own",
       "INSERT INTO halvercott.vouchers VALUES ('branch_mum_01', 99, 99, 'S-99', 1, 'x', NULL, 1, "
       "0, 0, NULL)",
       "permission denied"},
      {"adding lines of its own",
       "INSERT INTO halvercott.voucher_lines VALUES ('branch_mum_01', 99, 0, 'cash_01', 100, "
       "true, NULL, NULL, 0)",
       "permission denied"},
      {"opening an account of its own",
       "INSERT INTO halvercott.accounts VALUES ('branch_mum_01', 'x', 'x', NULL, 1, 99)",
       "permission denied"},
      {"changing its own leaf", "UPDATE halvercott.leaves SET event_json = '{}'",
       "permission denied"},
      {"removing its own lines", "DELETE FROM halvercott.voucher_lines", "permission denied"},
      {"setting its own balance", "UPDATE halvercott.balances SET balance_paisa = 0",
       "permission denied"},
      {"emptying the checkpoints", "TRUNCATE halvercott.checkpoints", "permission denied"},
      {"registering itself again",
       "INSERT INTO halvercott.branches VALUES ('b', 'b', 'o', 'k', 'r')", "permission denied"},
  };
  for (const Case& c : refused) {
    std::string out;
    EXPECT_NE(db_.psql(role, c.sql, &out), 0) << c.what;
    EXPECT_NE(out.find(c.refusal), std::string::npos) << c.what << ": " << out;
  }
  // Reading: Delhi's rows are not there for Mumbai's role.
  for (const char* table :
       {"leaves", "vouchers", "voucher_lines", "balances", "checkpoints", "branches", "accounts"}) {
    std::string out;
    ASSERT_EQ(db_.psql(role,
                       std::string("SELECT count(*) FROM halvercott.") + table +
                           " WHERE branch_id = 'branch_del_01'",
                       &out),
              0)
        << out;
    EXPECT_EQ(out, "0\n") << table;
  }
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// Leaves forged with psql as the branch's own role: the server's trigger refuses each.
TEST_F(HeadOfficeTest, TheServerRefusesALeafThatDoesNotContinueTheChain) {
  Branch mumbai(dir_.path(), "branch_mum_01", 3);
  register_branch("branch_mum_01", mumbai.signer());
  ASSERT_OK(push(mumbai));
  mumbai.post(1);
  const std::vector<AuditLeaf> leaves = mumbai.store().bus().spine().leaves();
  const AuditLeaf& next = leaves.back();  // the record of the new posting follows its event
  const AuditLeaf& event = leaves[leaves.size() - 2];
  const auto insert = [](const AuditLeaf& leaf) {
    return "INSERT INTO halvercott.leaves VALUES ('branch_mum_01', " + std::to_string(leaf.index) +
           ", " + std::to_string(leaf.timestamp_ms) + ", '" + leaf.prev_hash + "', '" +
           leaf.leaf_hash + "', $json$" + leaf.event_json + "$json$)";
  };
  AuditLeaf broken_link = event;
  broken_link.prev_hash = std::string(64, 'a');
  AuditLeaf wrong_hash = event;
  wrong_hash.event_json += " ";
  struct Case {
    const char* what;
    AuditLeaf leaf;
    const char* reason;
  };
  const Case forged[] = {
      {"a broken link", broken_link, "prev_hash does not link to the previous leaf"},
      {"a wrong hash", wrong_hash, "leaf_hash does not match the leaf's bytes"},
      {"a skipped index", next, "does not follow the last leaf held"},
  };
  for (const Case& c : forged) {
    std::string out;
    EXPECT_NE(db_.psql(role_of("branch_mum_01"), insert(c.leaf), &out), 0) << c.what;
    EXPECT_NE(
        out.find("leaf " + std::to_string(c.leaf.index) + " of branch branch_mum_01: " + c.reason),
        std::string::npos)
        << c.what << ": " << out;
  }
  // A leaf linked to a table of the role's own that shadows head office's leaves in its session.
  const std::string next_index = std::to_string(event.index);
  const std::string shadow =
      "CREATE TEMP TABLE leaves (branch_id text, leaf_index bigint, timestamp_ms bigint, "
      "prev_hash text, leaf_hash text, event_json text);\n"
      "INSERT INTO pg_temp.leaves VALUES ('branch_mum_01', " +
      std::to_string(event.index - 1) +
      ", 0, '', repeat('f', 64), '');\n"
      "INSERT INTO halvercott.leaves SELECT 'branch_mum_01', " +
      next_index +
      ", 0, repeat('f', 64), encode(sha256(convert_to(repeat('f', 64), 'UTF8') || int8send(" +
      next_index + "::bigint) || int8send(0::bigint) || convert_to('{}', 'UTF8')), 'hex'), '{}';";
  std::string out;
  EXPECT_NE(db_.psql(role_of("branch_mum_01"), shadow, &out), 0) << out;
  EXPECT_NE(out.find("prev_hash does not link to the previous leaf"), std::string::npos) << out;
  // A posting's event without its record, and its record without the event, are refused; the
  // true leaves, event and record together, are taken.
  EXPECT_NE(db_.psql(role_of("branch_mum_01"), insert(event), &out), 0);
  EXPECT_NE(out.find("leaf " + std::to_string(event.index) +
                     " of branch branch_mum_01: a VoucherCreated event without its record"),
            std::string::npos)
      << out;
  const auto values = [&](const AuditLeaf& leaf) {
    const std::string row = insert(leaf);
    return row.substr(row.find(" VALUES ") + 8);
  };
  EXPECT_EQ(db_.psql(role_of("branch_mum_01"), insert(event) + ", " + values(next), &out), 0)
      << out;
}

// A checkpoint signed with another key, a history that forks from what head office holds, and a
// branch restored from an old copy: refused, the evidence kept and shown by check.
TEST_F(HeadOfficeTest, ForgedSignaturesForksAndRollbacksAreRefusedAndKept) {
  Branch mumbai(dir_.path(), "branch_mum_01", 4);
  register_branch("branch_mum_01", mumbai.signer());

  const Result<PushResult> forged = push_books(mumbai.store(), signer_of("branch_mum_01", 2),
                                               db_.conninfo(role_of("branch_mum_01")));
  ASSERT_FALSE(forged.has_value());
  EXPECT_EQ(forged.error().kind(), ErrorKind::kUntrusted) << forged.error();
  EXPECT_EQ(scalar("SELECT count(*) FROM halvercott.leaves"), "0");

  ASSERT_OK(push(mumbai));
  // Another device with the same origin and key, whose books went another way.
  Branch other(dir_.path(), "branch_mum_01", 6, "other.books");
  const Result<PushResult> fork = push(other);
  ASSERT_FALSE(fork.has_value());
  EXPECT_EQ(fork.error().kind(), ErrorKind::kAnchorMismatch) << fork.error();
  // A copy with fewer leaves than head office holds.
  Branch old(dir_.path(), "branch_mum_01", 1, "old.books");
  const Result<PushResult> rollback = push(old);
  ASSERT_FALSE(rollback.has_value());
  EXPECT_EQ(rollback.error().kind(), ErrorKind::kAnchorMismatch) << rollback.error();
  EXPECT_NE(std::string(rollback.error().message()).find("more than the"), std::string::npos);

  const Result<std::vector<BranchCheck>> checked = office_->check("branch_mum_01");
  ASSERT_OK(checked);
  ASSERT_EQ(checked->size(), 1u);
  EXPECT_EQ((*checked)[0].faults, std::vector<std::string>{});  // what was held stands
  ASSERT_EQ((*checked)[0].forks.size(), 2u);
  for (const ForkEvidence& evidence : (*checked)[0].forks) {
    EXPECT_FALSE(evidence.held_note.empty());
    EXPECT_NE(evidence.offered_note, evidence.held_note);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM halvercott.leaves"),
            std::to_string(mumbai.store().bus().leaf_count()));
  // The tool's check fails on a refused push though the books held stand.
  const auto [status, printed] = test_support::run_command(
      std::string(HALVERCOTT_BOOKS) + " --postgres '" + db_.conninfo() + "' check");
  EXPECT_EQ(status, 1) << printed;
  EXPECT_NE(printed.find("branch_mum_01: a push was refused: "), std::string::npos) << printed;
}

// What the server cannot check, check finds: rows changed by head office's own owner, and a
// checkpoint nobody could have pushed.
TEST_F(HeadOfficeTest, CheckFindsWhatWasChangedBehindThePush) {
  Branch mumbai(dir_.path(), "branch_mum_01", 5);
  register_branch("branch_mum_01", mumbai.signer());
  ASSERT_OK(push(mumbai));
  const std::string other_key_note =
      *sign_checkpoint(Checkpoint{origin_of("branch_mum_01"), {3, merkle_empty_root()}, {}},
                       signer_of("branch_mum_01", 7));
  const std::string wrong_root_note = *sign_checkpoint(
      Checkpoint{origin_of("branch_mum_01"), {3, merkle_empty_root()}, {}}, mumbai.signer());
  struct Case {
    const char* what;
    std::string change;
    std::string undo;
    const char* fault;
  };
  const std::string first_lines =
      "FROM halvercott.voucher_lines WHERE leaf_index = (SELECT min(leaf_index) FROM "
      "halvercott.voucher_lines)";
  const Case changed[] = {
      {"a line's amount changed",
       "UPDATE halvercott.voucher_lines SET amount_paisa = amount_paisa + 1 WHERE ctid IN "
       "(SELECT ctid " +
           first_lines + ")",
       "UPDATE halvercott.voucher_lines SET amount_paisa = amount_paisa - 1 WHERE ctid IN "
       "(SELECT ctid " +
           first_lines + ")",
       "vouchers: leaf "},
      {"a balance mended",
       "UPDATE halvercott.balances SET balance_paisa = balance_paisa + 1 WHERE account_id = "
       "'cash_01'",
       "UPDATE halvercott.balances SET balance_paisa = balance_paisa - 1 WHERE account_id = "
       "'cash_01'",
       "accounts: cash_01: balance_paisa is"},
      {"an account renamed",
       "UPDATE halvercott.accounts SET name = 'Till' WHERE account_id = 'cash_01'",
       "UPDATE halvercott.accounts SET name = 'Cash' WHERE account_id = 'cash_01'",
       "accounts: cash_01: "},
      {"a leaf rewritten",
       "UPDATE halvercott.leaves SET event_json = event_json || ' ' WHERE leaf_index = 2",
       "UPDATE halvercott.leaves SET event_json = rtrim(event_json, ' ') WHERE leaf_index = 2",
       "leaves: leaf 2: "},
      {"a checkpoint under another key",
       "INSERT INTO halvercott.checkpoints VALUES ('branch_mum_01', 3, $n$" + other_key_note +
           "$n$)",
       "DELETE FROM halvercott.checkpoints WHERE tree_size = 3", "checkpoints: 3 leaves: "},
      {"a checkpoint of another tree",
       "INSERT INTO halvercott.checkpoints VALUES ('branch_mum_01', 3, $n$" + wrong_root_note +
           "$n$)",
       "DELETE FROM halvercott.checkpoints WHERE tree_size = 3",
       "checkpoints: 3 leaves: its root is not the root of the leaves held"},
  };
  ASSERT_EQ(faults(), std::vector<std::string>{});
  for (const Case& c : changed) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(db_.psql("postgres", c.change), 0);
    const std::vector<std::string> found = faults();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find(c.fault), std::string::npos) << found[0];
    ASSERT_EQ(db_.psql("postgres", c.undo), 0);
    ASSERT_EQ(faults(), std::vector<std::string>{});
  }
}

#ifdef HALVERCOTT_BOOKS
// The tool, as a shop's administrator runs it: two branches made, registered, posting a day and
// pushing; head office's trial balance and check.
TEST_F(HeadOfficeTest, TheToolSetsUpBranchesPushesAndReadsHeadOffice) {
  const auto run = [](const std::string& command, std::string* output = nullptr) {
    auto [status, printed] = test_support::run_command(command);
    if (output != nullptr) *output = std::move(printed);
    return status;
  };
  const std::string books = HALVERCOTT_BOOKS;
  const std::string dir = dir_.path().string() + "/";
  const std::string office = "'" + db_.conninfo() + "'";
  // The schema exists already (the fixture made it): setup says so.
  std::string out;
  EXPECT_EQ(run(books + " --postgres " + office + " setup", &out), 2) << out;
  EXPECT_NE(out.find("exists already"), std::string::npos) << out;
  {
    std::ofstream day(dir + "day.csv");
    day << "voucher_id,date,type,narration,account,debit,credit,retry_key\n"
           "S-1,2026-06-01,sales,counter sale,cash_01,1180.00,,\n"
           "S-1,2026-06-01,sales,counter sale,sales_01,,1180.00,\n";
  }
  for (const std::string branch : {"branch_mum_01", "branch_del_01"}) {
    const std::string file = "'" + dir + branch + ".books'";
    const std::string key = "'" + dir + branch + ".key'";
    ASSERT_EQ(run(books + " " + file + " create"), 0);
    ASSERT_EQ(run(books + " " + file + " accounts add cash_01 Cash cash"), 0);
    ASSERT_EQ(run(books + " " + file + " accounts add sales_01 Sales sales"), 0);
    ASSERT_EQ(run(books + " keygen " + origin_of(branch) + " " + key, &out), 0);
    const std::string verifier = out.substr(0, out.find('\n'));
    ASSERT_EQ(
        run(books + " " + file + " checkpoint --key " + key + " --origin " + origin_of(branch)), 0);
    ASSERT_EQ(run(books + " --postgres " + office + " register-branch " + branch + " 'Showroom' " +
                      origin_of(branch) + " '" + verifier + "' --role " + role_of(branch),
                  &out),
              0)
        << out;
    ASSERT_EQ(run(books + " " + file + " post --csv < '" + dir + "day.csv'"), 0);
    const std::string push =
        books + " " + file + " push '" + db_.conninfo(role_of(branch)) + "' --key " + key;
    ASSERT_EQ(run(push, &out), 0) << out;
    EXPECT_NE(out.find("head office holds 4 leaves of " + origin_of(branch) + " (4 pushed now)"),
              std::string::npos)
        << out;
    ASSERT_EQ(run(push, &out), 0) << out;
    EXPECT_NE(out.find("(0 pushed now)"), std::string::npos) << out;
  }
  ASSERT_EQ(run(books + " --postgres " + office + " trial-balance --csv", &out), 0) << out;
  EXPECT_EQ(out,
            "account,name,group,group_name,debit_paisa,credit_paisa\n"
            "cash_01,Cash,cash,Cash in hand,236000,0\n"
            "sales_01,Sales,sales,Sales,0,236000\n"
            "total,,,,236000,236000\n");
  // A voucher across branches names its accounts as the branches name them.
  ASSERT_EQ(run(books + " --postgres " + office + " vouchers S-1 --csv", &out), 0) << out;
  EXPECT_NE(out.find("branch_del_01,3,"), std::string::npos) << out;
  EXPECT_NE(out.find(",S-1,F8,Sales,counter sale,,cash_01,Cash,118000,0\n"), std::string::npos)
      << out;
  ASSERT_EQ(run(books + " --postgres " + office + " check", &out), 0) << out;
  EXPECT_EQ(out,
            "branch_del_01: 4 leaves, 1 checkpoints: the books hold\n"
            "branch_mum_01: 4 leaves, 1 checkpoints: the books hold\n");
  // Pushed with another branch's key: refused, status 1.
  EXPECT_EQ(
      run(books + " '" + dir + "branch_mum_01.books' push '" +
              db_.conninfo(role_of("branch_mum_01")) + "' --key '" + dir + "branch_del_01.key'",
          &out),
      1)
      << out;
  EXPECT_NE(out.find("does not verify with the key head office holds"), std::string::npos) << out;
}
#endif

}  // namespace
}  // namespace halvercott
