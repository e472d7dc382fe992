// What a store promises and a copy, a forgery or a report must not get past: the last
// acknowledged commit, the amounts it can hold, its schema's version, and a reading command
// that leaves the file as it found it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "command_support.hpp"
#include "halvercott/store/book_store.hpp"
#include "platform/sha256.hpp"
#include "result_support.hpp"
#include "sqlite_support.hpp"
#include "test_directory.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;

std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreGuaranteesTest : public ::testing::Test {
 protected:
  // A closed store of two accounts and `sales` postings.
  void make(int sales) {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_OK(store);
    ASSERT_OK(store->ledger().add_account("cash", "Cash", AccountGroup::Cash));
    ASSERT_OK(store->ledger().add_account("sales", "Sales", AccountGroup::Sales));
    for (int i = 0; i < sales; ++i) post(*store, i);
  }

  static void post(BookStore& store, int i) {
    Voucher sale;
    sale.voucher_id = "S-" + std::to_string(i);
    sale.timestamp_ms = 1765792700000 + i;
    sale.entries = {dr("cash", 100 + static_cast<Paisa>(i)),
                    cr("sales", 100 + static_cast<Paisa>(i))};
    ASSERT_OK(store.ledger().post_voucher(sale));
  }

  void sql(const std::string& statements) const { test_support::run_sql(path_, statements); }

  test_support::TestDirectory directory_{"halvercott_guarantees"};
  const std::string path_ = (directory_.path() / "shop.books").string();
};

TEST_F(StoreGuaranteesTest, AStoreShortOfItsLastAcknowledgedCommitIsRefused) {
  make(3);
  const std::string before = bytes_of(path_);  // closed: the log is in the file
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_OK(store);
    post(*store, 3);  // acknowledged: two leaves more
  }
  struct Case {
    const char* what;
    std::string sql;  // run on the file, after the copy is put back when `copy`
    bool copy;
  };
  const Case cases[] = {
      {"an old copy put back beside the current head", "", true},
      {"the last posting's record removed", "DELETE FROM leaves WHERE leaf_index = 10", false},
  };
  const std::string after = bytes_of(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << (c.copy ? before : after);
    if (!c.sql.empty()) sql(c.sql);
    for (const bool read_only : {true, false}) {
      StoreOptions options;
      options.read_only = read_only;
      const Result<BookStore> store = BookStore::open(path_, options);
      ASSERT_FALSE(store.has_value());
      EXPECT_EQ(store.error().kind(), ErrorKind::kAnchorMismatch) << store.error();
      EXPECT_NE(std::string(store.error().message()).find("acknowledged commits were lost"),
                std::string::npos)
          << store.error();
    }
  }
}

TEST_F(StoreGuaranteesTest, AnAmountPastWhatTheFileHoldsIsRefusedAndNothingKept) {
  make(1);
  Result<BookStore> store = BookStore::open(path_);
  ASSERT_OK(store);
  const Paisa past = static_cast<Paisa>(std::numeric_limits<std::int64_t>::max()) + 1;
  Voucher huge;
  huge.voucher_id = "S-huge";
  // On one account, so that no balance moves past its range: the line alone does not fit.
  huge.entries = {dr("cash", past), cr("cash", past)};
  const Result<std::string> posted = store->ledger().post_voucher(huge);
  ASSERT_FALSE(posted.has_value());
  EXPECT_EQ(posted.error().kind(), ErrorKind::kAmountOverflow) << posted.error();
  EXPECT_EQ(store->ledger().voucher_count(), 1u);
  store = std::unexpected(Error(ErrorKind::kNotFound, "closed"));
  Result<BookStore> again = BookStore::open(path_);
  ASSERT_OK(again);
  EXPECT_EQ(again->ledger().voucher_count(), 1u);
  EXPECT_TRUE(again->ledger().vouchers_with_id("S-huge").empty());
}

TEST_F(StoreGuaranteesTest, ASchemaNumberSetBackIsNamedAsSuch) {
  make(2);
  const std::string pristine = bytes_of(path_);
  for (const int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << pristine;
    sql("PRAGMA user_version = " + std::to_string(version));
    for (const bool read_only : {true, false}) {
      StoreOptions options;
      options.read_only = read_only;
      const Result<BookStore> store = BookStore::open(path_, options);
      ASSERT_FALSE(store.has_value()) << read_only;
      EXPECT_EQ(store.error(),
                Error(ErrorKind::kInconsistent,
                      "leaves: leaf 1: an AccountOpened record in a store whose schema version "
                      "says it keeps none"))
          << read_only;
    }
    EXPECT_EQ(bytes_of(path_).size(), pristine.size());
  }
}

