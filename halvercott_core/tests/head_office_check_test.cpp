// What head office's check finds, and where it names it: leaves it holds judged as the rebuild
// from an export judges them, and facts changed behind the push named at their own leaf; and
// what the push and the reads must keep exact on the way (escapes, versions within one push,
// the statement's first day, one branch's statement, two pushes at once).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halvercott/books/rebuilt_books.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "head_office_support.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::Branch;
using test_support::cr;
using test_support::dr;
using test_support::HeadOfficeTest;
using test_support::noon;

// What the rebuild from an export says of `leaves`: its error, or "" when the books rebuild.
std::string rebuild_verdict(std::span<const AuditLeaf> leaves) {
  std::stringstream exported;
  EXPECT_TRUE(write_audit_export(exported, leaves).has_value());
  const Result<RebuiltBooks> rebuilt = rebuild_books(exported);
  return rebuilt ? std::string() : std::string(rebuilt.error().message());
}

TEST_F(HeadOfficeTest, CheckJudgesTheLeavesHeldAsTheRebuildFromAnExportDoes) {
  Branch mumbai(dir_.path(), "branch_mum_01", 6);
  register_branch("branch_mum_01", mumbai.signer());
  ASSERT_OK(push(mumbai));
  const std::vector<AuditLeaf> leaves = mumbai.store().bus().spine().leaves();
  const std::string last = std::to_string(leaves.back().index);
  // A push cut between a posting's event and its record, forced in by head office's owner (a
  // branch's push, and the server, refuse it).
  ASSERT_EQ(db_.psql("postgres",
                     "DELETE FROM halvercott.checkpoints;\n"
                     "DELETE FROM halvercott.leaves WHERE leaf_index = " +
                         last +
                         ";\nDELETE FROM halvercott.vouchers WHERE "
                         "leaf_index = " +
                         std::to_string(leaves.back().index - 1) +
                         ";\nDELETE FROM halvercott.voucher_lines WHERE leaf_index = " +
                         std::to_string(leaves.back().index - 1) + ";"),
            0);
  const std::string verdict =
      rebuild_verdict(std::span<const AuditLeaf>(leaves.data(), leaves.size() - 1));
  EXPECT_EQ(verdict, "leaf " + std::to_string(leaves.back().index - 1) +
                         ": a VoucherCreated event without its record");
  EXPECT_EQ(faults(), std::vector<std::string>{"branch_mum_01: leaves: " + verdict});
}

TEST_F(HeadOfficeTest, CheckNamesAFactChangedBehindThePushAtItsOwnLeaf) {
  Branch mumbai(dir_.path(), "branch_mum_01", 6);
  const std::uint64_t second = mumbai.leaf_of("S-2");
  const std::uint64_t fourth = mumbai.leaf_of("S-4");
  Voucher corrected = mumbai.store().ledger().voucher_at(second)->voucher;
  corrected.narration = "corrected";
  ASSERT_OK(mumbai.store().ledger().alter_voucher(second, corrected, "meera"));
  ASSERT_OK(mumbai.store().ledger().add_account("spare_01", "Spare", AccountGroup::Cash));
  ASSERT_OK(mumbai.store().ledger().close_books(*parse_day("2026-05-31"), "meera"));
  register_branch("branch_mum_01", mumbai.signer());
  ASSERT_OK(push(mumbai));
  ASSERT_EQ(faults(), std::vector<std::string>{});
  const std::string altered_at =
      scalar("SELECT leaf_index FROM halvercott.book_changes WHERE kind = 1");
  const std::string opened_at =
      scalar("SELECT leaf_index FROM halvercott.accounts WHERE account_id = 'spare_01'");
  const std::string closed_at =
      scalar("SELECT leaf_index FROM halvercott.book_changes WHERE kind = 3");
  struct Case {
    const char* what;
    std::string change;
    std::string fault;
  };
  const Case cases[] = {
      {"a voucher's row removed, its lines left",
       "DELETE FROM halvercott.vouchers WHERE leaf_index = " + std::to_string(fourth),
       "voucher_lines: lines at leaf " + std::to_string(fourth) + " belong to no voucher"},
      {"a voucher removed with its lines",
       "DELETE FROM halvercott.vouchers WHERE leaf_index = " + std::to_string(fourth) +
           ";\nDELETE FROM halvercott.voucher_lines WHERE leaf_index = " + std::to_string(fourth),
       "leaves: leaf " + std::to_string(fourth + 1) +
           ": a VoucherRecorded record whose row is "
           "missing"},
      {"an alteration's version moved to another voucher",
       "UPDATE halvercott.vouchers SET posting_leaf = " + std::to_string(fourth) +
           " WHERE leaf_index = " + altered_at,
       "vouchers: leaf " + altered_at + " (S-2): a version of the voucher of leaf " +
           std::to_string(fourth) + " under a change of leaf " + std::to_string(second)},
      {"a posting's own row given another voucher's leaf",
       "UPDATE halvercott.vouchers SET posting_leaf = " + std::to_string(second) +
           " WHERE leaf_index = " + std::to_string(fourth),
       "vouchers: leaf " + std::to_string(fourth) + " (S-4): a version under a leaf that changes " +
           "no voucher"},
      {"an account's row removed", "DELETE FROM halvercott.accounts WHERE account_id = 'spare_01'",
       "leaves: leaf " + opened_at + ": an AccountOpened record whose row is missing"},
      {"a closing's row removed", "DELETE FROM halvercott.book_changes WHERE kind = 3",
       "leaves: leaf " + closed_at + ": a BooksClosed record whose row is missing"},
  };
  const char* const facts[] = {"accounts", "vouchers", "voucher_lines", "book_changes"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each change is made after the owner keeps a copy of the facts, and undone from it after,
    // the triggers that move balances held off.
    std::string keep, undo;
    for (const char* table : facts) {
      keep += std::string("CREATE TABLE public.kept_") + table + " AS SELECT * FROM halvercott." +
              table + ";\n";
      undo += std::string("ALTER TABLE halvercott.") + table + " DISABLE TRIGGER USER;\n" +
              "DELETE FROM halvercott." + table + ";\nINSERT INTO halvercott." + table +
              " SELECT * FROM public.kept_" + table + ";\nALTER TABLE halvercott." + table +
              " ENABLE TRIGGER USER;\nDROP TABLE public.kept_" + table + ";\n";
    }
    ASSERT_EQ(db_.psql("postgres", keep + c.change + ";"), 0);
    EXPECT_EQ(faults(), std::vector<std::string>{"branch_mum_01: " + c.fault});
    ASSERT_EQ(db_.psql("postgres", undo), 0);
    ASSERT_EQ(faults(), std::vector<std::string>{});
  }
}

