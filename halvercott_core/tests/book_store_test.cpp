// Books kept in an SQLite file: restored exactly, refused when they do not hold, and unharmed
// by operations the disk refuses.
#include "halvercott/store/book_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chain_support.hpp"
#include "halvercott/ledger/journal.hpp"
#include "test_clock.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;

// A fresh directory for each test's files, removed after it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("halvercott_store_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "shop.books").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static StoreOptions at(std::int64_t start_ms) {
    StoreOptions options;
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < 1000; ++i) times.push_back(start_ms + 10 * i);
    options.clock = test_support::scripted_clock(times);
    return options;
  }

  BookStore open_ok(StoreOptions options = at(1765792800000)) {
    Result<BookStore> store = BookStore::open(path_, std::move(options));
    EXPECT_TRUE(store.has_value()) << store.error();
    if (!store) std::abort();
    return std::move(*store);
  }

  // Runs SQL on the closed store, as someone with the sqlite3 shell would.
  void tamper(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }

  // A small day's books: three accounts, a sale with every field set, a keyed receipt, a batch.
  static void keep_a_day(Ledger& ledger) {
    ASSERT_TRUE(ledger.add_account("cash", "Cash", AccountGroup::Cash).has_value());
    ASSERT_TRUE(ledger.add_account("sales", "Sales", AccountGroup::Sales).has_value());
    ASSERT_TRUE(ledger.add_account("apex", "Apex Traders", AccountGroup::Debtor, "27AABCA1234F1Z5")
                    .has_value());
    Voucher sale;
    sale.voucher_id = "INV-1";
    sale.voucher_type = VoucherType::Sales;
    sale.narration = "Apex invoice";
    sale.hsn_sac = "9983";
    sale.voucher_number = 1042;
    sale.timestamp_ms = 1765792700000;
    sale.gst_rate_bps = 1800;
    sale.entries = {{"apex", "goods", 11800, true}, cr("sales", 11800)};
    ASSERT_TRUE(ledger.post_voucher(sale).has_value());
    Voucher receipt;
    receipt.voucher_id = "RCT-1";
    receipt.voucher_type = VoucherType::Receipt;
    receipt.entries = {dr("cash", 5000), cr("apex", 5000)};
    ASSERT_TRUE(ledger.post_voucher(receipt, "till-1/42").has_value());
    Voucher first;
    first.voucher_id = "B-1";
    first.entries = {dr("cash", 100), cr("sales", 100)};
    Voucher refused = first;
    refused.entries.pop_back();
    ASSERT_TRUE(ledger.post_vouchers({first, refused, first}).has_value());
  }

  std::filesystem::path dir_;
  std::string path_;
};

// What the books say, everything a reader can ask, to compare two opened copies.
struct Snapshot {
  std::vector<LedgerAccount> accounts;
  std::vector<std::vector<FiledVoucher>> vouchers;
  std::vector<AuditLeaf> leaves;

  explicit Snapshot(BookStore& store) {
    accounts = store.ledger().trial_balance()->accounts;
    for (const char* id : {"INV-1", "RCT-1", "B-1"}) {
      vouchers.push_back(store.ledger().vouchers_with_id(id));
    }
    leaves = store.bus().spine().leaves();
  }
};

bool same(const std::vector<std::vector<FiledVoucher>>& a,
          const std::vector<std::vector<FiledVoucher>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      const Voucher& x = a[i][j].voucher;
      const Voucher& y = b[i][j].voucher;
      if (!(a[i][j].leaf == b[i][j].leaf) || x.voucher_id != y.voucher_id ||
          x.narration != y.narration || x.hsn_sac != y.hsn_sac ||
          x.voucher_number != y.voucher_number || x.timestamp_ms != y.timestamp_ms ||
          x.gst_rate_bps != y.gst_rate_bps || x.voucher_type != y.voucher_type ||
          x.entries.size() != y.entries.size()) {
        return false;
      }
      for (std::size_t k = 0; k < x.entries.size(); ++k) {
        const VoucherEntry& e = x.entries[k];
        const VoucherEntry& f = y.entries[k];
        if (e.ledger_id != f.ledger_id || e.line_narration != f.line_narration ||
            e.amount_paisa != f.amount_paisa || e.is_debit != f.is_debit) {
          return false;
        }
      }
    }
  }
  return true;
}