// A store of version 5 kept each retry key once; upgraded, its keys stand as they did, and a
// cancelled posting's key then posts anew and is kept beside the old one.
TEST_F(StoreGuaranteesTest, RetryKeysOfAVersion5StoreStandAndACancelledOnesKeyPostsAnew) {
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_OK(store);
    ASSERT_OK(store->ledger().add_account("cash", "Cash", AccountGroup::Cash));
    ASSERT_OK(store->ledger().add_account("sales", "Sales", AccountGroup::Sales));
    for (const char* key : {"till/1", "till/2"}) {
      Voucher sale;
      sale.voucher_id = key;
      sale.entries = {dr("cash", 100), cr("sales", 100)};
      ASSERT_OK(store->ledger().post_voucher(sale, key));
    }
  }
  sql("CREATE TABLE old_keys (retry_key TEXT PRIMARY KEY, leaf_index INTEGER NOT NULL) "
      "WITHOUT ROWID; INSERT INTO old_keys SELECT retry_key, leaf_index FROM retry_keys; "
      "DROP TABLE retry_keys; ALTER TABLE old_keys RENAME TO retry_keys; "
      "ALTER TABLE voucher_lines DROP COLUMN tax_unit; "
      "ALTER TABLE voucher_lines DROP COLUMN tax_unit_price_paisa; "
      "ALTER TABLE voucher_lines DROP COLUMN tax_discount_paisa; "
      "ALTER TABLE voucher_lines DROP COLUMN tax_amends; "
      "ALTER TABLE voucher_lines DROP COLUMN tax_amends_date_ms; PRAGMA user_version = 5");
  Voucher again;
  again.voucher_id = "till/1 again";
  again.entries = {dr("cash", 7), cr("sales", 7)};
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_OK(store);
    Ledger& ledger = store->ledger();
    EXPECT_EQ(ledger.post_voucher(again, "till/1"), Result<std::string>("till/1"));
    EXPECT_EQ(ledger.account("cash")->balance_paisa, 200);
    ASSERT_OK(ledger.cancel_voucher(ledger.vouchers_with_id("till/1").front().leaf.index, "ravi"));
    EXPECT_EQ(ledger.post_voucher(again, "till/1"), Result<std::string>("till/1 again"));
    EXPECT_EQ(ledger.retry_key_stands("till/1"), std::optional<std::string>("till/1 again"));
  }
  // Reopened, the key names its last posting; the other key stands as it did.
  Result<BookStore> store = BookStore::open(path_);
  ASSERT_OK(store);
  // The upgraded lines keep an item and a note's invoice.
  Voucher note;
  note.voucher_id = "CN-1";
  note.voucher_type = VoucherType::CreditNote;
  note.entries = {dr("sales", 7), cr("cash", 7)};
  note.entries[0].tax = std::make_shared<const LineTax>(
      LineTax{"8413", GstSupply::kTaxable, 0, 1000, 0, 0, 0, "27", std::nullopt,
              GstItem{"NOS", 7, 0}, GstReference{"till/1", 1765792700000}});
  ASSERT_OK(store->ledger().post_voucher(note));
  store = std::unexpected(Error(ErrorKind::kNotFound, "closed"));
  store = BookStore::open(path_);
  ASSERT_OK(store);
  EXPECT_EQ(store->ledger().retry_key_stands("till/1"), std::optional<std::string>("till/1 again"));
  EXPECT_EQ(store->ledger().post_voucher(again, "till/2"), Result<std::string>("till/2"));
  EXPECT_EQ(store->ledger().account("cash")->balance_paisa, 100);
  EXPECT_EQ(*store->ledger().vouchers_with_id("CN-1").front().voucher.entries[0].tax,
            *note.entries[0].tax);
}

TEST_F(StoreGuaranteesTest, AVoucherIsComparedWithTheEventThatAnnouncedIt) {
  // A forged copy without its head: the last posting's amounts changed in its lines, the
  // balances and its record, and the record's leaf hashed again. Only the VoucherCreated event
  // before it, whose total the forger left, still says what was posted.
  make(3);  // leaves 1-2 the accounts; S-2 posted at leaf 7, its record leaf 8
  std::filesystem::remove(BookStore::anchor_path(path_));
  std::string record, prev;
  std::int64_t time = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT event_json, prev_hash, timestamp_ms FROM leaves WHERE "
                                 "leaf_index = 8",
                                 -1, &read, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    record = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    prev = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
    time = sqlite3_column_int64(read, 2);
    sqlite3_finalize(read);
    sqlite3_close(db);
  }
  for (std::size_t at; (at = record.find("\"amount_paisa\":102,")) != std::string::npos;) {
    record.replace(at, 19, "\"amount_paisa\":902,");
  }
  std::string bytes = prev;
  for (const std::int64_t value : {std::int64_t{8}, time}) {
    for (int shift = 56; shift >= 0; shift -= 8) {
      bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xff);
    }
  }
  bytes += record;
  std::string hash;
  for (const std::uint8_t byte : platform::Sha256::of(bytes)) {
    hash += "0123456789abcdef"[byte >> 4];
    hash += "0123456789abcdef"[byte & 15];
  }
  sql("UPDATE voucher_lines SET amount_paisa = 902 WHERE leaf_index = 7;"
      "UPDATE accounts SET balance_paisa = balance_paisa + 800 WHERE id = 'cash';"
      "UPDATE accounts SET balance_paisa = balance_paisa - 800 WHERE id = 'sales';"
      "UPDATE leaves SET event_json = '" +
      record + "', leaf_hash = '" + hash + "' WHERE leaf_index = 8");
  const Result<BookStore> store = BookStore::open(path_);
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), Error(ErrorKind::kInconsistent,
                                 "vouchers: leaf 7 (S-2): its leaf is not the VoucherCreated event "
                                 "of this voucher"));
}