TEST_F(HeadOfficeTest, APushKeepsTextsAndVersionsAsTheStoreHasThem) {
  Branch mumbai(dir_.path(), "branch_mum_01", 3);
  Ledger& books = mumbai.store().ledger();
  // Backslashes and quotation marks travel in the push's arrays as themselves.
  const std::string awkward = R"(C:\shop\"day" \\ end\)";
  ASSERT_OK(books.add_account("odd_01", awkward, AccountGroup::Purchase));
  Voucher odd;
  odd.voucher_id = "E-1";
  odd.narration = awkward;
  odd.voucher_type = VoucherType::Payment;
  odd.timestamp_ms = noon("2026-06-02");
  odd.entries = {dr("odd_01", 5'000), cr("cash_01", 5'000)};
  ASSERT_OK(books.post_voucher(odd));
  // A line's GST detail travels in its record, and head office derives it from there.
  ASSERT_OK(books.add_account("igst_01", "Output IGST", AccountGroup::DutiesAndTaxes));
  Voucher taxed;
  taxed.voucher_id = "G-1";
  taxed.narration = "laptop to Pune";
  taxed.voucher_type = VoucherType::Sales;
  taxed.timestamp_ms = noon("2026-06-03");
  VoucherEntry sale = cr("sales_01", 50'000'00);
  sale.tax = std::make_shared<const LineTax>(
      LineTax{"8471", GstSupply::kTaxable, 1800, 1000, 0, 0, 9'000'00, "27", "27AAPFU0939F1ZV",
              GstItem{"NOS", 52'000'00, 2'000'00}, std::nullopt});
  taxed.entries = {dr("cash_01", 59'000'00), std::move(sale), cr("igst_01", 9'000'00)};
  ASSERT_OK(books.post_voucher(taxed));
  // Posted and altered within one push: the first version is taken back from the balances.
  Voucher corrected = books.voucher_at(mumbai.leaf_of("S-1"))->voucher;
  corrected.entries = {dr("cash_01", 77'700), cr("sales_01", 77'700)};
  ASSERT_OK(books.alter_voucher(mumbai.leaf_of("S-1"), corrected, "meera"));
  // A setting of the store's travels in the chain; head office keeps no fact of it.
  ASSERT_OK(mumbai.store().change_setting("gst.gstin", "27AAPFU0939F1ZV", "meera"));
  register_branch("branch_mum_01", mumbai.signer());
  ASSERT_OK(push(mumbai));

  EXPECT_EQ(office_->trial_balance("branch_mum_01")->accounts, books.trial_balance()->accounts);
  const Result<std::vector<BranchVoucher>> found = office_->vouchers("E-1");
  ASSERT_OK(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].filed.voucher.narration, awkward);
  EXPECT_EQ(scalar("SELECT tax_json::jsonb ->> 'party_gstin' FROM halvercott.voucher_lines l "
                   "JOIN halvercott.vouchers v USING (branch_id, leaf_index) WHERE v.voucher_id "
                   "= 'G-1' AND l.line = 1"),
            "27AAPFU0939F1ZV");
  // And the item as entered with it, which the check (no fault, below) reads back too.
  EXPECT_EQ(scalar("SELECT tax_json::jsonb #>> '{item,discount_paisa}' FROM "
                   "halvercott.voucher_lines l JOIN halvercott.vouchers v USING (branch_id, "
                   "leaf_index) WHERE v.voucher_id = 'G-1' AND l.line = 1"),
            "200000");
  EXPECT_EQ(scalar("SELECT name = $$" + awkward +
                   "$$ FROM halvercott.accounts WHERE account_id "
                   "= 'odd_01'"),
            "t");
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(HeadOfficeTest, AStatementOpensBeforeItsFirstDayAndKeepsToItsBranch) {
  Branch mumbai(dir_.path(), "branch_mum_01", 2);
  Branch delhi(dir_.path(), "branch_del_01", 3);
  // A sale entered for 2026-06-05 without a time: dated at the day's first millisecond.
  Voucher early;
  early.voucher_id = "S-early";
  early.narration = "first thing";
  early.voucher_type = VoucherType::Sales;
  early.timestamp_ms = first_ms(*parse_day("2026-06-05"));
  early.entries = {dr("cash_01", 4'200), cr("sales_01", 4'200)};
  ASSERT_OK(mumbai.store().ledger().post_voucher(early));
  for (Branch* branch : {&mumbai, &delhi}) {
    register_branch(branch->id(), branch->signer());
    ASSERT_OK(push(*branch));
  }
  const Result<std::vector<BranchStatementLine>> lines = office_->statement(
      "sales_01", first_ms(*parse_day("2026-06-05")), std::nullopt, "branch_mum_01");
  ASSERT_OK(lines);
  ASSERT_EQ(lines->size(), 1u);  // listed once, and not in the opening balance
  EXPECT_EQ((*lines)[0].line.voucher_id, "S-early");
  // The opening balance is the two sales of 2026-06-01 (100.00 and 101.00), S-early's not in it.
  EXPECT_EQ((*lines)[0].line.balance_paisa, -20'100 - 4'200);

  const Result<std::vector<BranchStatementLine>> mumbai_only =
      office_->statement("sales_01", std::nullopt, std::nullopt, "branch_mum_01");
  ASSERT_OK(mumbai_only);
  EXPECT_EQ(mumbai_only->size(), 3u);
  for (const BranchStatementLine& line : *mumbai_only) EXPECT_EQ(line.branch_id, "branch_mum_01");
  EXPECT_EQ(mumbai_only->back().line.balance_paisa,
            mumbai.store().ledger().trial_balance()->accounts[2].balance_paisa);
  EXPECT_EQ(office_->statement("sales_01")->size(), 6u);
}

