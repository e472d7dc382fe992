// Backups a shop can restore: a copy taken while the books are posted to is the books as one
// moment left them; it is put back only when it is whole and the start of the books' own chain
// (or the books are gone), the restoration chained and the books replaced kept aside; anything
// else is refused, changing nothing, and a copy put back by hand is still refused by the store.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "command_support.hpp"
#include "halvercott/clock.hpp"
#include "halvercott/store/book_backup.hpp"
#include "halvercott/store/book_store.hpp"
#include "result_support.hpp"
#include "test_directory.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;
using test_support::error_of;

class BackupTest : public ::testing::Test {
 protected:
  std::string at(const char* name) const { return (directory_.path() / name).string(); }

  // New books at `path` with two accounts and `sales` postings; their leaf count.
  static std::uint64_t make(const std::string& path, int sales) {
    Result<BookStore> store = BookStore::open(path);
    EXPECT_OK(store);
    EXPECT_OK(store->ledger().add_account("cash", "Cash", AccountGroup::Cash));
    EXPECT_OK(store->ledger().add_account("sales", "Sales", AccountGroup::Sales));
    for (int i = 0; i < sales; ++i) post(*store, "S-" + std::to_string(i));
    return store->bus().leaf_count();
  }

  static void post(BookStore& store, const std::string& id) {
    Voucher sale;
    sale.voucher_id = id;
    sale.timestamp_ms = 1799050000000;  // 2027-01-04
    sale.entries = {dr("cash", 100), cr("sales", 100)};
    ASSERT_OK(store.ledger().post_voucher(sale));
  }

  static SpineAnchor head_of(const std::string& path) {
    StoreOptions reading;
    reading.read_only = true;
    Result<BookStore> store = BookStore::open(path, std::move(reading));
    EXPECT_OK(store);
    return store ? store->bus().spine().anchor() : SpineAnchor{};
  }

  static StoreOptions restoring() {
    StoreOptions options;
    options.clock = fixed_wall_clock(1799053200000);  // 2027-01-04 14:30 in India
    return options;
  }

  test_support::TestDirectory directory_{"halvercott_backup"};
  const std::string books_ = at("shop.books");
};

