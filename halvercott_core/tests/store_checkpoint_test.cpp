// A store's signed checkpoints: each extends the one before, all are kept, and a store restored
// from an old copy or with its history rewritten refuses to sign; then the tools, as a shop and
// its auditor use them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_support.hpp"
#include "halvercott/notes/checkpoint.hpp"
#include "halvercott/store/book_store.hpp"
#include "result_support.hpp"
#include "test_directory.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;
using test_support::error_of;

constexpr std::string_view kOrigin = "shop.example/branch_mum_01";

class StoreCheckpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!note_signatures_available()) GTEST_SKIP() << "no Ed25519 in this build";
    keys_.push_back(*NoteSigner::from_seed(std::string(kOrigin), {9}));
  }

  BookStore open_ok(const std::string& path, std::string origin = std::string(kOrigin)) {
    StoreOptions options;
    options.origin = std::move(origin);
    Result<BookStore> store = BookStore::open(path, std::move(options));
    EXPECT_TRUE(store.has_value()) << store.error();
    if (!store) std::abort();
    return std::move(*store);
  }

  // Posts `count` sales of `amount` paisa each (opening the accounts first when needed). Stored
  // books chain each account's record, and each sale's leaf and its record: two accounts and n
  // sales make 2 + 2n leaves.
  static void sell(Ledger& ledger, int count, Paisa amount = 100) {
    (void)ledger.add_account("cash", "Cash", AccountGroup::Cash);
    (void)ledger.add_account("sales", "Sales", AccountGroup::Sales);
    for (int i = 0; i < count; ++i) {
      Voucher sale;
      sale.voucher_id = "S-" + std::to_string(i);
      sale.entries = {dr("cash", amount), cr("sales", amount)};
      ASSERT_TRUE(ledger.post_voucher(sale).has_value());
    }
  }

  Checkpoint opened(const std::string& note) const {
    const Result<Checkpoint> checkpoint =
        open_checkpoint(note, std::vector{key().verifier()}, {std::string(kOrigin), 1});
    EXPECT_TRUE(checkpoint.has_value()) << checkpoint.error();
    return checkpoint.value_or(Checkpoint{});
  }

  // Puts the copy at `from` in the store's place, without the head the store acknowledged
  // beside it: the signing's own checks are what is tried.
  void restore(const std::string& from) const {
    test_support::copy_over(from, path_);
    std::filesystem::remove(BookStore::anchor_path(path_));
  }

  static std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  test_support::TestDirectory directory_{"halvercott_checkpoints"};
  const std::filesystem::path dir_ = directory_.path();
  const std::string path_ = (dir_ / "shop.books").string();
  const NoteSigner& key() const { return keys_[0]; }
  std::vector<NoteSigner> keys_;  // made in SetUp, so that a build without Ed25519 skips
};

TEST_F(StoreCheckpointTest, EachCheckpointExtendsTheLastAndAllAreKept) {
  std::string first;
  std::string second;
  {
    BookStore store = open_ok(path_);
    sell(store.ledger(), 3);
    const Result<std::string> note = store.sign_checkpoint(key());
    ASSERT_TRUE(note.has_value()) << note.error();
    first = *note;
    EXPECT_EQ(opened(first).tree, store.bus().spine().tree_head());
    EXPECT_EQ(opened(first).tree.tree_size, 8u);
    sell(store.ledger(), 4);
    second = *store.sign_checkpoint(key());
    const Checkpoint earlier = opened(first);
    const Checkpoint later = opened(second);
    EXPECT_EQ(later.tree.tree_size, 16u);
    EXPECT_TRUE(
        verify_checkpoint_extends(earlier, later, *store.bus().spine().consistency_proof(8, 16))
            .has_value());
  }
  BookStore reopened = open_ok(path_, "");  // the origin is the store's own now
  EXPECT_EQ(reopened.origin(), kOrigin);
  EXPECT_EQ(reopened.checkpoints(), (std::vector{first, second}));
  EXPECT_EQ(file_text(BookStore::checkpoint_path(path_)), second);
  // The same tree signed again is kept again.
  EXPECT_EQ(reopened.sign_checkpoint(key()), second);
  EXPECT_EQ(reopened.checkpoints()->size(), 3u);
}