TEST_F(StoreTest, ReopenedBooksAreTheBooksThatWereKept) {
  std::optional<Snapshot> kept;
  SpineAnchor anchor;
  {
    BookStore store = open_ok();
    EXPECT_EQ(store.ledger().voucher_count(), 0u);
    EXPECT_EQ(store.bus().head_hash(), "EMPTY");
    keep_a_day(store.ledger());
    ASSERT_TRUE(store.bus().publish(FinancialsUpdated{1, 2, 3}).has_value());
    kept.emplace(store);
    anchor = store.bus().spine().anchor();
  }
  ASSERT_EQ(kept->leaves.size(), 5u);
  StoreOptions options = at(1765796400000);
  options.anchor = anchor;
  std::optional<BookStore> store(open_ok(std::move(options)));
  const Snapshot reopened(*store);
  EXPECT_EQ(reopened.accounts, kept->accounts);
  EXPECT_TRUE(same(reopened.vouchers, kept->vouchers));
  EXPECT_EQ(reopened.leaves, kept->leaves);
  EXPECT_EQ(store->ledger().statement("apex")->lines.back().balance_paisa, 6800);
  // The keyed posting's retry is answered from the file: nothing moves.
  Voucher again;
  again.voucher_id = "RCT-1";
  again.entries = {dr("cash", 5000), cr("apex", 5000)};
  EXPECT_EQ(store->ledger().post_voucher(again, "till-1/42"), Result<std::string>("RCT-1"));
  EXPECT_EQ(store->ledger().account("cash")->balance_paisa, 5200);
  // The chain goes on from the kept head, and what is added is kept too.
  again.voucher_id = "RCT-2";
  ASSERT_TRUE(store->ledger().post_voucher(again).has_value());
  const std::vector<AuditLeaf> leaves = store->bus().spine().leaves();
  EXPECT_EQ(leaves.back().prev_hash, anchor.head_hash);
  EXPECT_TRUE(verify(leaves).has_value());
  const SpineAnchor later = store->bus().spine().anchor();
  store.reset();  // closed before it is opened again
  store.emplace(open_ok());
  EXPECT_EQ(store->bus().spine().anchor().leaf_count, later.leaf_count);
  EXPECT_EQ(store->bus().head_hash(), later.head_hash);
}