TEST_F(BackupTest, ABackupTakenWhilePostingIsOneMomentAndRestoresWithItsRecord) {
  make(books_, 5);
  const std::string backup = at("monday.backup");
  BackupManifest taken;
  {
    Result<BookStore> store = BookStore::open(books_);
    ASSERT_OK(store);
    // Four tills post while the backup is taken.
    std::atomic<bool> stop = false;
    std::vector<std::thread> tills;
    for (int till = 0; till < 4; ++till) {
      tills.emplace_back([&, till] {
        for (int i = 0; !stop; ++i)
          post(*store, "T" + std::to_string(till) + "-" + std::to_string(i));
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Result<BackupManifest> made = store->back_up(backup);
    stop = true;
    for (std::thread& till : tills) till.join();
    ASSERT_OK(made);
    taken = *made;
    EXPECT_GE(taken.leaves, 17u);  // 2 accounts and 5 sales, 2 leaves each, and some tills'
    EXPECT_EQ(error_of(store->back_up(backup)).kind(), ErrorKind::kAlreadyExists);
    post(*store, "after-1");  // given up by the restoration
  }
  // The backup reads back as it was written, its leaves a consistent prefix.
  Result<BackupManifest> read = read_backup(backup);
  ASSERT_OK(read);
  EXPECT_EQ(*read, taken);
  const SpineAnchor before = head_of(books_);
  ASSERT_GT(before.leaf_count, taken.leaves);

  Result<Restoration> restored = restore_backup(books_, backup, "meera", restoring());
  ASSERT_OK(restored);
  ASSERT_TRUE(restored->given_up.has_value());
  EXPECT_EQ(*restored->given_up, std::pair(taken.leaves + 1, before.leaf_count));
  EXPECT_EQ(restored->given_up_head, before.head_hash);
  EXPECT_EQ(restored->kept_aside, books_ + ".before-restore-20270104-143000");
  EXPECT_EQ(restored->restored_leaf, taken.leaves + 1);

  // The books are the backup's leaves and the restoration's record, and open as they are.
  Result<BookStore> books = BookStore::open(books_);
  ASSERT_OK(books);
  EXPECT_EQ(books->bus().leaf_count(), taken.leaves + 1);
  EXPECT_EQ(books->bus().spine().read_leaf(taken.leaves)->leaf_hash, taken.head);
  const std::optional<std::string> record = books->setting(kRestoredSetting);
  ASSERT_TRUE(record.has_value());
  EXPECT_NE(record->find("leaves " + std::to_string(taken.leaves + 1) + " to " +
                         std::to_string(before.leaf_count) + " given up"),
            std::string::npos)
      << *record;
  EXPECT_TRUE(books->ledger().vouchers_with_id("after-1").empty());
  // The books replaced are kept whole beside them.
  EXPECT_EQ(head_of(restored->kept_aside).head_hash, before.head_hash);
}

TEST_F(BackupTest, WhatIsNotAWholeBackupOfTheseBooksIsRefusedChangingNothing) {
  make(books_, 3);
  const std::string good = at("good.backup");
  ASSERT_OK(BookStore::open(books_)->back_up(good));
  {
    Result<BookStore> store = BookStore::open(books_);
    ASSERT_OK(store);
    post(*store, "later");
  }
  make(at("other.books"), 4);
  ASSERT_OK(BookStore::open(at("other.books"))->back_up(at("other.backup")));
  // The good backup cut short, and with one letter of a posting's record changed.
  std::filesystem::copy_file(good, at("cut.backup"));
  std::filesystem::resize_file(at("cut.backup"), std::filesystem::file_size(good) / 2);
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::size_t sale = bytes.find("\"voucher_id\":\"S-1\"");
    ASSERT_NE(sale, std::string::npos);
    bytes[sale + 16] = '7';
    std::ofstream(at("altered.backup"), std::ios::binary) << bytes;
  }
  std::ofstream(at("notes.txt")) << "not a backup\n";
  struct Case {
    const char* what;
    std::string backup;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"no such file", at("missing.backup"), ErrorKind::kNotFound},
      {"a text file", at("notes.txt"), ErrorKind::kMalformed},
      {"the books' own file, which has no manifest", at("other.books"), ErrorKind::kMalformed},
      {"a backup cut short", at("cut.backup"), ErrorKind::kMalformed},
      {"a backup with a posting's record altered", at("altered.backup"), ErrorKind::kChainBroken},
      {"a backup of another store", at("other.backup"), ErrorKind::kAnchorMismatch},
  };
  const SpineAnchor before = head_of(books_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(restore_backup(books_, c.backup, "meera", restoring())).kind(), c.kind);
    EXPECT_EQ(head_of(books_).head_hash, before.head_hash);
    EXPECT_FALSE(std::filesystem::exists(books_ + ".restoring"));
  }
  EXPECT_EQ(error_of(restore_backup(books_, good, "", restoring())).kind(),
            ErrorKind::kInvalidArgument);
  // Books open in this process are not replaced under it.
  {
    Result<BookStore> open = BookStore::open(books_);
    ASSERT_OK(open);
    EXPECT_EQ(error_of(restore_backup(books_, good, "meera", restoring())).kind(),
              ErrorKind::kUnavailable);
  }
  // Restored, the books are the backup and the record of its restoration after it.
  ASSERT_OK(restore_backup(books_, good, "meera", restoring()));
  const SpineAnchor restored = head_of(books_);
  EXPECT_EQ(restored.leaf_count, read_backup(good)->leaves + 1);
  // A backup of the restored books, restored at once, holds all they hold.
  ASSERT_OK(BookStore::open(books_)->back_up(at("again.backup")));
  EXPECT_EQ(error_of(restore_backup(books_, at("again.backup"), "meera", restoring())).kind(),
            ErrorKind::kAlreadyExists);
}