// The chain is checked beside the tables as a store opens; what opening reports is still the
// first fault in the order the checks are written: the chain before any table, and a fault of
// an earlier leaf before a broken link after it.
TEST_F(StoreGuaranteesTest, AFaultIsReportedInTheOrderTheChecksAreWritten) {
  make(3);  // leaves 1-2 the accounts; S-0 at leaves 3-4, S-1 at 5-6, S-2 at 7-8
  const std::string pristine = bytes_of(path_);
  const std::string broken_at_3 =
      "UPDATE leaves SET timestamp_ms = timestamp_ms + 1 "
      "WHERE leaf_index = 3";
  const std::string broken_at_7 =
      "UPDATE leaves SET timestamp_ms = timestamp_ms + 1 "
      "WHERE leaf_index = 7";
  const std::string row_at_5 = "UPDATE vouchers SET narration = 'forged' WHERE leaf_index = 5";
  struct Case {
    const char* what;
    std::string sql;
    std::optional<SpineAnchor> anchor;  // given to opening
    ErrorKind kind;
    std::string starts;
  };
  const Case cases[] = {
      {"a link broken, and a row changed after it", broken_at_3 + "; " + row_at_5, std::nullopt,
       ErrorKind::kChainBroken, "leaves: leaf 3: "},
      {"a row changed, and a link broken after it", row_at_5 + "; " + broken_at_7, std::nullopt,
       ErrorKind::kChainBroken, "leaves: leaf 7: "},
      {"a row changed alone", row_at_5, std::nullopt, ErrorKind::kInconsistent,
       "vouchers: leaf 5 (S-1): "},
      {"an anchor not held, and a link broken after it", broken_at_7,
       SpineAnchor{4, std::string(64, 'a')}, ErrorKind::kAnchorMismatch,
       "leaves: leaf 4: anchored leaf has a different hash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << pristine;
    std::filesystem::remove(BookStore::anchor_path(path_));
    sql(c.sql);
    StoreOptions options;
    options.read_only = true;
    options.anchor = c.anchor;
    const Result<BookStore> store = BookStore::open(path_, options);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind(), c.kind) << store.error();
    EXPECT_TRUE(std::string(store.error().message()).starts_with(c.starts)) << store.error();
  }
}

#if defined(HALVERCOTT_BOOKS)
TEST_F(StoreGuaranteesTest, AReportLeavesTheStoreAndItsHeadAsItFoundThem) {
  // What opening to change would mend: an older version upgraded, a head not yet acknowledged
  // written. A report opens to read and mends neither.
  struct Case {
    const char* what;
    std::string sql;
    bool head_removed;
  };
  const Case cases[] = {
      {"a store as it was closed", "", false},
      {"a store of version 4", "DROP TABLE book_changes; PRAGMA user_version = 4", false},
      {"a store whose head is not acknowledged", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    std::filesystem::remove(BookStore::anchor_path(path_));
    make(3);
    if (!c.sql.empty()) sql(c.sql);
    if (c.head_removed) std::filesystem::remove(BookStore::anchor_path(path_));
    const std::string file = bytes_of(path_);
    const std::string head = bytes_of(BookStore::anchor_path(path_));
    for (const char* report : {"trial-balance", "statement cash", "check", "vouchers S-1",
                               "day-book --from 2025-01-01 --to 2026-12-31"}) {
      SCOPED_TRACE(report);
      const auto [status, out] =
          test_support::run_command(std::string(HALVERCOTT_BOOKS) + " \"" + path_ + "\" " + report);
      EXPECT_EQ(status, 0) << out;
      EXPECT_EQ(bytes_of(path_), file);
      EXPECT_EQ(std::filesystem::exists(BookStore::anchor_path(path_)), !c.head_removed);
      EXPECT_EQ(bytes_of(BookStore::anchor_path(path_)), head);
    }
  }
}
#endif

}  // namespace
}  // namespace halvercott
