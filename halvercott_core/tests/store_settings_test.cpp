// The books' settings: kept and chained with each change, read back as the last change left
// them, and a row changed, added or removed behind the store's back named at opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "halvercott/store/book_store.hpp"
#include "result_support.hpp"
#include "sqlite_support.hpp"
#include "test_directory.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

// Drives a real store file in a temporary directory through setting changes, then judges it by
// what a fresh opening reads or refuses. Each test opens the same path through one helper, and a
// store written in an inner block is closed at its brace before the file is reopened or copied.
// Leaf numbers in the expectations follow the order of the changes, so adding or moving a change
// shifts them.
class StoreSettingsTest : public ::testing::Test {
 protected:
  Result<BookStore> open(bool read_only = false) const {
    StoreOptions options;
    options.read_only = read_only;
    return BookStore::open(path_, std::move(options));
  }

  test_support::TestDirectory directory_{"halvercott_settings"};
  // Initialised from `directory_`, so it must stay declared after it: members are built in the
  // order they are declared.
  const std::string path_ = (directory_.path() / "shop.books").string();
};

TEST_F(StoreSettingsTest, EachChangeIsChainedAndTheLastStandsWhenReopened) {
  {
    Result<BookStore> store = open();
    ASSERT_OK(store);
    ASSERT_OK(store->change_setting("gst.gstin", "27AAPFU0939F1ZV", "meera"));  // leaf 1
    ASSERT_OK(store->change_setting("gst.pin", "411001", "meera"));             // leaf 2
    ASSERT_OK(store->change_setting("gst.gstin", "27AABCA1234F1Z9", "ravi"));   // leaf 3
    // Clearing is a change like the others: it takes a leaf of its own, which makes the count four
    // although one setting is left.
    ASSERT_OK(store->change_setting("gst.pin", std::nullopt, "ravi"));          // leaf 4: cleared
    EXPECT_EQ(store->bus().leaf_count(), 4u);
    // The vector counts from 0 and leaves from 1, so index 2 is leaf 3.
    EXPECT_EQ(store->bus().spine().leaves()[2].event_json,
              R"({"SettingChanged":{"name":"gst.gstin","value":"27AABCA1234F1Z9","user":"ravi"}})");
    EXPECT_EQ(store->setting("gst.pin"), std::nullopt);
  }
  Result<BookStore> store = open(/*read_only=*/true);
  ASSERT_OK(store);
  // One row is left: the cleared setting has none, and the other carries the user and leaf of its
  // second change, not its first.
  EXPECT_EQ(store->settings(),
            (std::vector<BookSetting>{{"gst.gstin", "27AABCA1234F1Z9", "ravi", 3}}));
  EXPECT_EQ(store->setting("gst.gstin"), std::optional<std::string>("27AABCA1234F1Z9"));
  // Opened read-only, a change is refused and nothing is chained.
  EXPECT_EQ(error_of(store->change_setting("gst.pin", "411001", "meera")).kind(),
            ErrorKind::kIoError);
  EXPECT_EQ(store->bus().leaf_count(), 4u);
}

TEST_F(StoreSettingsTest, RefusesWhatCannotBeChained) {
  Result<BookStore> store = open();
  ASSERT_OK(store);
  EXPECT_EQ(error_of(store->change_setting("", "x", "meera")).kind(), ErrorKind::kInvalidArgument);
  EXPECT_EQ(error_of(store->change_setting("gst.gstin", "x", "")).kind(),
            ErrorKind::kInvalidArgument);
  // The byte 0xFF occurs nowhere in valid UTF-8, so this value is refused as text, whereas the two
  // before it fail on an empty name and an empty user.
  EXPECT_EQ(error_of(store->change_setting("gst.legal_name", "Pune \xFF", "meera")).kind(),
            ErrorKind::kInvalidText);
  EXPECT_EQ(store->bus().leaf_count(), 0u);
  EXPECT_TRUE(store->settings().empty());
}

TEST_F(StoreSettingsTest, ARowThatIsNotWhatItsLastChangeSetIsNamed) {
  {
    Result<BookStore> store = open();
    ASSERT_OK(store);
    ASSERT_OK(store->change_setting("gst.gstin", "27AAPFU0939F1ZV", "meera"));  // leaf 1
    ASSERT_OK(store->change_setting("gst.pin", "411001", "meera"));             // leaf 2
    ASSERT_OK(store->change_setting("gst.pin", std::nullopt, "ravi"));          // leaf 3
  }
  const std::filesystem::path pristine = directory_.path() / "pristine.books";
  // Copied after the block above has closed the store. Its table holds a single row, `gst.gstin`
  // from leaf 1, since leaf 3 cleared the pin; the statements below can therefore do without a
  // WHERE.
  std::filesystem::copy_file(path_, pristine);
  struct Case {
    const char* what;
    std::string sql;
    std::string message;
  };
  // The last two rows cite leaves that exist: leaf 3 did concern the pin but cleared it, and leaf
  // 1 set another name. A removed row leaves nothing in the table to start from, so that fault is
  // named from its leaf.
  const Case cases[] = {
      {"a value changed", "UPDATE book_settings SET value = '27AABCA1234F1Z9'",
       "book_settings: gst.gstin: differs from leaf 1, which records it"},
      {"the user changed", "UPDATE book_settings SET user_name = 'ravi'",
       "book_settings: gst.gstin: differs from leaf 1, which records it"},
      {"its leaf changed", "UPDATE book_settings SET leaf_index = 2",
       "book_settings: gst.gstin: leaf_index 2 is not leaf 1, which set it last"},
      {"a row removed", "DELETE FROM book_settings",
       "leaves: leaf 1: a SettingChanged record whose row is missing"},
      {"a cleared setting put back",
       "INSERT INTO book_settings VALUES ('gst.pin', '411001', "
       "'meera', 3)",
       "book_settings: gst.pin: differs from leaf 3, which records it"},
      {"a setting no change made",
       "INSERT INTO book_settings VALUES ('gst.trade_name', 'X', "
       "'meera', 1)",
       "book_settings: gst.trade_name: no SettingChanged leaf records it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::copy_over(pristine, path_);
    // With the head beside the file gone, the fault has to be found from the leaves and rows
    // alone.
    std::filesystem::remove(BookStore::anchor_path(path_));
    test_support::run_sql(path_, c.sql);
    const Result<BookStore> store = open();
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), Error(ErrorKind::kInconsistent, c.message));
  }
}

}  // namespace
}  // namespace halvercott