TEST_F(BackupTest, BooksGoneAreRestoredAndACopyPutBackByHandIsStillRefused) {
  make(books_, 2);
  const std::string backup = at("b.backup");
  ASSERT_OK(BookStore::open(books_)->back_up(backup));
  {
    Result<BookStore> store = BookStore::open(books_);
    ASSERT_OK(store);
    post(*store, "lost");
  }
  const SpineAnchor acknowledged = head_of(books_);
  // The backup copied over the books by hand: the lost-commit check refuses it.
  std::filesystem::remove(books_);
  std::filesystem::remove(books_ + "-wal");
  std::filesystem::copy_file(backup, books_);
  EXPECT_EQ(error_of(BookStore::open(books_)).kind(), ErrorKind::kAnchorMismatch);
  // The books gone, the file beside them left: restoring says what it gives up from it.
  std::filesystem::remove(books_);
  Result<Restoration> restored = restore_backup(books_, backup, "meera", restoring());
  ASSERT_OK(restored);
  ASSERT_TRUE(restored->given_up.has_value());
  EXPECT_EQ(restored->given_up->second, acknowledged.leaf_count);
  EXPECT_EQ(restored->given_up_head, acknowledged.head_hash);
  EXPECT_OK(BookStore::open(books_));
  // Nothing there at all: restored with nothing said given up.
  const std::string elsewhere = at("new-place.books");
  Result<Restoration> fresh = restore_backup(elsewhere, backup, "meera", restoring());
  ASSERT_OK(fresh);
  EXPECT_FALSE(fresh->given_up.has_value());
  EXPECT_EQ(fresh->kept_aside, "");
  EXPECT_OK(BookStore::open(elsewhere));
}

#if defined(HALVERCOTT_BOOKS)
TEST_F(BackupTest, TheToolBacksUpAndRestoresSayingWhatItGaveUp) {
  const auto books = [this](const std::string& arguments) {
    return test_support::run_command(std::string(HALVERCOTT_BOOKS) + " " + books_ + " " +
                                     arguments);
  };
  const std::uint64_t leaves = make(books_, 1);
  const std::string backup = at("b.backup");
  const auto [took, said] = books("backup " + backup);
  EXPECT_EQ(took, 0) << said;
  EXPECT_TRUE(said.starts_with("backed up " + std::to_string(leaves) + " leaves to " + backup))
      << said;
  {
    Result<BookStore> store = BookStore::open(books_);
    ASSERT_OK(store);
    post(*store, "S-after");
  }
  EXPECT_EQ(books("restore " + backup).first, 2);  // names no user
  const auto [restored, told] = books("restore " + backup + " --user meera");
  EXPECT_EQ(restored, 0) << told;
  for (const std::string& line :
       {"restored " + books_ + " from " + backup + ", a backup of " + std::to_string(leaves) +
            " leaves taken ",
        "leaves " + std::to_string(leaves + 1) + " to " + std::to_string(leaves + 2) +
            " given up; the books replaced are kept in " + books_ + ".before-restore-",
        "the restoration is recorded at leaf " + std::to_string(leaves + 1) + " by meera\n"}) {
    EXPECT_NE(told.find(line), std::string::npos) << line << "\n" << told;
  }
  // Restored again, what it gives up is the first restoration's record alone.
  const auto [again, retold] = books("restore " + backup + " --user meera");
  EXPECT_EQ(again, 0) << retold;
  EXPECT_NE(retold.find("\nleaf " + std::to_string(leaves + 1) + " given up;"), std::string::npos)
      << retold;
  EXPECT_EQ(books("check").first, 0);
}
#endif

}  // namespace
}  // namespace halvercott