TEST_F(StoreCheckpointTest, RefusesToSignWhatDoesNotExtendTheLastCheckpoint) {
  const std::string old_copy = (dir_ / "old.books").string();
  const std::string side = BookStore::checkpoint_path(path_);
  {
    BookStore store = open_ok(path_);
    sell(store.ledger(), 3);
    ASSERT_TRUE(store.sign_checkpoint(key()).has_value());
  }
  std::filesystem::copy_file(path_, old_copy);
  {
    BookStore store = open_ok(path_);
    sell(store.ledger(), 2);
    ASSERT_TRUE(store.sign_checkpoint(key()).has_value());
  }
  const std::string twelve_leaves = file_text(side);

  // Restored from the copy taken at 8 leaves: the file beside it says 12 were signed.
  restore(old_copy);
  {
    BookStore store = open_ok(path_);
    EXPECT_EQ(error_of(store.sign_checkpoint(key())),
              Error(ErrorKind::kAnchorMismatch,
                    "the books hold 8 leaves, fewer than the 12 of the last checkpoint they "
                    "signed (" +
                        side + "): restored from an old copy, or commits were lost"));
    EXPECT_EQ(store.checkpoints()->size(), 1u);  // nothing kept
    // Going on from the old copy to 12 leaves writes another history: also refused.
    sell(store.ledger(), 2, 999);
    const Result<std::string> refused = store.sign_checkpoint(key());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::kAnchorMismatch);
    EXPECT_NE(refused.error().message().find("at 12 leaves the books' tree has root "),
              std::string::npos)
        << refused.error();
    EXPECT_NE(refused.error().message().find("their history was rewritten"), std::string::npos);
  }

  // The file's own table remembers too: a checkpoint past the leaves it holds.
  restore(old_copy);
  std::filesystem::remove(side);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    const std::string sql = "INSERT INTO checkpoints (tree_size, root, note) VALUES (9, '" +
                            std::string(64, 'a') + "', 'x')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    BookStore store = open_ok(path_);
    EXPECT_EQ(error_of(store.sign_checkpoint(key())),
              Error(ErrorKind::kAnchorMismatch,
                    "the books hold 8 leaves, fewer than the 9 of the last checkpoint they signed "
                    "(checkpoints: position 2): restored from an old copy, or commits were lost"));
  }

  // A file beside the store that is another log's checkpoint, or none.
  restore(old_copy);
  const NoteSigner other = *NoteSigner::from_seed("other.example/log", {3});
  std::ofstream(side, std::ios::binary | std::ios::trunc)
      << *sign_checkpoint(Checkpoint{"other.example/log", {}, {}}, other);
  {
    BookStore store = open_ok(path_);
    EXPECT_EQ(error_of(store.sign_checkpoint(key())),
              Error(ErrorKind::kMalformed, side + ": a checkpoint of other.example/log, not of "
                                                  "shop.example/branch_mum_01"));
  }
  std::ofstream(side, std::ios::binary | std::ios::trunc) << twelve_leaves.substr(0, 20);
  {
    BookStore store = open_ok(path_);
    EXPECT_EQ(error_of(store.sign_checkpoint(key())).kind(), ErrorKind::kMalformed);
  }
}

TEST_F(StoreCheckpointTest, AStoreSignsOnlyForItsOneOrigin) {
  {
    BookStore store = open_ok(path_, "");
    EXPECT_EQ(store.origin(), "");
    EXPECT_EQ(error_of(store.sign_checkpoint(key())),
              Error(ErrorKind::kInvalidArgument,
                    "the store has no origin to sign checkpoints for: open it with one"));
  }
  { BookStore store = open_ok(path_); }  // the origin given to a store without one is kept
  StoreOptions other;
  other.origin = "shop.example/branch_del_01";
  EXPECT_EQ(error_of(BookStore::open(path_, other)),
            Error(ErrorKind::kInvalidArgument,
                  "the store's origin is shop.example/branch_mum_01, not "
                  "shop.example/branch_del_01"));
}