TEST_F(HeadOfficeTest, TheLoserOfTwoPushesAtOnceSaysSoInItsOwnWords) {
  Branch mumbai(dir_.path(), "branch_mum_01", 20);
  register_branch("branch_mum_01", mumbai.signer());
  // Head office's owner holds the leaves against writers until both pushes wait on it.
  std::unique_ptr<PGconn, void (*)(PGconn*)> owner(PQconnectdb(db_.conninfo().c_str()), PQfinish);
  ASSERT_EQ(PQstatus(owner.get()), CONNECTION_OK);
  const auto exec = [&](const char* sql) { PQclear(PQexec(owner.get(), sql)); };
  exec("BEGIN");
  exec("LOCK TABLE halvercott.leaves IN SHARE ROW EXCLUSIVE MODE");
  std::vector<Result<PushResult>> results(2, Result<PushResult>(PushResult{}));
  std::vector<std::thread> pushes;
  for (std::size_t i = 0; i < 2; ++i) {
    pushes.emplace_back([&, i] {
      results[i] =
          push_books(mumbai.store(), mumbai.signer(), db_.conninfo(role_of("branch_mum_01")));
    });
  }
  for (int waited = 0; waited < 600; ++waited) {
    if (scalar("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
               "usename = '" +
               role_of("branch_mum_01") + "'") == "2") {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  exec("COMMIT");
  for (std::thread& t : pushes) t.join();
  const int won = (results[0] ? 1 : 0) + (results[1] ? 1 : 0);
  ASSERT_EQ(won, 1);
  const Error& lost = results[0] ? results[1].error() : results[0].error();
  EXPECT_EQ(lost.kind(), ErrorKind::kInconsistent);
  EXPECT_EQ(lost.message(),
            "another push of branch_mum_01 landed leaves at the same time (head "
            "office now holds " +
                std::to_string(mumbai.store().bus().leaf_count()) +
                "); push again to send the rest");
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace halvercott