TEST_F(StoreTest, RefusesFilesThatAreNotStoresAndWritesNothing) {
  const auto bytes_of = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string text = (dir_ / "notes.txt").string();
  std::ofstream(text) << "not a store\n";
  const std::string empty = (dir_ / "empty.books").string();
  std::ofstream{empty};
  const std::string other = (dir_ / "other.db").string();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string newer = (dir_ / "newer.books").string();
  {
    Result<BookStore> store = BookStore::open(newer);
    ASSERT_TRUE(store.has_value()) << store.error();
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  struct Case {
    const char* name;
    std::string path;
    ErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"a text file", text, ErrorKind::kMalformed,
       text + " is not a store: file is not a database"},
      {"an empty file", empty, ErrorKind::kMalformed, empty + " is an empty file, not a store"},
      {"an SQLite file of another kind", other, ErrorKind::kMalformed,
       other + " is not a store: an SQLite file of another kind"},
      {"a newer schema", newer, ErrorKind::kUnsupportedVersion,
       newer + " has schema version 7, newer than this library's 1"},
      {"a directory", dir_.string(), ErrorKind::kIoError,
       dir_.string() + " is a directory, not a store"},
      {"a path that cannot be created", (dir_ / "no" / "such" / "x.books").string(),
       ErrorKind::kIoError,
       "cannot open " + (dir_ / "no" / "such" / "x.books").string() +
           ": unable to open database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool existed = std::filesystem::exists(c.path);
    const std::string before =
        existed && !std::filesystem::is_directory(c.path) ? bytes_of(c.path) : "";
    const Result<BookStore> store = BookStore::open(c.path);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind(), c.kind);
    EXPECT_EQ(store.error().message(), c.message);
    EXPECT_EQ(std::filesystem::exists(c.path), existed);
    if (existed && !std::filesystem::is_directory(c.path)) {
      EXPECT_EQ(bytes_of(c.path), before);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

TEST_F(StoreTest, OneProcessAtATimeKeepsAStoreOpen) {
  BookStore store = open_ok();
  const Result<BookStore> second = BookStore::open(path_);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind(), ErrorKind::kUnavailable);
}

// Each tampering with a closed store is refused at opening, naming what is wrong.
TEST_F(StoreTest, RefusesTamperedBooksNamingTheFault) {
  SpineAnchor anchor;
  {
    BookStore store = open_ok();
    keep_a_day(store.ledger());
    anchor = store.bus().spine().anchor();
  }
  const std::filesystem::path pristine = dir_ / "pristine.books";
  std::filesystem::copy_file(path_, pristine);
  // A rewritten suffix: leaf 4 replaced by a forged one whose hash is recomputed.
  const AuditLeaf forged = [&] {
    BookStore store = open_ok();
    return test_support::forged_leaf(store.bus().spine().leaves()[2].leaf_hash, 4);
  }();
  struct Case {
    const char* name;
    std::string sql;
    bool with_anchor;
    ErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"a changed balance",
       "UPDATE accounts SET balance_paisa = balance_paisa + 1 WHERE id = 'cash'", false,
       ErrorKind::kInconsistent,
       "accounts: cash: balance_paisa is 5201, its voucher lines sum to 5200"},
      {"a changed line amount",
       "UPDATE voucher_lines SET amount_paisa = 5001 WHERE leaf_index = 2 AND line = 0", false,
       ErrorKind::kInconsistent,
       "vouchers: leaf 2 (RCT-1): Unbalanced Voucher: Sum(Debits) does not match Sum(Credits)"},
      {"both sides of a line changed",
       "UPDATE voucher_lines SET amount_paisa = 6000 WHERE leaf_index = 2", false,
       ErrorKind::kInconsistent,
       "vouchers: leaf 2 (RCT-1): its leaf is not the VoucherCreated event of this voucher"},
      {"a deleted voucher row", "DELETE FROM vouchers WHERE leaf_index = 3", false,
       ErrorKind::kInconsistent, "voucher_lines: lines at leaf 3 belong to no voucher"},
      {"a deleted voucher with its lines",
       "DELETE FROM vouchers WHERE leaf_index = 4; DELETE FROM voucher_lines WHERE leaf_index = 4",
       false, ErrorKind::kInconsistent,
       "accounts: cash: balance_paisa is 5200, its voucher lines sum to 5100"},
      {"a changed leaf", "UPDATE leaves SET timestamp_ms = timestamp_ms + 1 WHERE leaf_index = 2",
       false, ErrorKind::kChainBroken, "leaves: leaf 2: leaf_hash does not match the leaf's bytes"},
      {"a rewritten suffix, against the saved anchor",
       "UPDATE leaves SET timestamp_ms = " + std::to_string(forged.timestamp_ms) +
           ", leaf_hash = '" + forged.leaf_hash + "', event_json = '" + forged.event_json +
           "' WHERE leaf_index = 4",
       true, ErrorKind::kAnchorMismatch, "leaves: leaf 4: anchored leaf has a different hash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::copy_file(pristine, path_, std::filesystem::copy_options::overwrite_existing);
    tamper(c.sql);
    StoreOptions options;
    if (c.with_anchor) options.anchor = anchor;
    const Result<BookStore> store = BookStore::open(path_, std::move(options));
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), Error(c.kind, c.message));
  }
}

}  // namespace
}  // namespace halvercott