// A store made before stores had checkpoints (schema version 1) gains them, and the records of
// its rows, when opened to be changed; opened read-only, it has none and changes nothing.
TEST_F(StoreCheckpointTest, AVersionOneStoreGainsCheckpointsWhenOpenedToChange) {
  { BookStore store = open_ok(path_, ""); }  // an empty store, its tables taken back to version 1
  // Two sales on books in memory, whose chain is what version 1 kept: the postings' leaves alone.
  EventBus bus = EventBus::create();
  Ledger memory(bus);
  sell(memory, 2);
  const std::vector<AuditLeaf> chain = bus.spine().leaves();
  const std::uint64_t leaves = chain.size();
  ASSERT_EQ(leaves, 2u);
  std::string sql = "DROP TABLE checkpoints; DROP TABLE store_settings; DROP TABLE book_changes; ";
  for (const char* column : {"hsn_sac", "supply", "rate_bps", "quantity_milli", "cgst_paisa",
                             "sgst_paisa", "igst_paisa", "place_of_supply", "party_gstin", "unit",
                             "unit_price_paisa", "discount_paisa", "amends", "amends_date_ms"}) {
    sql += "ALTER TABLE voucher_lines DROP COLUMN tax_" + std::string(column) + "; ";
  }
  sql += "INSERT INTO accounts VALUES ('cash', 'Cash', NULL, " +
         std::to_string(static_cast<int>(AccountGroup::Cash)) +
         ", 200), ('sales', 'Sales', NULL, " +
         std::to_string(static_cast<int>(AccountGroup::Sales)) + ", -200); ";
  for (const AuditLeaf& leaf : chain) {
    const std::string at = std::to_string(leaf.index);
    sql += "INSERT INTO leaves VALUES (" + at + ", " + std::to_string(leaf.timestamp_ms) + ", '" +
           leaf.prev_hash + "', '" + leaf.leaf_hash + "', '" + leaf.event_json + "'); ";
    sql += "INSERT INTO vouchers VALUES (" + at + ", 'S-" + std::to_string(leaf.index - 1) + "', " +
           std::to_string(static_cast<int>(VoucherType::Sales)) + ", '', NULL, 0, 0, 0); ";
    sql += "INSERT INTO voucher_lines VALUES (" + at + ", 0, 'cash', NULL, 100, 1), (" + at +
           ", 1, 'sales', NULL, 100, 0); ";
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, (sql + "PRAGMA user_version = 1").c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  {
    StoreOptions read_only;
    read_only.read_only = true;
    Result<BookStore> store = BookStore::open(path_, read_only);
    ASSERT_TRUE(store.has_value()) << store.error();
    EXPECT_EQ(store->checkpoints(), std::vector<std::string>());
    EXPECT_EQ(store->ledger().voucher_count(), 2u);
    EXPECT_EQ(store->bus().leaf_count(), leaves);
  }
  {
    // The upgrade chains a record of each account and voucher it holds, after its leaves.
    BookStore store = open_ok(path_);
    const Result<std::string> note = store.sign_checkpoint(key());
    ASSERT_TRUE(note.has_value()) << note.error();
    EXPECT_EQ(opened(*note).tree.tree_size, leaves + 4);
    const std::vector<AuditLeaf> upgraded = store.bus().spine().leaves();
    EXPECT_TRUE(upgraded.back().event_json.starts_with(R"({"VoucherRecorded":{"leaf":)"));
  }
  {
    BookStore store = open_ok(path_);  // the records carried over bind the rows
    EXPECT_EQ(store.ledger().voucher_count(), 2u);
    EXPECT_EQ(store.bus().leaf_count(), leaves + 4);
  }
  sqlite3* tampered = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &tampered), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(tampered, "UPDATE vouchers SET narration = 'x'", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(tampered);
  const Result<BookStore> refused = BookStore::open(path_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kInconsistent);
  EXPECT_NE(refused.error().message().find(": differs from leaf"), std::string::npos)
      << refused.error();
}

// A store made before changes of vouchers were kept (schema version 4) reads as it was when
// opened read-only, and gains the table for them when opened to be changed.
TEST_F(StoreCheckpointTest, AVersionFourStoreGainsChangesWhenOpenedToChange) {
  {
    BookStore store = open_ok(path_, "");
    sell(store.ledger(), 2);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE book_changes; PRAGMA user_version = 4", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  {
    StoreOptions read_only;
    read_only.read_only = true;
    Result<BookStore> store = BookStore::open(path_, read_only);
    ASSERT_TRUE(store.has_value()) << store.error();
    EXPECT_EQ(store->ledger().voucher_count(), 2u);
    EXPECT_EQ(store->ledger().cancel_voucher(store->bus().leaf_count() - 1, "ravi").error().kind(),
              ErrorKind::kIoError);
  }
  std::uint64_t leaves = 0;
  {
    BookStore store = open_ok(path_);
    leaves = store.bus().leaf_count();
    ASSERT_TRUE(store.ledger().cancel_voucher(leaves - 1, "ravi").has_value());
  }
  BookStore store = open_ok(path_);
  EXPECT_TRUE(store.ledger().voucher_at(leaves - 1)->cancelled);
  EXPECT_EQ(store.ledger().edit_log().size(), 1u);
}

#if defined(HALVERCOTT_BOOKS) && defined(HALVERCOTT_VERIFY)
// The shop makes a key and signs a checkpoint; its auditor checks it against the export, a proof
// against it, a fork, and a witness co-signs.
TEST_F(StoreCheckpointTest, TheToolsSignAndCheckCheckpoints) {
  const auto run = [&](const std::string& command) {
    const std::string out = (dir_ / "out.txt").string();
    int status = test_support::exit_status(std::system((command + " > " + out + " 2>&1").c_str()));
    if (test_support::never_started(status)) {
      status = test_support::exit_status(std::system((command + " > " + out + " 2>&1").c_str()));
    }
    return std::pair{status, file_text(out)};
  };
  const std::string books = std::string(HALVERCOTT_BOOKS) + " ";
  const std::string verify = std::string(HALVERCOTT_VERIFY) + " ";
  const std::string key = (dir_ / "shop.key").string();
  const std::string in = (dir_ / "").string();
  {
    BookStore store = open_ok(path_);
    sell(store.ledger(), 5);
  }
  const auto [keygen_status, vkey_line] = run(books + "keygen " + std::string(kOrigin) + " " + key);
  ASSERT_EQ(keygen_status, 0) << vkey_line;
  const std::string vkey = vkey_line.substr(0, vkey_line.size() - 1);
  ASSERT_TRUE(NoteVerifier::parse(vkey).has_value()) << vkey_line;
#if !defined(_WIN32)  // on Windows its access list is the owner's (KeyFileTest)
  EXPECT_EQ(std::filesystem::status(key).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  EXPECT_EQ(vkey_line.find("PRIVATE"), std::string::npos);
  EXPECT_EQ(run(books + "keygen " + std::string(kOrigin) + " " + key).first, 2);  // never replaced

  const auto [signed_status, note] = run(books + path_ + " checkpoint --key " + key);
  ASSERT_EQ(signed_status, 0) << note;
  std::ofstream(in + "cp5", std::ios::binary) << note;
  const auto [export_status, export_text] = run(books + path_ + " export");
  ASSERT_EQ(export_status, 0) << export_text;
  std::ofstream(in + "export", std::ios::binary) << export_text;

  using Run = std::pair<int, std::string>;
  const Result<Checkpoint> five = open_checkpoint(note, std::vector{*NoteVerifier::parse(vkey)});
  ASSERT_TRUE(five.has_value()) << five.error();
  const std::string root = merkle_hash_text(five->tree.root);
  EXPECT_EQ(run(verify + "checkpoint " + in + "cp5 --vkey " + vkey + " --origin " +
                std::string(kOrigin) + " --export " + in + "export"),
            (Run{0, "checkpoint of shop.example/branch_mum_01: 12 leaves, root " + root +
                        ", signed by shop.example/branch_mum_01\n"
                        "the export agrees: its first 12 leaves have this root\n"}));
  // Another key, another origin, a spoiled note, too many keys required.
  const NoteSigner stranger = *NoteSigner::from_seed("shop.example/branch_mum_01", {1});
  EXPECT_EQ(run(verify + "checkpoint " + in + "cp5 --vkey " + stranger.verifier().text()),
            (Run{1, in + "cp5: no signature of a trusted key\n"}));
  EXPECT_EQ(run(verify + "checkpoint " + in + "cp5 --vkey " + vkey + " --origin x").first, 1);
  EXPECT_EQ(run(verify + "checkpoint " + in + "cp5 --vkey " + vkey + " --vkey " +
                stranger.verifier().text() + " --require all")
                .first,
            1);
  EXPECT_EQ(run(verify + "checkpoint " + in + "cp5").first, 2);
  std::string spoiled = note;
  spoiled[note.find('\n') + 1] = '6';  // the size
  std::ofstream(in + "spoiled", std::ios::binary) << spoiled;
  EXPECT_EQ(
      run(verify + "checkpoint " + in + "spoiled --vkey " + vkey),
      (Run{1, in + "spoiled: the signature of shop.example/branch_mum_01 does not verify\n"}));

  // An inclusion proof from the export, checked against the signed checkpoint.
  const auto [proof_status, proof] = run(verify + "inclusion 2 " + in + "export");
  ASSERT_EQ(proof_status, 0) << proof;
  std::ofstream(in + "proof", std::ios::binary) << proof;
  const Run against =
      run(verify + "proof " + in + "proof --checkpoint " + in + "cp5 --vkey " + vkey);
  EXPECT_EQ(against.first, 0) << against.second;
  EXPECT_NE(against.second.find("and that tree is the one shop.example/branch_mum_01 signed\n"),
            std::string::npos)
      << against.second;

  // Later: more sales, a second checkpoint, the consistency proof, and a witness co-signing.
  {
    BookStore store = open_ok(path_);
    sell(store.ledger(), 3);
  }
  const Run later = run(books + path_ + " checkpoint --key " + key);
  ASSERT_EQ(later.first, 0) << later.second;
  std::ofstream(in + "cp8", std::ios::binary) << later.second;
  std::ofstream(in + "export8", std::ios::binary) << run(books + path_ + " export").second;
  std::ofstream(in + "c5to8", std::ios::binary)
      << run(verify + "consistency 12 " + in + "export8").second;
  EXPECT_EQ(run(verify + "proof " + in + "proof --checkpoint " + in + "cp8 --vkey " + vkey).first,
            1);  // the proof is of the tree of 12
  EXPECT_EQ(
      run(verify + "fork " + in + "cp5 " + in + "cp8 --vkey " + vkey + " " + in + "c5to8").first,
      0);
  EXPECT_EQ(run(verify + "fork " + in + "cp5 " + in + "cp8 --vkey " + vkey).first, 2);

  const std::string witness_key = (dir_ / "office.key").string();
  const std::string office =
      run(books + "keygen head-office.example/witness " + witness_key).second;
  const std::string office_vkey = office.substr(0, office.size() - 1);
  const Run first_cosign =
      run(verify + "cosign " + in + "cp5 --key " + witness_key + " --vkey " + vkey);
  ASSERT_EQ(first_cosign.first, 0) << first_cosign.second;
  std::ofstream(in + "cp5w", std::ios::binary) << first_cosign.second;
  const Run second_cosign = run(verify + "cosign " + in + "cp8 --key " + witness_key + " --vkey " +
                                vkey + " --last " + in + "cp5w --proof " + in + "c5to8");
  ASSERT_EQ(second_cosign.first, 0) << second_cosign.second;
  std::ofstream(in + "cp8w", std::ios::binary) << second_cosign.second;
  EXPECT_EQ(run(verify + "checkpoint " + in + "cp8w --vkey " + vkey + " --vkey " + office_vkey +
                " --require all")
                .first,
            0);

  // A fork: the shop's books replaced by others of as many leaves, the file beside them gone too;
  // it signs, and the two checkpoints of 18 leaves cannot both hold.
  std::filesystem::remove(BookStore::checkpoint_path(path_));
  {
    // Another store at the same path and origin: the same size, another history.
    std::filesystem::remove(path_);
    std::filesystem::remove(BookStore::anchor_path(path_));
    BookStore store = open_ok(path_);
    sell(store.ledger(), 8, 777);
  }
  const Run forked = run(books + path_ + " checkpoint --key " + key);
  ASSERT_EQ(forked.first, 0) << forked.second;
  std::ofstream(in + "cp8fork", std::ios::binary) << forked.second;
  const Run fork = run(verify + "fork " + in + "cp8 " + in + "cp8fork --vkey " + vkey);
  EXPECT_EQ(fork.first, 1) << fork.second;
  EXPECT_TRUE(fork.second.starts_with("the checkpoints fork: two trees of 18 leaves: roots "))
      << fork.second;
  EXPECT_NE(fork.second.find(forked.second), std::string::npos);
  // The witness refuses to co-sign the other history.
  const Run refused = run(verify + "cosign " + in + "cp8fork --key " + witness_key + " --vkey " +
                          vkey + " --last " + in + "cp8w");
  EXPECT_EQ(refused.first, 1) << refused.second;
  EXPECT_TRUE(refused.second.starts_with("refusing to co-sign: ")) << refused.second;

  // The store refuses to sign once its file beside it says it signed a larger tree.
  std::ofstream(BookStore::checkpoint_path(path_), std::ios::binary | std::ios::trunc)
      << later.second;
  {
    // A store of 8 leaves under that file.
    std::filesystem::remove(path_);
    std::filesystem::remove(BookStore::anchor_path(path_));
    BookStore store = open_ok(path_);
    sell(store.ledger(), 3);
  }
  const Run rolled_back = run(books + path_ + " checkpoint --key " + key);
  EXPECT_EQ(rolled_back.first, 1);
  EXPECT_TRUE(rolled_back.second.starts_with(
      "refusing to sign: the books hold 8 leaves, fewer than the 18 of the last checkpoint"))
      << rolled_back.second;
  EXPECT_EQ(run(books + (dir_ / "missing.books").string() + " checkpoint --key " + key).first, 2);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.books"));
}
#endif

}  // namespace
}  // namespace halvercott
