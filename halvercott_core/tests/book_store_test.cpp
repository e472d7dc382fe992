// Books kept in an SQLite file: restored exactly, refused when they do not hold, and unharmed
// by operations the disk refuses.
#include "halvercott/store/book_store.hpp"
#include "halvercott/ledger/financial_statements.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chain_support.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/ledger/journal.hpp"
#if defined(HALVERCOTT_VERIFY)
#include "halvercott/spine/audit_export.hpp"
#endif
#include "command_support.hpp"
#include "result_support.hpp"
#include "sqlite_support.hpp"
#include "test_clock.hpp"
#include "test_directory.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;
using test_support::error_of;

// A fresh directory for each test's files, removed after it.
class StoreTest : public ::testing::Test {
 protected:
  // Builds store options whose clock is scripted: 1,000 times, 10 ms apart, from start_ms to
  // start_ms + 9,990. Stored leaves carry times, so a scripted clock keeps what a test sees
  // independent of the machine's own clock and of how fast the test runs.
  static StoreOptions at(std::int64_t start_ms) {
    StoreOptions options;
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < 1000; ++i) times.push_back(start_ms + 10 * i);
    options.clock = test_support::scripted_clock(times);
    return options;
  }

  // Opens the store at path_ and reports the store's own error if that is refused. The helper
  // returns a value, so GoogleTest's ASSERT macros, which need a void function, cannot be used
  // here; aborting stops the run before an absent store is dereferenced. The caller owns the
  // returned store, and the file stays held until that object is destroyed.
  BookStore open_ok(StoreOptions options = at(1765792800000)) {
    Result<BookStore> store = BookStore::open(path_, std::move(options));
    EXPECT_TRUE(store.has_value()) << store.error();
    if (!store) std::abort();
    return std::move(*store);
  }

#if defined(HALVERCOTT_BOOKS)
  // Runs halvercott-books with `arguments` (a shell's words): its status and all it printed.
  std::pair<int, std::string> books_tool(const std::string& arguments) const {
    // The tool's path and the argument words are joined into one command line, so quoting and
    // redirections inside `arguments` are the shell's to interpret. Several tests rely on this to
    // feed an input file with "<".
    return test_support::run_command(std::string(HALVERCOTT_BOOKS) + " " + arguments);
  }

#endif

  // Runs SQL on the closed store, as someone with the sqlite3 shell would.
  void tamper(const std::string& sql) const { test_support::run_sql(path_, sql); }

  // A small day's books: three accounts, a sale with every field set, a keyed receipt, a batch.
  static void keep_a_day(Ledger& ledger) {
    // Other tests rest on the sums and leaf numbers this day produces. Balances in paisa end at
    // cash 5000 + 100 + 100 = 5200, apex 11800 - 5000 = 6800 and sales -(11800 + 100 + 100) =
    // -12000. The chain has 3 account records and 2 leaves for each of 4 vouchers, 11 in all.
    // Adding, removing or reordering a step here moves the leaf numbers spelled out in the
    // tampering tables.
    ASSERT_TRUE(ledger.add_account("cash", "Cash", AccountGroup::Cash).has_value());
    ASSERT_TRUE(ledger.add_account("sales", "Sales", AccountGroup::Sales).has_value());
    // The library keeps this GSTIN as it is given, although its check character does not match the
    // rest: the tool's "accounts add" refuses the same text in a later test. Here it serves to
    // have an account with a GSTIN stored and later tampered with.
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
    // The debit line is written out member by member because it carries a narration of its own,
    // "goods", which the dr and cr helpers take no argument for. A stored line narration is one of
    // the things the tampering cases change.
    sale.entries = {{"apex", "goods", 11800, true}, cr("sales", 11800)};
    // The GST detail hangs on the sales line, not on the customer's. Its item and its reference to
    // an earlier invoice are filled in too, so a column lost in storing would show on reopening.
    // Tampering cases change the unit "NOS" to "KGS" and blank the reference to INV-0, and both
    // must be noticed.
    sale.entries[1].tax = std::make_shared<const LineTax>(
        LineTax{"998314", GstSupply::kTaxable, 1800, 2500, 900, 900, 0, "27", "27AAPFU0939F1ZV",
                GstItem{"NOS", 5000, 700}, GstReference{"INV-0", 1765700000000}});
    ASSERT_TRUE(ledger.post_voucher(sale).has_value());
    Voucher receipt;
    receipt.voucher_id = "RCT-1";
    receipt.voucher_type = VoucherType::Receipt;
    receipt.entries = {dr("cash", 5000), cr("apex", 5000)};
    // The second argument is the retry key. Posting again with "till-1/42" must answer with the
    // first posting instead of moving money a second time, also after the books have been closed
    // and reopened.
    ASSERT_TRUE(ledger.post_voucher(receipt, "till-1/42").has_value());
    Voucher first;
    first.voucher_id = "B-1";
    first.entries = {dr("cash", 100), cr("sales", 100)};
    // A copy with its credit line dropped no longer balances, so it is the voucher the batch below
    // turns away. It takes no leaf: the two good copies of B-1 stand at leaves 8 and 10 with their
    // records at 9 and 11. The call as a whole still succeeds, because one refused voucher does
    // not sink a batch.
    Voucher refused = first;
    refused.entries.pop_back();
    ASSERT_TRUE(ledger.post_vouchers({first, refused, first}).has_value());
  }

  // Restores the store from `pristine`, runs `sql` on it and expects opening to refuse it. The
  // head acknowledged beside the store is left out: these are the checks of the file alone.
  void expect_refused(const std::filesystem::path& pristine, const std::string& sql,
                      const Error& expected, std::optional<SpineAnchor> anchor = std::nullopt) {
    // Each case starts again from the pristine copy, so that damage done by one case cannot be
    // what the next one is refused for. The file must be restored before the SQL is run on it, and
    // nothing may hold the store open meanwhile.
    test_support::copy_over(pristine, path_);
    std::filesystem::remove(BookStore::anchor_path(path_));
    tamper(sql);
    StoreOptions options;
    options.anchor = std::move(anchor);
    const Result<BookStore> store = BookStore::open(path_, std::move(options));
    // A failed ASSERT leaves this helper only, not the calling test, so a table of cases goes on
    // to its next entry. The callers' SCOPED_TRACE tells which entry failed.
    ASSERT_FALSE(store.has_value());
    // The whole error is compared, its kind and its text. The wording that names the table, the
    // row and the leaf is therefore part of what the store promises, and a reworded message has to
    // be changed here as well.
    EXPECT_EQ(store.error(), expected);
  }

  // The order of these three members matters: dir_ is initialised from directory_ and path_ from
  // dir_, and C++ initialises members in the order they are declared. They are destroyed in
  // reverse, so the directory object goes last.
  test_support::TestDirectory directory_{"halvercott_store"};
  const std::filesystem::path dir_ = directory_.path();
  const std::string path_ = (dir_ / "shop.books").string();
};

// What the books say, everything a reader can ask, to compare two opened copies.
struct Snapshot {
  // The snapshot holds copies, not references into the store, so it can be compared after the
  // store it was taken from has been closed.
  std::vector<LedgerAccount> accounts;
  std::vector<std::vector<FiledVoucher>> vouchers;
  std::vector<AuditLeaf> leaves;

  explicit Snapshot(BookStore& store) {
    accounts = store.ledger().trial_balance()->accounts;
    // These are the ids that keep_a_day posts. B-1 yields two vouchers, as the batch posted it
    // twice. A voucher under another id would not be compared here, though its leaves would still
    // show in the list of leaves below.
    for (const char* id : {"INV-1", "RCT-1", "B-1"}) {
      vouchers.push_back(store.ledger().vouchers_with_id(id));
    }
    leaves = store.bus().spine().leaves();
  }
};

// Compares filed vouchers field by field. A line's GST detail sits behind a shared pointer, so
// comparing the pointers would tell two equal reopened copies apart by address. A field added to
// Voucher or VoucherEntry has to be added here too, or its loss on reopening goes unseen. The
// cancelled flag is not compared.
bool same(const std::vector<std::vector<FiledVoucher>>& a,
          const std::vector<std::vector<FiledVoucher>>& b) {
  // The sizes are compared before the indexing at each level, so the second list is never read
  // past its end when a voucher or a line is missing.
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
        // The two null tests come before the dereference: once they agree, a non-null e.tax means
        // f.tax is non-null as well, and the details are compared by value. Lines that both have
        // no detail count as equal.
        if (e.ledger_id != f.ledger_id || e.line_narration != f.line_narration ||
            e.amount_paisa != f.amount_paisa || e.is_debit != f.is_debit ||
            (e.tax == nullptr) != (f.tax == nullptr) || (e.tax && *e.tax != *f.tax)) {
          return false;
        }
      }
    }
  }
  return true;
}

// Keeps a day's books, closes them, opens them again and compares everything that was read before.
// Then it goes on posting to the reopened books, closes them once more and looks for the
// additions, so that both the first writing of a store and the extension of an existing one are
// covered.
TEST_F(StoreTest, ReopenedBooksAreTheBooksThatWereKept) {
  std::optional<Snapshot> kept;
  SpineAnchor anchor;
  {
    BookStore store = open_ok();
    EXPECT_EQ(store.ledger().voucher_count(), 0u);
    // A store that has just been created holds no leaf, and its head is the word "EMPTY" where a
    // hash would otherwise stand. The first leaf links to this.
    EXPECT_EQ(store.bus().head_hash(), "EMPTY");
    keep_a_day(store.ledger());
    // An event that is not a posting or a win may be published directly and takes a single leaf
    // without a record. With the 11 leaves of the day's books it makes the 12 expected further
    // down; the two refused publications after it add none.
    ASSERT_TRUE(store.bus().publish(FinancialsUpdated{1, 2, 3}).has_value());
    // Postings and wins are the ledger's and the CRM's to announce on stored books.
    EXPECT_EQ(store.bus().publish(VoucherCreated{"FAKE", "F8", 1, "EMPTY"}).error().kind(),
              ErrorKind::kInvalidArgument);
    EXPECT_EQ(store.bus().publish(DealWon{"deal_x", "X", std::nullopt, 1, "won"}).error().kind(),
              ErrorKind::kInvalidArgument);
    kept.emplace(store);
    anchor = store.bus().spine().anchor();
  }
  ASSERT_EQ(kept->leaves.size(), 12u);  // with the records of 3 accounts and 4 vouchers
  // The second clock starts an hour after the first one, 3,600,000 ms later, so the leaves added
  // after reopening are not dated before those already kept.
  StoreOptions options = at(1765796400000);
  // Handing in the saved anchor makes opening check that the file still contains that very head,
  // not merely that its chain is consistent in itself. A shortened or rewritten chain could hold
  // together and still fail this.
  options.anchor = anchor;
  std::optional<BookStore> store(open_ok(std::move(options)));
  const Snapshot reopened(*store);
  EXPECT_EQ(reopened.accounts, kept->accounts);
  EXPECT_TRUE(same(reopened.vouchers, kept->vouchers));
  EXPECT_EQ(reopened.leaves, kept->leaves);
  // The sale debits apex with 11800 and the receipt credits it with 5000, so the last line of the
  // statement must run to 6800.
  EXPECT_EQ(store->ledger().statement("apex")->lines.back().balance_paisa, 6800);
  // The keyed posting's retry is answered from the file: nothing moves.
  Voucher again;
  again.voucher_id = "RCT-1";
  again.entries = {dr("cash", 5000), cr("apex", 5000)};
  // The answer is the id of the voucher first posted under the key. Cash stays at 5200 afterwards;
  // had the retry been posted as a new voucher, it would stand at 10200.
  EXPECT_EQ(store->ledger().post_voucher(again, "till-1/42"), Result<std::string>("RCT-1"));
  EXPECT_EQ(store->ledger().account("cash")->balance_paisa, 5200);
  // The chain goes on from the kept head, and what is added is kept too.
  again.voucher_id = "RCT-2";
  // The same voucher under a new id and without a key is a new posting. It adds two leaves, the
  // announcement and the record of the voucher.
  ASSERT_TRUE(store->ledger().post_voucher(again).has_value());
  const std::vector<AuditLeaf> leaves = store->bus().spine().leaves();
  ASSERT_EQ(leaves.size(), anchor.leaf_count + 2);  // its leaf and its record's
  // Leaves are numbered from 1 but the vector is indexed from 0, so leaves[leaf_count] is the
  // first leaf after the anchor: with 12 leaves kept it is leaf 13. Its prev_hash must be the old
  // head, otherwise the chain would have been started anew.
  EXPECT_EQ(leaves[anchor.leaf_count].prev_hash, anchor.head_hash);
  EXPECT_TRUE(verify(leaves).has_value());
  const SpineAnchor later = store->bus().spine().anchor();
  // The optional has to be emptied first, because open_ok() runs before emplace destroys the old
  // value. Without this the file would still be held by the first store, opening would be refused
  // and the helper would abort.
  store.reset();  // closed before it is opened again
  store.emplace(open_ok());
  EXPECT_EQ(store->bus().spine().anchor().leaf_count, later.leaf_count);
  EXPECT_EQ(store->bus().head_hash(), later.head_hash);
}

// Two promises are tested for each path: the reason for a refusal is exact, and the refused file
// is left byte for byte as it was. A path that did not exist must not exist afterwards either.
TEST_F(StoreTest, RefusesFilesThatAreNotStoresAndWritesNothing) {
  const auto bytes_of = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string text = (dir_ / "notes.txt").string();
  std::ofstream(text) << "not a store\n";
  const std::string empty = (dir_ / "empty.books").string();
  // The braces are needed: with parentheses this statement would declare a variable called empty
  // instead of creating the file. The temporary stream is closed at once and leaves a file of zero
  // bytes.
  std::ofstream{empty};
  const std::string other = (dir_ / "other.db").string();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    // Creating a table makes SQLite write the file, so this is a real database and gets past the
    // check that refuses the text file. It lacks only what marks a store.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string newer = (dir_ / "newer.books").string();
  {
    // A real store is made first and closed at the end of the block, so that the version number
    // changed next is the one thing that sets the file apart from an acceptable store.
    Result<BookStore> store = BookStore::open(newer);
    ASSERT_TRUE(store.has_value()) << store.error();
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    // Version 8 is one above the newest this library knows, 7. Such a file has to be refused
    // instead of read, since the library cannot know what a later schema means. A schema change
    // that raises the library's version must change both numbers here.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 8", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  struct Case {
    const char* name;
    std::string path;
    ErrorKind kind;
    std::string message;
  };
  // The kinds separate a file that is not a store (malformed), a store from a later library
  // (unsupported version) and a path the system cannot serve (I/O error). Part of some texts, such
  // as "file is not a database", is SQLite's own message passed on.
  const Case cases[] = {
      {"a text file", text, ErrorKind::kMalformed,
       text + " is not a store: file is not a database"},
      {"an empty file", empty, ErrorKind::kMalformed, empty + " is an empty file, not a store"},
      {"an SQLite file of another kind", other, ErrorKind::kMalformed,
       other + " is not a store: an SQLite file of another kind"},
      {"a newer schema", newer, ErrorKind::kUnsupportedVersion,
       newer + " has schema version 8, newer than this library's 7"},
      {"a directory", dir_.string(), ErrorKind::kIoError,
       dir_.string() + " is a directory, not a store"},
      {"a path that cannot be created", (dir_ / "no" / "such" / "x.books").string(),
       ErrorKind::kIoError,
       "cannot open " + (dir_ / "no" / "such" / "x.books").string() +
           ": unable to open database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before opening, as the opening itself might create the file. A directory has no bytes
    // to compare, so for it, and for a path that does not exist, the earlier content is left empty
    // and the comparison below is skipped.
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
  // The directories above the refused path were not made either: opening does not create missing
  // parents.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

TEST_F(StoreTest, OneProcessAtATimeKeepsAStoreOpen) {
  // An optional is used so that the test decides when the store closes: while it holds a value,
  // further openings must fail, and reset() gives the file up.
  std::optional<BookStore> store(open_ok());
  // The message for a second opening in the same process differs from the one the tool prints
  // below for another process, so a user can tell which of the two holds the file.
  EXPECT_EQ(error_of(BookStore::open(path_)),
            Error(ErrorKind::kUnavailable, path_ + " is open already in this process"));
  // The same file by another name is the same store.
  EXPECT_EQ(error_of(BookStore::open((dir_ / "." / "shop.books").string())).kind(),
            ErrorKind::kUnavailable);
#if defined(HALVERCOTT_BOOKS)
  // The tool runs as a process of its own while this test still holds the store. Its status 2 says
  // the command could not be carried out, as opposed to 1, which its check gives for books that do
  // not hold.
  EXPECT_EQ(books_tool(path_ + " check"),
            (std::pair<int, std::string>{
                2, "halvercott-books: " + path_ + " is open in another process\n"}));
#endif
  store.reset();
  EXPECT_TRUE(BookStore::open(path_).has_value());  // closed, it can be opened again
}

// Each tampering with a closed store is refused at opening, naming what is wrong.
TEST_F(StoreTest, RefusesTamperedBooksNamingTheFault) {
  // Kept while the books are still whole; one case in the table below needs it to notice a chain
  // that was rewritten consistently.
  SpineAnchor anchor;
  {
    BookStore store = open_ok();
    keep_a_day(store.ledger());
    anchor = store.bus().spine().anchor();
  }
  const std::filesystem::path pristine = dir_ / "pristine.books";
  // The copy is made after the block above has closed the store, so the file is complete and no
  // longer being written.
  std::filesystem::copy_file(path_, pristine);
  // A rewritten suffix: the last leaf replaced by a forged one whose hash is recomputed.
  const AuditLeaf forged = [&] {
    // The forged leaf 11 must link to the hash of leaf 10, which is leaves()[9] because the vector
    // counts from 0. With a proper link and a recomputed hash the chain is sound in itself, and
    // only the anchor can expose it. The store opened for this is closed again when the lambda
    // returns.
    BookStore store = open_ok();
    return test_support::forged_leaf(store.bus().spine().leaves()[9].leaf_hash, 11);
  }();
  // with_anchor is set where a case should also be judged against the head saved before the
  // tampering. The other cases are opened without it, which shows that the file alone gives the
  // fault away.
  struct Case {
    const char* name;
    std::string sql;
    bool with_anchor;
    ErrorKind kind;
    std::string message;
  };
  // The chain: leaves 1 to 3 open the accounts; each voucher's VoucherCreated leaf is followed
  // by its record: INV-1 at 4 (5), RCT-1 at 6 (7), the batch's B-1 at 8 (9) and 10 (11).
  const std::string inv = "vouchers: leaf 4 (INV-1): differs from leaf 5, which records it";
  // A voucher's rows are compared as a whole with the record that follows its leaf, so one message
  // serves for amounts, sides, narrations, GST detail and retry keys alike. It names the voucher's
  // leaf and the leaf holding its record.
  const std::string rct = "vouchers: leaf 6 (RCT-1): differs from leaf 7, which records it";
  const std::string apex = "accounts: apex: differs from leaf 3, which records it";
  // Many cases come in pairs: the change alone, then with the balances mended to get past the
  // sums. Deleting the voucher at leaf 10 leaves cash at 5200 against lines summing to 5100, so
  // the sums catch it; with the balance lowered by 100 the sums agree, and the VoucherCreated leaf
  // left without its voucher is what gets named. Each expected text thus also fixes which check
  // speaks first when several would fail.
  const Case cases[] = {
      {"a changed balance",
       "UPDATE accounts SET balance_paisa = balance_paisa + 1 WHERE id = 'cash'", false,
       ErrorKind::kInconsistent,
       "accounts: cash: balance_paisa is 5201, its voucher lines sum to 5200"},
      {"a changed line amount",
       "UPDATE voucher_lines SET amount_paisa = 5001 WHERE leaf_index = 6 AND line = 0", false,
       ErrorKind::kInconsistent, rct},
      {"a line's unit changed", "UPDATE voucher_lines SET tax_unit = 'KGS' WHERE leaf_index = 4",
       false, ErrorKind::kInconsistent, inv},
      {"a note's invoice taken off its line",
       "UPDATE voucher_lines SET tax_amends = NULL, tax_amends_date_ms = NULL", false,
       ErrorKind::kInconsistent, inv},
      {"both sides of a line changed",
       "UPDATE voucher_lines SET amount_paisa = 6000 WHERE leaf_index = 6", false,
       ErrorKind::kInconsistent, rct},
      {"a line moved to another account, both balances mended",
       "UPDATE voucher_lines SET ledger_id = 'sales' WHERE leaf_index = 6 AND line = 0; "
       "UPDATE accounts SET balance_paisa = balance_paisa - 5000 WHERE id = 'cash'; "
       "UPDATE accounts SET balance_paisa = balance_paisa - 5000 WHERE id = 'sales'",
       false, ErrorKind::kInconsistent, rct},
      {"a line's side turned",
       "UPDATE voucher_lines SET is_debit = 1 - is_debit WHERE leaf_index = 6", false,
       ErrorKind::kInconsistent, rct},
      {"a line's narration", "UPDATE voucher_lines SET line_narration = 'x' WHERE leaf_index = 4",
       false, ErrorKind::kInconsistent, inv},
      {"a line's GST rate", "UPDATE voucher_lines SET tax_rate_bps = 2800 WHERE leaf_index = 4",
       false, ErrorKind::kInconsistent, inv},
      {"a voucher's narration", "UPDATE vouchers SET narration = 'x' WHERE leaf_index = 4", false,
       ErrorKind::kInconsistent, inv},
      {"a voucher's number", "UPDATE vouchers SET voucher_number = 1043 WHERE leaf_index = 4",
       false, ErrorKind::kInconsistent, inv},
      {"a voucher's date", "UPDATE vouchers SET timestamp_ms = 1 WHERE leaf_index = 4", false,
       ErrorKind::kInconsistent, inv},
      {"a voucher's GST rate", "UPDATE vouchers SET gst_rate_bps = 2011 WHERE leaf_index = 4",
       false, ErrorKind::kInconsistent, inv},
      {"a voucher's HSN code", "UPDATE vouchers SET hsn_sac = NULL WHERE leaf_index = 4", false,
       ErrorKind::kInconsistent, inv},
      {"a retry key changed", "UPDATE retry_keys SET retry_key = 'till-1/43'", false,
       ErrorKind::kInconsistent, rct},
      {"a retry key deleted", "DELETE FROM retry_keys", false, ErrorKind::kInconsistent, rct},
      {"a retry key added to a posting made without",
       "INSERT INTO retry_keys VALUES ('till-1/44', 8)", false, ErrorKind::kInconsistent,
       "vouchers: leaf 8 (B-1): differs from leaf 9, which records it"},
      {"a retry key naming no voucher", "INSERT INTO retry_keys VALUES ('till-1/44', 7)", false,
       ErrorKind::kInconsistent, "retry_keys: till-1/44: names leaf 7, which announced no voucher"},
      {"an account's name", "UPDATE accounts SET name = 'Apex Ltd' WHERE id = 'apex'", false,
       ErrorKind::kInconsistent, apex},
      {"an account's group", "UPDATE accounts SET account_group = 5 WHERE id = 'apex'", false,
       ErrorKind::kInconsistent, apex},
      {"an account's GSTIN", "UPDATE accounts SET gstin = NULL WHERE id = 'apex'", false,
       ErrorKind::kInconsistent, apex},
      {"an account's name no longer UTF-8",
       "UPDATE accounts SET name = CAST(X'41FF' AS TEXT) WHERE id = 'apex'", false,
       ErrorKind::kInconsistent, "accounts: apex: a text of the books is not valid UTF-8"},
      {"an account added", "INSERT INTO accounts VALUES ('ghost', 'Ghost', NULL, 3, 0)", false,
       ErrorKind::kInconsistent, "accounts: ghost: no AccountOpened leaf records it"},
      {"an account removed with its lines and vouchers",
       "DELETE FROM accounts WHERE id = 'apex'; DELETE FROM voucher_lines WHERE leaf_index < 8; "
       "DELETE FROM vouchers WHERE leaf_index < 8; DELETE FROM retry_keys; "
       "UPDATE accounts SET balance_paisa = 200 WHERE id = 'cash'; "
       "UPDATE accounts SET balance_paisa = -200 WHERE id = 'sales'",
       false, ErrorKind::kInconsistent,
       "leaves: leaf 4: a VoucherCreated event without its voucher"},
      {"a deleted voucher row", "DELETE FROM vouchers WHERE leaf_index = 8", false,
       ErrorKind::kInconsistent, "voucher_lines: lines at leaf 8 belong to no voucher"},
      {"a deleted voucher with its lines",
       "DELETE FROM vouchers WHERE leaf_index = 10; DELETE FROM voucher_lines WHERE leaf_index = "
       "10",
       false, ErrorKind::kInconsistent,
       "accounts: cash: balance_paisa is 5200, its voucher lines sum to 5100"},
      {"a voucher deleted with its lines, the balances mended",
       "DELETE FROM vouchers WHERE leaf_index = 10; DELETE FROM voucher_lines WHERE leaf_index = "
       "10; "
       "UPDATE accounts SET balance_paisa = balance_paisa - 100 WHERE id = 'cash'; "
       "UPDATE accounts SET balance_paisa = balance_paisa + 100 WHERE id = 'sales'",
       false, ErrorKind::kInconsistent,
       "leaves: leaf 10: a VoucherCreated event without its voucher"},
      {"a voucher added with its lines, the balances mended",
       "INSERT INTO vouchers SELECT 11, 'B-1', voucher_type, narration, hsn_sac, voucher_number, "
       "timestamp_ms, gst_rate_bps FROM vouchers WHERE leaf_index = 10; "
       "INSERT INTO voucher_lines (leaf_index, line, ledger_id, amount_paisa, is_debit) "
       "SELECT 11, line, ledger_id, amount_paisa, is_debit FROM voucher_lines WHERE leaf_index = "
       "10; "
       "UPDATE accounts SET balance_paisa = balance_paisa + 100 WHERE id = 'cash'; "
       "UPDATE accounts SET balance_paisa = balance_paisa - 100 WHERE id = 'sales'",
       false, ErrorKind::kInconsistent,
       "vouchers: leaf 11 (B-1): no VoucherRecorded leaf records it"},
      {"lines after the last voucher",
       "INSERT INTO voucher_lines (leaf_index, line, ledger_id, amount_paisa, is_debit) "
       "VALUES (19, 0, 'cash', 1, 1)",
       false, ErrorKind::kInconsistent, "voucher_lines: lines at leaf 19 belong to no voucher"},
      {"a voucher whose leaf is gone, the chain ending before it",
       "DELETE FROM leaves WHERE leaf_index >= 10", false, ErrorKind::kInconsistent,
       "vouchers: leaf 10 (B-1): no such leaf"},
      {"a voucher whose record is gone, the chain ending before it",
       "DELETE FROM leaves WHERE leaf_index = 11", false, ErrorKind::kInconsistent,
       "vouchers: leaf 10 (B-1): no VoucherRecorded leaf records it"},
      {"an older schema version, for the rows to go unchecked",
       "PRAGMA user_version = 3; UPDATE vouchers SET narration = 'x' WHERE leaf_index = 4", false,
       ErrorKind::kInconsistent,
       "leaves: leaf 1: an AccountOpened record in a store whose schema version says it keeps "
       "none"},
      {"schema version 0", "PRAGMA user_version = 0", false, ErrorKind::kMalformed,
       path_ + " is not a store: no schema version"},
      {"a table dropped", "DROP TABLE voucher_lines", false, ErrorKind::kIoError,
       path_ + ": no such table: voucher_lines"},
      {"a changed leaf", "UPDATE leaves SET timestamp_ms = timestamp_ms + 1 WHERE leaf_index = 2",
       false, ErrorKind::kChainBroken, "leaves: leaf 2: leaf_hash does not match the leaf's bytes"},
      {"a rewritten suffix, against the saved anchor",
       "UPDATE leaves SET timestamp_ms = " + std::to_string(forged.timestamp_ms) +
           ", leaf_hash = '" + forged.leaf_hash + "', event_json = '" + forged.event_json +
           "' WHERE leaf_index = 11; DELETE FROM leaves WHERE leaf_index > 11",
       true, ErrorKind::kAnchorMismatch, "leaves: leaf 11: anchored leaf has a different hash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The anchor is passed only where the case asks for it. The saved anchor names leaf 11, so
    // giving it to the cases that delete leaves would let the anchor's check answer in place of
    // the one being tested.
    expect_refused(pristine, c.sql, Error(c.kind, c.message),
                   c.with_anchor ? std::optional(anchor) : std::nullopt);
  }
  // At the anchored leaf itself, a broken link is named as such, whether the leaf is the one
  // anchored or another: the anchor's own check at that leaf does not hide it.
  const std::string third = [&] {
    test_support::copy_over(pristine, path_);
    std::filesystem::remove(BookStore::anchor_path(path_));
    // leaves()[2] is leaf 3, the leaf whose link is broken below. The hash is returned by value,
    // so it outlives the temporary store, which closes at the end of this statement and leaves the
    // file free for expect_refused.
    return open_ok().bus().spine().leaves()[2].leaf_hash;
  }();
  // The first round anchors leaf 3 by its true hash, which the tampering leaves in place, so the
  // anchor alone would be satisfied. The second anchors it by a wrong hash, which alone would be a
  // mismatch. Both must report the broken link.
  for (const std::string& anchored : {third, std::string(64, 'a')}) {
    SCOPED_TRACE(anchored);
    expect_refused(
        pristine,
        "UPDATE leaves SET prev_hash = '" + std::string(64, '0') + "' WHERE leaf_index = 3",
        Error(ErrorKind::kChainBroken,
              "leaves: leaf 3: prev_hash does not link to the previous leaf"),
        SpineAnchor{3, anchored});
  }
}

// Changes kept by the store (an alteration, a cancellation, a closing) are bound to their leaves
// like every other row: changed, removed or made up, each is named.
TEST_F(StoreTest, RefusesTamperedChangesNamingTheFault) {
  {
    BookStore store = open_ok();
    keep_a_day(store.ledger());
    // Leaves 1 to 11 as in the table above; then the changes at 12, 13 and 14.
    Voucher more = store.ledger().voucher_at(6)->voucher;
    // Both sides are raised together from 5000 to 7000, since an altered voucher has to balance
    // like a new one.
    more.entries[0].amount_paisa = more.entries[1].amount_paisa = 7000;
    // A change is addressed by the voucher's leaf, 6 for RCT-1, not by its id, which need not be
    // unique: B-1 stands at leaves 8 and 10. The last argument is a retry key belonging to the
    // alteration itself.
    ASSERT_TRUE(store.ledger().alter_voucher(6, more, "meera", "fix-6").has_value());
    ASSERT_TRUE(store.ledger().cancel_voucher(8, "ravi").has_value());
    ASSERT_TRUE(store.ledger().close_books(parse_day("2025-12-14"), "meera").has_value());
    // Each change takes one leaf that both announces and records it, unlike a posting with its
    // two: 11 leaves of the day's books and 3 changes make 14. That is why the messages below say
    // that leaf 12 differs from leaf 12.
    EXPECT_EQ(store.bus().leaf_count(), 14u);
  }
  const std::filesystem::path pristine = dir_ / "pristine.books";
  std::filesystem::copy_file(path_, pristine);
  {
    std::filesystem::remove(BookStore::anchor_path(path_));
    BookStore reopened = open_ok();
    // The altered receipt brings 7000 and the B-1 at leaf 10 brings 100. The B-1 at leaf 8 is
    // cancelled and no longer counts, so cash comes to 7100.
    EXPECT_EQ(reopened.ledger().account("cash")->balance_paisa, 7100);
    EXPECT_TRUE(reopened.ledger().voucher_at(8)->cancelled);
    EXPECT_EQ(reopened.ledger().closed_through(), parse_day("2025-12-14"));
    EXPECT_EQ(reopened.ledger().edit_log().size(), 3u);
    // The key of the alteration stands: the alteration repeated changes nothing, and anything
    // else brought with its key is refused, not reported done.
    Voucher more = reopened.ledger().voucher_at(6)->voucher;
    // The voucher read back is the altered one, so this repeats the alteration exactly, key
    // included. It is answered with the id and adds no leaf. value_or("") turns a refusal into a
    // plain mismatch instead of a dereference of an empty result.
    EXPECT_EQ(reopened.ledger().alter_voucher(6, more, "meera", "fix-6").value_or(""), "RCT-1");
    EXPECT_EQ(reopened.bus().leaf_count(), 14u);
    EXPECT_EQ(reopened.ledger().cancel_voucher(6, "meera", "fix-6").error().kind(),
              ErrorKind::kAlreadyExists);
    EXPECT_FALSE(reopened.ledger().voucher_at(6)->cancelled);
  }
  // No error kind is listed because each of these cases must be refused as inconsistent; the loop
  // below supplies it.
  struct Case {
    const char* name;
    std::string sql;
    std::string message;
  };
  // The new version of an altered voucher is kept in the voucher tables under the alteration's own
  // leaf, 12, which is why two cases edit rows there. The mended cases keep debits, credits and
  // balances in step: raising the altered amount from 7000 to 8000 moves cash up by 1000 and apex
  // down by 1000. The sums then agree, and the comparison with the record on the leaf has to find
  // the change.
  const Case cases[] = {
      {"another user", "UPDATE book_changes SET user_name = 'x' WHERE leaf_index = 12",
       "book_changes: leaf 12: differs from leaf 12, which records it"},
      {"the altered version's amount, balances mended",
       "UPDATE voucher_lines SET amount_paisa = 8000 WHERE leaf_index = 12; "
       "UPDATE accounts SET balance_paisa = balance_paisa + 1000 WHERE id = 'cash'; "
       "UPDATE accounts SET balance_paisa = balance_paisa - 1000 WHERE id = 'apex'",
       "book_changes: leaf 12: differs from leaf 12, which records it"},
      {"the cancellation removed, balances mended",
       "DELETE FROM book_changes WHERE leaf_index = 13; "
       "UPDATE accounts SET balance_paisa = balance_paisa + 100 WHERE id = 'cash'; "
       "UPDATE accounts SET balance_paisa = balance_paisa - 100 WHERE id = 'sales'",
       "leaves: leaf 13: a VoucherCancelled record whose row is missing"},
      {"the cancellation of another voucher",
       "UPDATE book_changes SET voucher_leaf = 10 WHERE leaf_index = 13",
       "book_changes: leaf 13: differs from leaf 13, which records it"},
      {"another closing day",
       "UPDATE book_changes SET closed_through = '2030-01-01' WHERE leaf_index = 14",
       "book_changes: leaf 14: differs from leaf 14, which records it"},
      {"a closing day that is none",
       "UPDATE book_changes SET closed_through = '2025-02-30' WHERE leaf_index = 14",
       "book_changes: leaf 14: closed_through 2025-02-30 is not a day"},
      {"a kind that is none", "UPDATE book_changes SET kind = 9 WHERE leaf_index = 13",
       "book_changes: leaf 13: kind 9 is not a kind of change"},
      {"an alteration without its version",
       "DELETE FROM vouchers WHERE leaf_index = 12; DELETE FROM voucher_lines WHERE leaf_index = "
       "12",
       "book_changes: leaf 12: an alteration without its new version in vouchers"},
      {"a change made up on a leaf of its own",
       "INSERT INTO book_changes VALUES (5, 2, 4, NULL, 'x')",
       "book_changes: leaf 5: no VoucherCancelled leaf records it"},
      {"the alteration's key removed", "DELETE FROM retry_keys WHERE retry_key = 'fix-6'",
       "book_changes: leaf 12: differs from leaf 12, which records it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(pristine, c.sql, Error(ErrorKind::kInconsistent, c.message));
  }
}

// The accountant's questions get the same answers from books in memory and from stored books,
// before and after the store is reopened: random vouchers dated over two months, some entered
// late, some altered or cancelled, the books closed for a while and reopened.
TEST_F(StoreTest, StoredBooksAnswerAsTheSameBooksInMemory) {
  // The seed is fixed, and the C++ standard prescribes the numbers this engine gives. Together
  // with plain remainders in place of library distributions, whose results may differ between
  // implementations, this makes a failing run repeatable elsewhere.
  std::mt19937_64 random(7);
  constexpr std::int64_t kStart = 1775000000000;  // 2026-04-01 in India
  constexpr std::int64_t kDay = 24 * 3600 * 1000;
  // Both books are given the same fixed clock, 70 days after the start. Vouchers are dated on days
  // 0 to 59, so none of them lies in the future.
  EventBus bus = EventBus::create(fixed_wall_clock(kStart + 70 * kDay));
  Ledger memory(bus);
  StoreOptions options;
  options.clock = fixed_wall_clock(kStart + 70 * kDay);
  std::optional<BookStore> store(open_ok(std::move(options)));
  const std::vector<std::pair<std::string, AccountGroup>> accounts = {
      {"cash", AccountGroup::Cash},          {"bank", AccountGroup::Bank},
      {"sales", AccountGroup::Sales},        {"apex", AccountGroup::Debtor},
      {"gst", AccountGroup::DutiesAndTaxes}, {"rent", AccountGroup::IndirectExpense},
      {"capital", AccountGroup::Capital}};
  for (const auto& [id, group] : accounts) {
    // The accounts must be opened identically in both books. In the store each opening also adds a
    // record to the chain, in memory it does not, and from here on the leaf numbers of the two
    // differ.
    ASSERT_TRUE(memory.add_account(id, id, group).has_value());
    ASSERT_TRUE(store->ledger().add_account(id, id, group).has_value());
  }
  // Ids are drawn from 100 values for some 400 steps, so many repeat, and dates jump back and
  // forth over 60 days, so many vouchers are entered late. The debit and the credit may fall on
  // the same account. The narration carries the number of the step, which makes a voucher
  // recognisable in the compared text.
  const auto random_voucher = [&](const std::string& narration) {
    Voucher v;
    v.voucher_id = "V-" + std::to_string(random() % 100);
    v.narration = narration;
    v.timestamp_ms = kStart + static_cast<std::int64_t>(random() % 60) * kDay;
    const Paisa amount = 1 + random() % 100'000;
    // The elements of a braced list are evaluated from left to right, so the debit account is
    // drawn before the credit account on every compiler. In ordinary function arguments that order
    // would be open and the sequence could differ.
    v.entries = {dr(accounts[random() % accounts.size()].first, amount),
                 cr(accounts[random() % accounts.size()].first, amount)};
    return v;
  };
  // Each voucher's leaf in both books; a refusal names a leaf, which differs between them.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> posted;
  // Reduces a result to what both books can agree on: the id on success, the kind of the error on
  // failure. Whole errors are compared for postings below, where the texts must match as well.
  const auto outcome = [](const Result<std::string>& result) {
    return result ? *result : std::string(error_kind_name(result.error().kind()));
  };
  for (int i = 0; i < 400; ++i) {
    const std::string n = "n" + std::to_string(i);
    // From step 150 to step 249 the books are closed through day 20, so random vouchers dated up
    // to then meet the closed period. What matters is that both books take or refuse the same
    // ones.
    if (i == 150) {
      const BookDay day = day_of(kStart + 20 * kDay);
      ASSERT_TRUE(memory.close_books(day, "meera").has_value());
      ASSERT_TRUE(store->ledger().close_books(day, "meera").has_value());
    }
    if (i == 250) {
      ASSERT_TRUE(memory.close_books(std::nullopt, "ravi").has_value());
      ASSERT_TRUE(store->ledger().close_books(std::nullopt, "ravi").has_value());
    }
    // Two draws in ten are changes, 0 for an alteration and 1 for a cancellation, and the rest are
    // postings. While nothing has been posted yet there is nothing to change, and the step posts a
    // voucher instead.
    if (const std::uint64_t choice = random() % 10; choice < 2 && !posted.empty()) {
      const auto [in_memory, in_store] = posted[random() % posted.size()];
      if (choice == 0) {
        const Voucher v = random_voucher(n);
        // The key is made from the step's number, so no alteration is mistaken for the retry of an
        // earlier one. The target may already be cancelled or lie in the closed period; the two
        // outcomes must still agree.
        ASSERT_EQ(outcome(memory.alter_voucher(in_memory, v, "meera", "k" + n)),
                  outcome(store->ledger().alter_voucher(in_store, v, "meera", "k" + n)));
      } else {
        ASSERT_EQ(outcome(memory.cancel_voucher(in_memory, "ravi")),
                  outcome(store->ledger().cancel_voucher(in_store, "ravi")));
      }
      continue;
    }
    const Voucher v = random_voucher(n);
    const Result<std::string> kept = memory.post_voucher(v);
    ASSERT_EQ(kept, store->ledger().post_voucher(v));
    // In memory a posting adds one leaf, so its leaf is the current count. In the store its record
    // follows it, so the voucher's leaf is one before the count. The first posting, for example,
    // is leaf 1 in memory; in the store it is leaf 8 after 7 account records, its record is leaf
    // 9, and 9 - 1 = 8. Refused vouchers are not noted.
    if (kept) posted.emplace_back(bus.leaf_count(), store->bus().leaf_count() - 1);
  }
  // Writes the answers of a ledger as one text, so that two ledgers can be compared with a single
  // string comparison and a difference is readable. Leaf numbers are kept out of it on purpose,
  // because the two books number their leaves differently.
  const auto answers = [&accounts](const Ledger& ledger) {
    std::ostringstream out;
    const TrialBalance trial = *ledger.trial_balance();
    for (const LedgerAccount& a : trial.accounts) out << a.id << '=' << a.balance_paisa << ' ';
    out << trial.debit_total_paisa << '/' << trial.credit_total_paisa << '\n';
    for (const auto& [id, group] : accounts) {
      // Starting at day 10 makes the opening balance sum up earlier vouchers, and the limit of 40
      // lines can cut the page short. Both the carrying forward and the paging are thereby
      // compared.
      const StatementPage page =
          *ledger.statement(id, {.from_ms = kStart + 10 * kDay, .limit = 40});
      out << id << " from " << page.opening_balance_paisa << ':';
      for (const StatementLine& l : page.lines) {
        out << ' ' << l.date_ms << ' ' << l.voucher_id << ' ' << l.narration << ' ' << l.debit_paisa
            << '-' << l.credit_paisa << '=' << l.balance_paisa;
      }
      // The mark for the next page is a leaf number, which would differ between the books. The
      // narration of the voucher at that leaf is printed in its place, and this shows whether both
      // pages stop at the same voucher.
      if (page.next_after_leaf)
        out << " next " << ledger.voucher_at(*page.next_after_leaf)->voucher.narration;
      out << '\n';
    }
    for (const FiledVoucher& f : ledger.day_book(kStart + 5 * kDay, kStart + 9 * kDay)) {
      out << f.voucher.narration << (f.cancelled ? " cancelled " : " ");
    }
    const ProfitAndLoss pl = *profit_and_loss(ledger, kStart + 3 * kDay, kStart + 40 * kDay);
    out << "\nprofit " << pl.sales.total_paisa << ' ' << pl.indirect_expenses.total_paisa << ' '
        << pl.net_profit_paisa;
    const BalanceSheet sheet = *balance_sheet(ledger, kStart + 30 * kDay);
    out << "\nsheet " << sheet.capital.total_paisa << ' ' << sheet.net_profit_paisa << ' '
        << sheet.liabilities_total_paisa << '/' << sheet.assets_total_paisa << '\n';
    for (const BookChange& c : ledger.edit_log()) {
      // A closing or reopening has no voucher before or after it, and an alteration has no closing
      // day, so each optional part is tested before it is read and printed as a blank or a dash.
      out << static_cast<int>(c.kind) << ' ' << c.user << ' '
          << (c.before ? c.before->narration : "") << '>' << (c.after ? c.after->narration : "")
          << ' ' << (c.closed_through ? day_text(*c.closed_through) : "-") << '\n';
    }
    return out.str();
  };
  const std::string expected = answers(memory);
  // Makes sure that the random steps did produce changes. Without them the comparison of the edit
  // logs would hold trivially.
  EXPECT_NE(memory.edit_log().size(), 0u);
  EXPECT_EQ(answers(store->ledger()), expected);
  store.reset();
  // Now the answers must come from what was read back from the file, not from the state the store
  // built up while posting.
  store.emplace(open_ok());
  EXPECT_EQ(answers(store->ledger()), expected);
  // The books were opened again at step 250, and that has to survive the closing of the file as
  // well: no closing day may come back from the earlier entry.
  EXPECT_EQ(store->ledger().closed_through(), std::nullopt);
}

#if defined(HALVERCOTT_BOOKS)
// The tool on a store file: its output and its status.
TEST_F(StoreTest, TheBooksToolPrintsTheBooksAndChecksThem) {
  {
    StoreOptions options;
    // 2026-12-15 10:00 (the accounts' records, the sale and its record) and 10:05 in India.
    options.clock = test_support::scripted_clock(
        {1797309000000, 1797309000000, 1797309000000, 1797309000000, 1797309000000, 1797309300000});
    BookStore store = open_ok(std::move(options));
    Ledger& ledger = store.ledger();
    // The accounts are opened in the order cash, sales, apex but are expected below in the order
    // of their ids, so the listing cannot simply follow the order of entry.
    ASSERT_TRUE(ledger.add_account("cash_01", "Cash", AccountGroup::Cash).has_value());
    ASSERT_TRUE(ledger.add_account("sales_01", "Sales", AccountGroup::Sales).has_value());
    ASSERT_TRUE(ledger.add_account("apex", "Apex Global, Pune", AccountGroup::Debtor).has_value());
    Voucher sale;
    sale.voucher_id = "INV-1";
    // A comma and quotation marks in the narration, and a comma in the customer's name above,
    // force the CSV output to quote its fields and to double the marks inside.
    sale.narration = "Apex, \"pumps\"";
    sale.timestamp_ms = 1797309000000;  // dated as entered
    // 123456789 paisa are Rs 12,34,567.89 in Indian grouping: three digits, then groups of two.
    // After the receipt of 5000000 paisa apex stands at 118456789, which the text report must
    // print as 11,84,567.89.
    sale.entries = {dr("apex", 123456789), cr("sales_01", 123456789)};
    ASSERT_TRUE(ledger.post_voucher(sale).has_value());
    Voucher receipt;
    receipt.voucher_id = "RCT-1";
    receipt.voucher_type = VoucherType::Receipt;
    receipt.narration = "part";
    receipt.timestamp_ms = 1797309300000;
    receipt.entries = {dr("cash_01", 5000000), cr("apex", 5000000)};
    ASSERT_TRUE(ledger.post_voucher(receipt).has_value());
  }
  // A short name for the calls below, each of which starts the tool afresh. The store was closed
  // at the end of the block above, since the tool could not open it otherwise.
  const auto run = [&](const std::string& arguments) { return books_tool(arguments); };
  using Run = std::pair<int, std::string>;
  EXPECT_EQ(
      run(path_ + " trial-balance"),
      (Run{0,
           "Account   Name               Group                       Debit        Credit\n"
           "apex      Apex Global, Pune  Sundry debtors       11,84,567.89              \n"
           "cash_01   Cash               Cash in hand            50,000.00              \n"
           "sales_01  Sales              Sales                              12,34,567.89\n"
           "Total                                             12,34,567.89  12,34,567.89\n"}));
  // The CSV gives amounts as whole paisa without grouping, and the group both as a code and as a
  // name. The total row leaves name and group blank but keeps the same number of fields as the
  // others.
  EXPECT_EQ(run(path_ + " trial-balance --csv"),
            (Run{0,
                 "account,name,group,group_name,debit_paisa,credit_paisa\n"
                 "apex,\"Apex Global, Pune\",sundry_debtors,Sundry debtors,118456789,0\n"
                 "cash_01,Cash,cash,Cash in hand,5000000,0\n"
                 "sales_01,Sales,sales,Sales,0,123456789\n"
                 "total,,,,123456789,123456789\n"}));
  EXPECT_EQ(
      run(path_ + " statement apex --csv"),
      (Run{0,
           "date,leaf,entered_ms,voucher_id,type,type_name,narration,debit_paisa,credit_paisa,"
           "balance_paisa\n"
           ",,,,,,Opening balance,0,0,0\n"
           "2026-12-15,4,1797309000000,INV-1,F8,Sales,\"Apex, \"\"pumps\"\"\",123456789,0,"
           "123456789\n"
           "2026-12-15,6,1797309300000,RCT-1,F6,Receipt,part,0,5000000,118456789\n"}));
  // A single day as both ends must include everything on that day. The second voucher was entered
  // at 10:05, so an end taken at the start of the day would lose it.
  const Run statement = run(path_ + " statement apex --from 2026-12-15 --to 2026-12-15");
  EXPECT_EQ(statement.first, 0);
  EXPECT_NE(statement.second.find("Opening balance 0.00 Dr\n"), std::string::npos)
      << statement.second;
  EXPECT_NE(statement.second.find("2026-12-15  2026-12-15 10:05  RCT-1"), std::string::npos)
      << statement.second;
  EXPECT_NE(statement.second.find("11,84,567.89 Dr\n"), std::string::npos) << statement.second;
  // With a start after the last voucher there are no lines, and the opening balance carries
  // everything before it: 118456789, dated at the start asked for. Without a start, as in the next
  // check, the date stays blank and the balance is 0.
  EXPECT_EQ(run(path_ + " statement apex --csv --from 2026-12-16").second,
            "date,leaf,entered_ms,voucher_id,type,type_name,narration,debit_paisa,credit_paisa,"
            "balance_paisa\n"
            "2026-12-16,,,,,,Opening balance,0,0,118456789\n");
  EXPECT_EQ(run(path_ + " statement apex --csv --to 2026-12-14").second,
            "date,leaf,entered_ms,voucher_id,type,type_name,narration,debit_paisa,credit_paisa,"
            "balance_paisa\n"
            ",,,,,,Opening balance,0,0,0\n");
#if defined(HALVERCOTT_VERIFY)
  // The auditor rebuilds the books from the export alone: the same trial balance.
  const std::string exported = (dir_ / "shop.export").string();
  ASSERT_EQ(
      std::system((std::string(HALVERCOTT_BOOKS) + " " + path_ + " export > " + exported).c_str()),
      0);
  const std::string verify = std::string(HALVERCOTT_VERIFY) + " books ";
  // Two different programs must print identical text and return the same status, one reading the
  // store and the other only the exported chain. This holds only if the records on the leaves
  // carry all that the report needs.
  EXPECT_EQ(test_support::run_command(verify + exported), run(path_ + " trial-balance"));
  EXPECT_EQ(test_support::run_command(verify + exported + " --csv"),
            run(path_ + " trial-balance --csv"));
  {
    // Books kept in memory chain no records: their export does not carry them.
    EventBus bus = EventBus::create();
    Ledger memory(bus);
    ASSERT_TRUE(memory.add_account("cash", "Cash", AccountGroup::Cash));
    ASSERT_TRUE(memory.add_account("sales", "Sales", AccountGroup::Sales));
    Voucher sale;
    sale.voucher_id = "S-1";
    sale.entries = {dr("cash", 100), cr("sales", 100)};
    ASSERT_TRUE(memory.post_voucher(sale));
    // Overwrites the export made from the store. The stream is closed at the end of this block,
    // before the verifying program reads the file, so the content is complete by then.
    std::ofstream out(exported, std::ios::trunc);
    ASSERT_TRUE(write_audit_export(out, bus.spine()));
  }
  // Opening accounts in memory adds no leaf, so the sale is leaf 1, and no record follows it.
  EXPECT_EQ(test_support::run_command(verify + exported),
            (Run{1, "leaf 1: a VoucherCreated event without its record\n"}));
#endif
  EXPECT_EQ(run(path_ + " check").first, 0);
  EXPECT_EQ(
      run(path_ + " check --anchor 9:" + std::string(64, 'a')),
      (Run{1, "the books do not hold: leaves: leaf 8: chain ends before the anchored leaf\n"}));
  // One leaf short of its anchor, with the hash the next leaf would need to have, is short.
  EXPECT_EQ(
      run(path_ + " check --anchor 8:" + std::string(64, 'a')),
      (Run{1, "the books do not hold: leaves: leaf 8: chain ends before the anchored leaf\n"}));
  // Status 2 marks a request that cannot be carried out as given: an account that does not exist,
  // a date that is no day, an unknown command, a file that is not there. Status 1 is what the
  // checks above and below give for books that do not hold.
  EXPECT_EQ(run(path_ + " statement nobody").first, 2);
  EXPECT_EQ(run(path_ + " statement apex --from 2026-02-30").first, 2);
  EXPECT_EQ(run(path_ + " ledger").first, 2);
  EXPECT_EQ(run((dir_ / "out.txt").string() + " check").first, 2);
  // Only the stored balance is changed; the voucher lines still sum to 5000000. This comes last
  // because the store cannot be used any more afterwards.
  tamper("UPDATE accounts SET balance_paisa = 1 WHERE id = 'cash_01'");
  EXPECT_EQ(run(path_ + " check"),
            (Run{1,
                 "the books do not hold: accounts: cash_01: balance_paisa is 1, its voucher "
                 "lines sum to 5000000\n"}));
}
#endif

#if defined(HALVERCOTT_BOOKS)
// An accountant entering a day's vouchers without code: every good voucher posted, every bad
// line named with its reason, nothing of a bad voucher posted.
TEST_F(StoreTest, TheBooksToolPostsEnteredVouchersAndNamesEachBadLine) {
  using Run = std::pair<int, std::string>;
  // The tool creates the store here, so the whole path from an empty directory to posted books
  // runs without the library's own interface.
  ASSERT_EQ(books_tool(path_ + " create").first, 0);
  for (const char* account : {"cash Cash cash", "sales Sales sales", "gst GST duties_and_taxes",
                              "apex \"Apex Traders\" sundry_debtors"}) {
    ASSERT_EQ(books_tool(path_ + " accounts add " + account).first, 0) << account;
  }
  // A duplicate account is a refusal by the books and gives status 1. The unknown group "drawer"
  // in the next call is a mistake in the command itself and gives status 2.
  EXPECT_EQ(books_tool(path_ + " accounts add cash Cash cash"),
            (Run{1, "refused: Ledger ID cash already exists\n"}));
  EXPECT_EQ(books_tool(path_ + " accounts add till Till drawer").first, 2);
  const auto write = [&](const char* name, const std::string& text) {
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file. The path returned next therefore names a complete file, ready for a
    // redirection.
    std::ofstream((dir_ / name).string()) << text;
    return (dir_ / name).string();
  };
  const std::string day =
      write("day.csv",
            "voucher_id,date,type,narration,account,debit,credit,retry_key\n"
            "S-1,2026-12-16,sales,\"Counter sale, 2 pumps\",cash,11800.00,,till/1\n"
            "S-1,2026-12-16,sales,,sales,,10000,\n"
            "S-1,2026-12-16,sales,,gst,,1800,\n"
            "S-2,2026-12-16,sales,\"To Apex \"\"A, B\"\" store\",apex,236.5,,\n"
            "S-2,2026-12-16,sales,To Apex,sales,,236.50,\n"
            "X-1,2026-12-16,sales,unknown account,till,10,,\n"
            "X-1,2026-12-16,sales,unknown account,sales,,10,\n"
            "X-2,2026-12-16,sales,unbalanced,cash,10,,\n"
            "X-2,2026-12-16,sales,unbalanced,sales,,9,\n"
            "X-3,2026-12-32,sales,bad date,cash,10,,\n"
            "X-4,2026-12-16,sales,bad amount,cash,1.234,,\n"
            "X-5,2026-12-16,sales,both sides,cash,1,1,\n"
            "X-6,2026-12-16,sale,bad type,cash,1,,\n"
            "X-7,2026-12-16,sales,\"a field, quoted\n"
            "X-8,2026-12-16,sales,too few fields,cash,1\n");
  // Rows are counted from the header as 1 and grouped by voucher id: S-1 takes rows 2 to 4, S-2
  // rows 5 and 6, X-1 rows 7 and 8. A fault of a whole voucher, such as an imbalance, is reported
  // at its first row. The field left open in X-7 ends with its row, so X-8 is still read and named
  // separately. Two good vouchers and eight refusals add up to the last line.
  EXPECT_EQ(books_tool(path_ + " post --csv < " + day),
            (Run{1,
                 "line 7: refused: Ledger ID till not found\n"
                 "line 9: refused: Unbalanced Voucher: Sum(Debits) does not match Sum(Credits)\n"
                 "line 11: refused: date \"2026-12-32\" is not a day, YYYY-MM-DD or DD-MM-YYYY\n"
                 "line 12: refused: amount \"1.234\" is not rupees (digits, a point and at most "
                 "two more)\n"
                 "line 13: refused: line on cash: give a debit or a credit, not both\n"
                 "line 14: refused: type \"sale\" is not a voucher type\n"
                 "line 15: refused: a quoted field runs past the end of its line\n"
                 "line 16: refused: a row has 6 fields, not 8\n"
                 "posted 2 vouchers, already posted 0, refused 8\n"}));
  // Again: the keyed voucher posts nothing; the unkeyed one is posted a second time.
  EXPECT_TRUE(books_tool(path_ + " post --csv < " + day)
                  .second.ends_with("posted 1 vouchers, already posted 1, refused 8\n"));
  // A doubled quotation mark inside a quoted field is one mark, and the field stays quoted past
  // it: the comma after it is the narration's.
  const std::string s2 = books_tool(path_ + " vouchers S-2 --csv").second;
  std::size_t rows = 0;
  // Counts the occurrences by searching on from one past each match; the loop ends when nothing
  // more is found. The pattern contains the narration as the CSV must write it, with quotes around
  // the field and doubled marks inside.
  for (std::size_t at = 0;
       (at = s2.find(",S-2,F8,Sales,\"To Apex \"\"A, B\"\" store\",,", at)) != std::string::npos;
       ++at) {
    ++rows;
  }
  // The second row of S-2 carried a shorter narration, yet all four printed rows show the first
  // one. A voucher has one narration, taken from its first row.
  EXPECT_EQ(rows, 4u) << s2;  // S-2 posted twice, each with two lines
  // S-1 was posted once and S-2 twice. Apex owes 2 x 23650 = 47300, and sales come to 1000000 +
  // 47300 = 1047300. The input's 236.5 and 236.50 count as the same amount, or S-2 would not have
  // balanced.
  EXPECT_EQ(books_tool(path_ + " trial-balance --csv"),
            (Run{0,
                 "account,name,group,group_name,debit_paisa,credit_paisa\n"
                 "apex,Apex Traders,sundry_debtors,Sundry debtors,47300,0\n"
                 "cash,Cash,cash,Cash in hand,1180000,0\n"
                 "gst,GST,duties_and_taxes,Duties and taxes,0,180000\n"
                 "sales,Sales,sales,Sales,0,1047300\n"
                 "total,,,,1227300,1227300\n"}));
  const std::string lines =
      write("day.jsonl",
            R"({"voucher_id":"R-1","date":"2026-12-17","type":"receipt","retry_key":"r1",)"
            R"("lines":[{"account":"cash","debit":"100"},{"account":"apex","credit":"100"}]})"
            "\n"
            "\n"
            R"({"voucher_id":"R-2","date":"2026-12-17","type":"receipt","lines":[)"
            "\n"
            R"({"voucher_id":"R-3","date":"2026-12-17","type":"receipt","lines":[]})"
            "\n"
            R"({"voucher_id":"R-4","date":"2026-12-17","type":"receipt","amount":"5",)"
            R"("lines":[{"account":"cash","debit":"5"},{"account":"apex","credit":"5"}]})"
            "\n"
            R"({"voucher_id":"R-5","date":"2026-12-17","type":"receipt",)"
            R"("lines":[{"account":"cash","debit":5},{"account":"apex","credit":"5"}]})"
            "\n"
            R"({"voucher_id":"R-6","date":"2026-12-17","type":"receipt",)"
            R"("lines":[{"account":"cash","debit":"0"},{"account":"apex","credit":"0"}]})"
            "\n");
  EXPECT_EQ(books_tool(path_ + " post < " + lines),
            (Run{1,
                 "line 3: refused: not JSON\n"
                 "line 4: refused: no lines: \"lines\" is an array of {\"account\", \"debit\" or "
                 "\"credit\"}\n"
                 "line 5: refused: unknown field \"amount\"\n"
                 "line 6: refused: debit is not a text\n"
                 "line 7: refused: amount \"0\" is not rupees (digits, a point and at most two "
                 "more)\n"
                 "posted 1 vouchers, already posted 0, refused 5\n"}));
  // The first line of this input is JSON and not the expected header, so the file is turned away
  // as a whole with status 2. This differs from single refused vouchers, which give status 1.
  EXPECT_EQ(books_tool(path_ + " post --csv < " + lines).first, 2);  // no CSV header
#if !defined(_WIN32)  // a missing input is the shell's refusal, and cmd's status differs
  EXPECT_EQ(books_tool(path_ + " post < " + (dir_ / "missing.jsonl").string()).first, 2);
#endif
  // Keyed, posted once only, whichever command brings it again.
  EXPECT_TRUE(books_tool(path_ + " post < " + lines)
                  .second.ends_with("posted 0 vouchers, already posted 1, refused 5\n"));
  // Opened for reading only, to look without changing anything. S-1 brought 1180000 paisa and R-1
  // another 10000; S-2 did not touch cash, and the repeated runs added nothing to it.
  EXPECT_EQ(BookStore::open(path_, {.read_only = true})->ledger().account("cash")->balance_paisa,
            1180000 + 10000);
}

// A voucher is one unit: a bad row in its middle, a short first row or a narration in another
// encoding refuses it whole, once, naming the row; the rest of the input is posted. And a GSTIN
// is refused where it enters.
// Posting a file again: what its retry keys already posted is counted apart from what is
// posted; a cancelled posting's key posts its voucher anew.
TEST_F(StoreTest, TheBooksToolTellsPostedFromAlreadyPostedAndACancelledKeyPostsAnew) {
  using Run = std::pair<int, std::string>;
  ASSERT_EQ(books_tool(path_ + " create").first, 0);
  for (const char* account : {"cash Cash cash", "sales Sales sales"}) {
    ASSERT_EQ(books_tool(path_ + " accounts add " + account).first, 0) << account;
  }
  const std::string day = (dir_ / "day.csv").string();
  // S-2B is a different voucher under the key of S-2. The key decides: it counts as already posted
  // and does not reach the books. S-3 has no key, so each run posts it again.
  std::ofstream(day) << "voucher_id,date,type,narration,account,debit,credit,retry_key\n"
                        "S-1,2026-12-17,sales,,cash,100,,till/1\n"
                        "S-1,2026-12-17,sales,,sales,,100,till/1\n"
                        "S-2,2026-12-17,sales,,cash,20,,till/2\n"
                        "S-2,2026-12-17,sales,,sales,,20,till/2\n"
                        "S-2B,2026-12-17,sales,,cash,3,,till/2\n"  // S-2's key: not posted
                        "S-2B,2026-12-17,sales,,sales,,3,till/2\n"
                        "S-3,2026-12-17,sales,,cash,4,,\n"
                        "S-3,2026-12-17,sales,,sales,,4,\n";
  const std::string post = path_ + " post --csv < " + day;
  EXPECT_EQ(books_tool(post), (Run{0, "posted 3 vouchers, already posted 1, refused 0\n"}));
  // On the second run the keys of S-1 and S-2 are both spent, which accounts for S-1, S-2 and S-2B
  // as already posted. Only the voucher without a key goes in.
  EXPECT_EQ(books_tool(post), (Run{0, "posted 1 vouchers, already posted 3, refused 0\n"}));
  ASSERT_EQ(books_tool(path_ + " cancel S-1 --user ravi").first, 0);
  // The cancellation has freed the key of S-1, so that voucher is posted anew next to S-3. The key
  // of S-2 still stands and answers for two vouchers. In the run after this the new S-1 holds its
  // key again.
  EXPECT_EQ(books_tool(post), (Run{0, "posted 2 vouchers, already posted 2, refused 0\n"}));
  EXPECT_EQ(books_tool(post), (Run{0, "posted 1 vouchers, already posted 3, refused 0\n"}));
  // S-1 twice (once cancelled), S-2 once, S-3 four times.
  EXPECT_EQ(BookStore::open(path_, {.read_only = true})->ledger().account("cash")->balance_paisa,
            10000 + 2000 + 4 * 400);
  // An alteration brought with a posting's key is refused, not reported done and left undone.
  const std::string fix = (dir_ / "fix.json").string();
  std::ofstream(fix) << R"({"voucher_id":"S-2","date":"2026-12-17","type":"sales",)"
                        R"("retry_key":"till/2","lines":[{"account":"cash","debit":"25"},)"
                        R"({"account":"sales","credit":"25"}]})";
  // The refusal must come before anything is changed, and the balance is read again below to prove
  // it. Had the alteration been carried out, cash would have risen by 500 paisa, from 20 to 25
  // rupees.
  EXPECT_EQ(books_tool(path_ + " alter S-2 --user ravi < " + fix),
            (Run{1,
                 "refused: the retry key till/2 was used by the posting of voucher S-2; an "
                 "alteration takes a key of its own\n"}));
  EXPECT_EQ(BookStore::open(path_, {.read_only = true})->ledger().account("cash")->balance_paisa,
            10000 + 2000 + 4 * 400);
}

TEST_F(StoreTest, TheBooksToolRefusesAVoucherWithABadRowWholeAndOnce) {
  using Run = std::pair<int, std::string>;
  ASSERT_EQ(books_tool(path_ + " create").first, 0);
  for (const char* account :
       {"cash Cash cash", "sales Sales sales", "bank Bank bank", "rent Rent indirect_expenses"}) {
    ASSERT_EQ(books_tool(path_ + " accounts add " + account).first, 0) << account;
  }
  const auto write = [&](const char* name, const std::string& text) {
    // Binary mode writes the bytes exactly as given on every platform. The inputs below contain a
    // byte-order mark and single bytes that are not valid UTF-8, and these must reach the tool
    // unchanged.
    std::ofstream((dir_ / name).string(), std::ios::binary) << text;
    return (dir_ / name).string();
  };
  // Saved by a spreadsheet: a byte-order mark before the header.
  const std::string day =
      write("day.csv",
            "\xEF\xBB\xBFvoucher_id,date,type,narration,account,debit,credit,retry_key\n"
            "P-9,2026-12-16,payment,rent,rent,100,,\n"
            "P-9,2026-12-16,payment,rent,bank,,100,\n"
            "P-9,2026-12-16,payment,rent, December,rent,100,,\n"
            "P-9,2026-12-16,payment,rent,bank,,100,\n"
            "S-1,2026-12-16,sales,short,cash,1\n"
            "S-1,2026-12-16,sales,short,sales,,1,\n"
            "W-1,2026-12-16,sales,caf\xE9,cash,5,,\n"
            "W-1,2026-12-16,sales,caf\xE9,sales,,5,\n"
            "Q-1,2026-12-16,sales,\"18\"\" pipe, 2 pcs\",cash,7,,\n"
            "Q-1,2026-12-16,sales,,sales,,7,\n"
            "OK-1,2026-12-16,sales,counter,cash,3,,\n"
            "OK-1,2026-12-16,sales,counter,sales,,3,\n");
  // The unquoted comma in "rent, December" splits the third row of P-9 into 9 fields. All four
  // rows of P-9 are refused with it, under one message. S-1 and W-1 likewise get one message each
  // at the first bad row, and Q-1 and OK-1 are the two posted. The mark before the header is
  // skipped, or the header would not be recognised.
  EXPECT_EQ(books_tool(path_ + " post --csv < " + day),
            (Run{1,
                 "line 4: refused: a row has 9 fields, not 8\n"
                 "line 6: refused: a row has 6 fields, not 8\n"
                 "line 8: refused: the line is not UTF-8 text (save the file as UTF-8, CSV UTF-8 "
                 "in a spreadsheet)\n"
                 "posted 2 vouchers, already posted 0, refused 3\n"}));
  // The doubled quotation mark becomes one, and the comma after it stays in the field. The second
  // row of Q-1 has no narration, which does not blank the one given by the first.
  EXPECT_EQ(BookStore::open(path_, {.read_only = true})
                ->ledger()
                .vouchers_with_id("Q-1")
                .at(0)
                .voucher.narration,
            "18\" pipe, 2 pcs");
  // The first two rows of P-9 were complete and balanced by themselves. Rent at 0 shows that they
  // were not posted ahead of the bad row.
  EXPECT_EQ(BookStore::open(path_, {.read_only = true})->ledger().account("rent")->balance_paisa,
            0);

  // One bad byte in the 1,100th of 1,200 vouchers refuses that voucher alone.
  std::string many;
  for (int i = 1; i <= 1200; ++i) {
    many +=
        R"({"voucher_id":"M-)" + std::to_string(i) + R"(","date":"2026-12-17","type":"sales",)" +
        R"("narration":")" + (i == 1100 ? std::string("caf\xE9") : std::string("cafe")) +
        R"(","lines":[{"account":"cash","debit":"1"},{"account":"sales","credit":"1"}]})" + "\n";
  }
  EXPECT_EQ(books_tool(path_ + " post < " + write("many.jsonl", many)),
            (Run{1,
                 "line 1100: refused: the line is not UTF-8 text (save the file as UTF-8, CSV "
                 "UTF-8 in a spreadsheet)\n"
                 "posted 1199 vouchers, already posted 0, refused 1\n"}));
  // Every voucher entered for 2026-12-16 is dated at its first millisecond: the day's profit and
  // loss holds them all (Rs 7.00 and Rs 3.00 of sales), the next day's none.
  const std::string day_pl =
      books_tool(path_ + " profit-and-loss --from 2026-12-16 --to 2026-12-16 --csv").second;
  // 700 paisa from Q-1 and 300 from OK-1 make 1000. The vouchers entered for the following day
  // must not leak into this one, nor these into that.
  EXPECT_NE(day_pl.find("Sales,,1000\n"), std::string::npos) << day_pl;
  EXPECT_NE(books_tool(path_ + " profit-and-loss --from 2026-12-17 --to 2026-12-17 --csv")
                .second.find("Sales,,119900\n"),
            std::string::npos);
  // An empty CSV input has no header: it cannot be read.
  EXPECT_EQ(books_tool(path_ + " post --csv < " + write("empty.csv", "")).first, 2);
  // A GSTIN is checked where it enters.
  EXPECT_EQ(
      books_tool(path_ + " accounts add bad Bad sundry_debtors --gstin 27AABCA1234F1Z5"),
      (Run{1,
           "refused: GSTIN 27AABCA1234F1Z5 is not valid: the check character 5 does not match "
           "the other fourteen: a character is mistyped\n"}));
  // The same GSTIN with 9 as its last character passes. Only the check character differs from the
  // refused one, so it alone decided.
  EXPECT_EQ(books_tool(path_ + " accounts add good Good sundry_debtors --gstin 27AABCA1234F1Z9"),
            (Run{0, "added account good\n"}));
}

// Texts typed as a spreadsheet's formulas (an account's name, a narration, a voucher id) are
// written in every CSV so that a spreadsheet shows them as text, amounts as they are; and the
// books' own CSV reader takes such a text back as it was typed.
TEST_F(StoreTest, TheBooksToolsCsvHoldsNoFormulaAndReadsItsTextBackAsTyped) {
  // The first five begin with a character that a spreadsheet can take as the start of a formula or
  // of a control sequence: equals, plus, minus, at and tab. The sixth begins with an apostrophe
  // already, to test that a text typed that way is not confused with one the tool has marked.
  const char* formulas[] = {
      "=HYPERLINK(\"http://x\")", "+1+1", "-2+3", "@SUM(A1)", "\tTAB", "'=already"};
  {  // The accounts opened through the library: their names are no shell's to quote.
    BookStore store = open_ok();
    for (const auto& [id, group] :
         std::vector<std::pair<std::string, AccountGroup>>{{"cash", AccountGroup::Cash},
                                                           {"sales", AccountGroup::Sales},
                                                           {"f1", AccountGroup::Debtor},
                                                           {"f2", AccountGroup::Debtor},
                                                           {"f3", AccountGroup::IndirectExpense},
                                                           {"f4", AccountGroup::SundryCreditors},
                                                           {"f5", AccountGroup::Capital},
                                                           {"f6", AccountGroup::Capital}}) {
      // The digit in the id picks the name: f1 takes formulas[0] and f6 takes formulas[5]. The two
      // ordinary accounts are named by their ids. Ids and table have to be kept in step, as the
      // index is not checked.
      const std::string name = id[0] == 'f' ? formulas[id[1] - '1'] : id;
      ASSERT_OK(store.ledger().add_account(id, name, group));
    }
  }
  const std::string day = (dir_ / "day.jsonl").string();
  // A voucher id beginning with a minus sign and narrations beginning with "=" and "@" bring such
  // texts into the statement, the day book and the voucher list, not only into account names.
  std::ofstream(day) << R"({"voucher_id":"-1","date":"2026-12-16","type":"sales",)"
                        R"("narration":"=cmd|' /C calc'!A0","lines":[{"account":"f1",)"
                        R"("debit":"100"},{"account":"sales","credit":"100"}]})"
                     << "\n"
                     << R"({"voucher_id":"P-1","date":"2026-12-17","type":"payment",)"
                        R"("narration":"@refund","lines":[{"account":"sales","debit":"300"},)"
                        R"({"account":"f1","credit":"300"}]})"
                     << "\n";
  ASSERT_EQ(books_tool(path_ + " post < " + day).first, 0);
  // Every field's first character as a spreadsheet meets it: after the opening quotation mark
  // of a quoted field.
  const auto formula_cells = [](const std::string& text) {
    // A small CSV scan: a field ends at a comma outside quotation marks or at the end of the line.
    // A doubled mark flips the state twice and so leaves it as it was. Going on to i ==
    // line.size() is what closes the last field.
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      bool quoted = false;
      for (std::size_t i = 0, start = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') quoted = !quoted;
        if (i < line.size() && (quoted || line[i] != ',')) continue;
        std::string field = line.substr(start, i - start);
        if (field.starts_with('"')) field = field.substr(1);
        // Fields made of digits and minus signs pass as amounts, since a negative figure such as
        // -20000 must stay a number for the spreadsheet. Other fields that begin with one of the
        // listed characters are collected.
        const bool amount =
            !field.empty() && field.find_first_not_of("-0123456789") == std::string::npos;
        if (!field.empty() && !amount &&
            std::string("=+-@\t\r").find(field[0]) != std::string::npos) {
          found.push_back(field);
        }
        start = i + 1;
      }
    }
    return found;
  };
  for (const char* report :
       {"trial-balance --csv", "statement f1 --csv", "statement f3 --csv", "vouchers -1 --csv",
        "day-book --from 2026-12-01 --to 2026-12-31 --csv",
        "profit-and-loss --from 2026-04-01 --to 2026-12-31 --csv",
        "balance-sheet --at 2026-12-31 --csv"}) {
    SCOPED_TRACE(report);
    const std::pair<int, std::string> printed = books_tool(path_ + " " + report);
    ASSERT_EQ(printed.first, 0) << printed.second;
    EXPECT_EQ(formula_cells(printed.second), std::vector<std::string>{}) << printed.second;
  }
  // Account f1 was debited with 100 rupees and credited with 300, hence 20000 paisa in the credit
  // column. The name gets an apostrophe in front, and its own quotation marks are doubled as
  // usual.
  EXPECT_NE(books_tool(path_ + " trial-balance --csv")
                .second.find(
                    "f1,\"'=HYPERLINK(\"\"http://x\"\")\",sundry_debtors,Sundry debtors,0,20000\n"),
            std::string::npos);
  // A name that begins with an apostrophe before a formula gets a second one. If it were written
  // unchanged, reading it back would strip the user's own apostrophe.
  EXPECT_NE(
      books_tool(path_ + " trial-balance --csv").second.find("f6,''=already,capital,Capital,0,0\n"),
      std::string::npos);
  // The books' CSV reader takes the apostrophe written before a formula off again, and only it.
  const std::string csv = (dir_ / "day.csv").string();
  // One leading apostrophe is removed where a formula character, or another apostrophe leading to
  // one, follows: '=2+3 is read as =2+3 and ''-3 as '-3. In 'plain a letter follows, so the
  // apostrophe belongs to the text and stays.
  std::ofstream(csv) << "voucher_id,date,type,narration,account,debit,credit,retry_key\n"
                        "'-2,2026-12-18,sales,'=2+3,f1,5,,\n'-2,2026-12-18,sales,,sales,,5,\n"
                        "''-3,2026-12-18,sales,'plain,f1,5,,\n''-3,2026-12-18,sales,,sales,,5,\n";
  ASSERT_EQ(books_tool(path_ + " post --csv < " + csv).first, 0);
  Result<BookStore> store = BookStore::open(path_, {.read_only = true});
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->ledger().vouchers_with_id("-2").at(0).voucher.narration, "=2+3");
  EXPECT_EQ(store->ledger().vouchers_with_id("'-3").at(0).voucher.narration, "'plain");
}

// Correcting a voucher, closing a period, and the reports, from the tool.
TEST_F(StoreTest, TheBooksToolCorrectsClosesAndReports) {
  using Run = std::pair<int, std::string>;
  ASSERT_EQ(books_tool(path_ + " create").first, 0);
  // Seven accounts take leaves 1 to 7. J-1 then stands at leaf 8, S-1 at 10 and P-1 at 12, each
  // followed by its record. The leaf 10 expected in the output below comes from this.
  for (const char* account :
       {"capital Capital capital", "bank Bank bank", "cash Cash cash", "sales Sales sales",
        "apex Apex sundry_debtors", "rent Rent indirect_expenses", "gst GST duties_and_taxes"}) {
    ASSERT_EQ(books_tool(path_ + " accounts add " + account).first, 0) << account;
  }
  std::ofstream((dir_ / "year.csv").string())
      << "voucher_id,date,type,narration,account,debit,credit,retry_key\n"
         "J-1,2026-04-01,journal,Capital,bank,100000,,\n"
         "J-1,2026-04-01,journal,Capital,capital,,100000,\n"
         "S-1,2026-06-01,sales,Apex,cash,11800,,\n"
         "S-1,2026-06-01,sales,Apex,sales,,10000,\n"
         "S-1,2026-06-01,sales,Apex,gst,,1800,\n"
         "P-1,2026-07-01,payment,Rent,rent,3000,,\n"
         "P-1,2026-07-01,payment,Rent,bank,,3000,\n";
  ASSERT_EQ(books_tool(path_ + " post --csv < " + (dir_ / "year.csv").string()).first, 0);
  // S-1 was a credit sale to Apex, not cash.
  std::ofstream((dir_ / "fix.json").string())
      << R"({"voucher_id":"S-1","date":"2026-06-01","type":"sales","narration":"Apex on credit",)"
         R"("lines":[{"account":"apex","debit":"11800"},{"account":"sales","credit":"10000"},)"
         R"({"account":"gst","credit":"1800"}]})";
  // The altered voucher goes on being named by the leaf it was first posted at, 10, although the
  // change has a later leaf of its own. The same command without a user is refused with status 2,
  // as a change must say who made it.
  EXPECT_EQ(books_tool(path_ + " alter S-1 --user meera < " + (dir_ / "fix.json").string()),
            (Run{0, "altered voucher S-1 (leaf 10)\n"}));
  EXPECT_EQ(books_tool(path_ + " alter S-1 < " + (dir_ / "fix.json").string()).first, 2);
  EXPECT_EQ(books_tool(path_ + " close 2026-06-30 --user meera"),
            (Run{0, "the books are closed through 2026-06-30\n"}));
  // The sale is dated 2026-06-01, within the closed period, so the date of the voucher decides and
  // not the day on which the cancellation is tried. Nothing is changed by it, and the reports
  // below still contain the sale.
  EXPECT_EQ(books_tool(path_ + " cancel S-1 --user ravi"),
            (Run{1,
                 "refused: the books are closed through 2026-06-30: voucher S-1 is dated "
                 "2026-06-01: it cannot be cancelled\n"}));
  EXPECT_EQ(books_tool(path_ + " cancel NONE --user ravi"),
            (Run{1, "halvercott-books: no voucher stands under NONE\n"}));
  EXPECT_EQ(books_tool(path_ + " reopen --user ravi"), (Run{0, "the books are open\n"}));
  // Sales are 10,000.00 and not 11,800.00: the 1,800.00 of GST is owed onward and does not belong
  // to the profit. Less 3,000.00 of rent this gives 7,000.00. Headings without accounts are
  // printed with zero.
  EXPECT_EQ(books_tool(path_ + " profit-and-loss --from 2026-04-01 --to 2027-03-31"),
            (Run{0,
                 "Profit and loss account, 2026-04-01 to 2027-03-31\n"
                 "Sales              10,000.00\n"
                 "  Sales  (sales)   10,000.00\n"
                 "Direct incomes          0.00\n"
                 "Purchases               0.00\n"
                 "Direct expenses         0.00\n"
                 "Gross profit       10,000.00\n"
                 "Indirect incomes        0.00\n"
                 "Indirect expenses   3,000.00\n"
                 "  Rent  (rent)      3,000.00\n"
                 "Net profit          7,000.00\n"}));
  // The two sides must meet. Capital of 100000 rupees, a profit of 7000 and GST owed of 1800 make
  // 108800. Bank at 97000 and apex at 11800 make the same. Cash went back to zero with the
  // alteration, so its heading stays and the account itself has no row.
  EXPECT_EQ(books_tool(path_ + " balance-sheet --at 2027-03-31 --csv"),
            (Run{0,
                 "line,account,amount_paisa\n"
                 "Capital account,,10700000\n"
                 "Capital,,10000000\n"
                 "Capital,capital,10000000\n"
                 "Profit and loss A/c,,700000\n"
                 "Loans,,0\n"
                 "Current liabilities,,180000\n"
                 "Other current liabilities,,0\n"
                 "Duties and taxes,,180000\n"
                 "GST,gst,180000\n"
                 "Sundry creditors,,0\n"
                 "Total liabilities,,10880000\n"
                 "Fixed assets,,0\n"
                 "Current assets,,10880000\n"
                 "Other current assets,,0\n"
                 "Bank accounts,,9700000\n"
                 "Bank,bank,9700000\n"
                 "Cash in hand,,0\n"
                 "Sundry debtors,,1180000\n"
                 "Apex,apex,1180000\n"
                 "Total assets,,10880000\n"}));
  const Run log = books_tool(path_ + " edit-log --csv");
  EXPECT_EQ(log.first, 0);
  // The entry names only what changed, the narration and the lines, and shows the lines before and
  // after with ">" between them. It is found by a fragment, because the text before it on the row
  // holds values this test does not fix.
  EXPECT_NE(log.second.find(",meera,altered,10,S-1,\"altered: narration; lines cash Dr 11,800.00, "
                            "sales Cr 10,000.00, gst Cr 1,800.00 > apex Dr 11,800.00, sales Cr "
                            "10,000.00, gst Cr 1,800.00\"\n"),
            std::string::npos)
      << log.second;
  EXPECT_NE(log.second.find(",ravi,closed,,,reopened (was closed through 2026-06-30)\n"),
            std::string::npos)
      << log.second;
  const Run day = books_tool(path_ + " day-book --from 2026-06-01 --to 2026-06-01 --csv");
  EXPECT_EQ(day.first, 0);
  // Comparing the position with 0 demands that the output begins with the header and that the
  // first row after it is the sale at leaf 10. The entry time that follows is left open, since the
  // tool runs on its own clock.
  EXPECT_EQ(day.second.find("date,leaf,entered_ms,voucher_id,type,type_name,narration,status,"
                            "account,account_name,debit_paisa,credit_paisa\n2026-06-01,10,"),
            0u)
      << day.second;
  EXPECT_NE(day.second.find(",S-1,F8,Sales,Apex on credit,altered,apex,Apex,1180000,0\n"),
            std::string::npos)
      << day.second;
}
#endif

#if defined(HALVERCOTT_BOOKS)
// Faults that once passed: a day ending a millisecond late, a statement cut at its first page,
// an unknown voucher id reported as found, a missing file made into empty books.
TEST_F(StoreTest, TheBooksToolReadsEveryPostingAndWholeDaysOnly) {
  constexpr std::int64_t kMidnight = 1797359400000;  // 2026-12-16 00:00 in India
  {
    StoreOptions options;
    // The two accounts, the first sale and its record a millisecond before midnight.
    options.clock = test_support::scripted_clock(
        {kMidnight - 1, kMidnight - 1, kMidnight - 1, kMidnight - 1, kMidnight});
    BookStore store = open_ok(std::move(options));
    Ledger& ledger = store.ledger();
    ASSERT_TRUE(ledger.add_account("cash", "Cash", AccountGroup::Cash));
    ASSERT_TRUE(ledger.add_account("sales", "Sales", AccountGroup::Sales));
    std::vector<Voucher> day;
    // 1001 vouchers are enough to pass a page of 1000 lines by one. S-0 is dated a millisecond
    // before midnight and the other thousand at midnight, so they fall on two different days.
    for (int i = 0; i < 1001; ++i) {
      Voucher sale;
      sale.voucher_id = "S-" + std::to_string(i);
      sale.timestamp_ms = i == 0 ? kMidnight - 1 : kMidnight;  // dated as entered
      sale.entries = {dr("cash", 100), cr("sales", 100)};
      day.push_back(std::move(sale));
    }
    // The day is posted in two batches because the entry times of the first voucher and of the
    // rest have to lie on either side of midnight too.
    ASSERT_TRUE(ledger.post_vouchers({day.begin(), day.begin() + 1}));  // at 23:59:59.999
    ASSERT_TRUE(ledger.post_vouchers({day.begin() + 1, day.end()}));    // at midnight
  }
  const auto lines_of = [](const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  const auto [all_status, all] = books_tool(path_ + " statement cash --csv");
  EXPECT_EQ(all_status, 0);
  // The statement is counted by its line feeds. If it stopped at a first page, the number would
  // fall short of 1003.
  EXPECT_EQ(lines_of(all), 2 + 1001u);  // the heading, the opening balance and every posting
  const auto [day_status, first_day] = books_tool(path_ + " statement cash --csv --to 2026-12-15");
  EXPECT_EQ(day_status, 0);
  // The end of the day is inclusive up to 23:59:59.999, so S-0 is in, and a voucher one
  // millisecond later is out. The call after this one, starting on the following day, must find
  // the other thousand and nothing else.
  EXPECT_EQ(first_day,
            "date,leaf,entered_ms,voucher_id,type,type_name,narration,debit_paisa,credit_paisa,"
            "balance_paisa\n"
            ",,,,,,Opening balance,0,0,0\n"
            "2026-12-15,3,1797359399999,S-0,F8,Sales,,100,0,100\n");
  EXPECT_EQ(lines_of(books_tool(path_ + " statement cash --csv --from 2026-12-16").second),
            2 + 1000u);
  using Run = std::pair<int, std::string>;
  // Two account records come first, then two leaves for each voucher, so S-i stands at leaf 3 +
  // 2i: S-7 at 17. The ids run from S-0 to S-1000, which makes S-1001 the first that was not
  // filed.
  EXPECT_EQ(books_tool(path_ + " vouchers S-7 --csv"),
            (Run{0,
                 "leaf,entered_ms,date,voucher_id,type,type_name,narration,status,account,"
                 "account_name,debit_paisa,credit_paisa\n"
                 "17,1797359400000,2026-12-16,S-7,F8,Sales,,,cash,Cash,100,0\n"
                 "17,1797359400000,2026-12-16,S-7,F8,Sales,,,sales,Sales,0,100\n"}));
  EXPECT_EQ(books_tool(path_ + " vouchers S-1001"),
            (Run{1, "halvercott-books: no voucher is filed under S-1001\n"}));
  const std::string missing = (dir_ / "missing.books").string();
  EXPECT_EQ(books_tool(missing + " trial-balance"),
            (Run{2, "halvercott-books: " + missing + ": no such file\n"}));
  // A misspelt path must not leave a new, empty store behind, which would answer later questions
  // with zeros.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A month's GST from a store: an invoice taxed and posted, summed by rate, HSN and customer, a
// customer's bad GSTIN marked, and the tax set off.
TEST_F(StoreTest, TheBooksToolSumsAMonthsGst) {
  {
    BookStore store = open_ok();
    Ledger& ledger = store.ledger();
    for (const char* id : {"apex", "sales", "cgst", "sgst", "igst", "round_off"}) {
      ASSERT_TRUE(ledger.add_account(id, id, AccountGroup::DutiesAndTaxes).has_value());
    }
    // Tells the voucher builder which account takes each part of the invoice: customer, sales, the
    // three taxes and the rounding difference. All of them were opened just above, as a posting to
    // an unknown account is refused.
    const GstAccounts accounts{"apex", "sales", "cgst", "sgst", "igst", "round_off"};
    // Rs 1,00,000 of pumps at 18 % within Maharashtra, 2026-12-03.
    const Result<TaxedInvoice> taxed = tax_invoice(
        GstInvoice{"INV-1",
                   1796236200000,
                   "27AAPFU0939F1ZV",
                   "27AABCA1234F1Z9",
                   "27",
                   "pumps",
                   {{"pump", "8413", 2000, 5000000, 10000000, GstSupply::kTaxable, 1800}}});
    ASSERT_TRUE(taxed.has_value()) << taxed.error();
    // Two pumps at 5000000 paisa make a taxable value of 10000000. Supplier and place of supply
    // are both in state 27, so the 18 % is split into equal halves of 900000 for CGST and SGST,
    // and IGST stays 0.
    ASSERT_TRUE(ledger.post_voucher(*gst_voucher(*taxed, GstDocument::kSale, accounts)));
    // A sale whose GST detail names a customer GSTIN with a wrong check character.
    Voucher typed;
    typed.voucher_id = "INV-2";
    typed.timestamp_ms = 1796236200000;
    typed.entries = {dr("apex", 10500), cr("sales", 10000), cr("cgst", 250), cr("sgst", 250)};
    // Built by hand so that it can carry a customer's GSTIN with a wrong check character. 5 % of
    // 10000 is 500, split into 250 and 250, and the figures match the tax lines of the voucher.
    typed.entries[1].tax = std::make_shared<const LineTax>(
        LineTax{"8413", GstSupply::kTaxable, 500, 1000, 250, 250, 0, "27", "27AABCA1234F1Z5"});
    ASSERT_TRUE(ledger.post_voucher(typed));
  }
  const std::string month = path_ + " gst-summary --from 2026-12-01 --to 2026-12-31";
  using Run = std::pair<int, std::string>;
  EXPECT_EQ(books_tool(month + " --csv"),
            (Run{0,
                 "direction,supply,rate_bps,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n"
                 "outward,taxable,500,10000,250,250,0\n"
                 "outward,taxable,1800,10000000,900000,900000,0\n"}));
  // Quantities are in thousandths, so 2000 stands for two pumps. The same HSN code sold at two
  // rates gives two rows, as the rate is part of the grouping.
  EXPECT_EQ(books_tool(month + " --by hsn --csv"),
            (Run{0,
                 "hsn_sac,rate_bps,quantity_milli,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n"
                 "8413,500,1000,10000,250,250,0\n"
                 "8413,1800,2000,10000000,900000,900000,0\n"}));
  // The GSTIN with the wrong check character keeps its row and its figures; the report adds a
  // remark instead of dropping the sale. The row for consumers is printed even though all of its
  // amounts are zero.
  EXPECT_EQ(books_tool(month + " --by gstin"),
            (Run{0,
                 "GST, 2026-12-01 to 2026-12-31\n\n"
                 "Customer GSTIN    Documents    Taxable value             CGST             SGST"
                 "             IGST\n"
                 "27AABCA1234F1Z5           1           100.00             2.50             2.50"
                 "             0.00  not a valid GSTIN: the check character 5 does not match "
                 "the other fourteen: a character is mistyped\n"
                 "27AABCA1234F1Z9           1      1,00,000.00         9,000.00         9,000.00"
                 "             0.00\n"
                 "Consumers                               0.00             0.00             0.00"
                 "             0.00\n"}));
  // 900000 from the first invoice and 250 from the second make 900250 under each of the two heads.
  // There are no purchases in the period, so there is no credit to set off and all of it is
  // payable.
  const std::string by_tax =
      "head,output_paisa,credit_paisa,paid_by_credit_paisa,payable_paisa,carried_forward_paisa\n"
      "IGST,0,0,0,0,0\n"
      "CGST,900250,0,0,900250,0\n"
      "SGST,900250,0,0,900250,0\n";
  EXPECT_EQ(books_tool(month + " --by tax --csv"), (Run{0, by_tax}));
  // An alteration of its narration alone keeps the invoice's GST detail, and the return with it;
  // one that changes a taxed line is refused, not kept untaxed.
  std::ofstream((dir_ / "inv2.json").string())
      << R"({"voucher_id":"INV-2","date":"2026-12-03","type":"sales","narration":"corrected",)"
      << R"("lines":[{"account":"apex","debit":"105"},{"account":"sales","credit":"100"},)"
      << R"({"account":"cgst","credit":"2.50"},{"account":"sgst","credit":"2.50"}]})";
  EXPECT_EQ(
      books_tool(path_ + " alter INV-2 --user meera < " + (dir_ / "inv2.json").string()).first, 0);
  EXPECT_EQ(books_tool(month + " --csv").second,
            "direction,supply,rate_bps,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n"
            "outward,taxable,500,10000,250,250,0\n"
            "outward,taxable,1800,10000000,900000,900000,0\n");
  // Still a balanced voucher, 105 + 2.50 + 2.50 against 110, so the refusal cannot come from the
  // sums. What differs is the amount of the line that carries GST detail.
  std::ofstream((dir_ / "inv2.json").string())
      << R"({"voucher_id":"INV-2","date":"2026-12-03","type":"sales","narration":"corrected",)"
      << R"("lines":[{"account":"apex","debit":"110"},{"account":"sales","credit":"105"},)"
      << R"({"account":"cgst","credit":"2.50"},{"account":"sgst","credit":"2.50"}]})";
  EXPECT_EQ(books_tool(path_ + " alter INV-2 --user meera < " + (dir_ / "inv2.json").string()),
            (Run{1,
                 "refused: line 2 (sales) carries GST detail, which an altered line cannot keep; "
                 "cancel the voucher and post it again\n"}));
  // Both invoices are dated at 2026-12-03's first millisecond, as every voucher entered for a
  // day without a time is: a period from that day holds them.
  EXPECT_EQ(books_tool(path_ + " gst-summary --from 2026-12-03 --to 2026-12-03 --csv").second,
            books_tool(month + " --csv").second);
  // November holds nothing; a period needs both ends.
  EXPECT_EQ(books_tool(path_ + " gst-summary --from 2026-11-01 --to 2026-11-30 --csv").second,
            "direction,supply,rate_bps,taxable_paisa,cgst_paisa,sgst_paisa,igst_paisa\n");
  EXPECT_EQ(books_tool(path_ + " gst-summary --from 2026-12-01").first, 2);
  EXPECT_EQ(books_tool(month + " --by state").first, 2);
  // A sale whose tax was posted by hand, without GST detail, is left out of the figures, and
  // the report says so; the tax paid over, a payment, is no supply and is not named.
  std::ofstream((dir_ / "hand.jsonl").string())
      << R"({"voucher_id":"S-hand","date":"2026-12-09","type":"sales","lines":[)"
      << R"({"account":"apex","debit":"118"},{"account":"sales","credit":"100"},)"
      << R"({"account":"cgst","credit":"9"},{"account":"sgst","credit":"9"}]})"
      << "\n"
      << R"({"voucher_id":"GST-paid","date":"2026-12-20","type":"payment","lines":[)"
      << R"({"account":"cgst","debit":"9"},{"account":"apex","credit":"9"}]})"
      << "\n";
  ASSERT_EQ(books_tool(path_ + " post < " + (dir_ / "hand.jsonl").string()).first, 0);
  // The same sentence is expected after the CSV and after the text report, so it is written once.
  // It names S-hand and not GST-paid, although both move tax accounts without detail.
  const std::string left_out =
      "halvercott-books: 1 voucher of the period moves a duties-and-taxes account without GST "
      "detail, and the figures leave it out: S-hand\n";
  // The figures are those of before, as the hand-posted sale is not added to them. The CSV says so
  // in a row of its own, padded to the six fields of the header, and the status remains 0.
  EXPECT_EQ(books_tool(month + " --by tax --csv"),
            (Run{0, by_tax + "without_gst_detail,1,S-hand,,,\n" + left_out}));
  const Run text = books_tool(month);
  EXPECT_EQ(text.first, 0);
  EXPECT_TRUE(text.second.ends_with(left_out)) << text.second;
}
#endif

#if defined(HALVERCOTT_SOURCE_DIR)
// The format page's trial balance query, run on a store, says what Ledger::trial_balance does.
TEST_F(StoreTest, TheFormatPagesTrialBalanceQueryGivesTheTrialBalance) {
  std::ifstream page(std::string(HALVERCOTT_SOURCE_DIR) + "/docs/book-store.md");
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function. The page is read whole, so that the query tested is the very text a reader
  // would copy.
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  const std::size_t heading = text.find("## A trial balance in SQL");
  ASSERT_NE(heading, std::string::npos);
  // 7 is the length of the opening fence with its line feed. The search begins at the heading, so
  // another SQL block earlier on the page is not picked up by mistake.
  const std::size_t start = text.find("```sql\n", heading) + 7;
  const std::string query = text.substr(start, text.find("```", start) - start);
  TrialBalance expected;
  {
    BookStore store = open_ok();
    keep_a_day(store.ledger());
    // The balance is copied out before the block ends and the store closes, because the plain
    // SQLite connection below needs the file to itself: an open store keeps it exclusively.
    expected = *store.ledger().trial_balance();
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* rows = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &rows, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db) << "\n"
      << query;
  std::ostringstream got;
  std::ostringstream want;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    // The total row has a null id, for which SQLite returns a null pointer, and streaming that
    // would be undefined behaviour. Its group column is null too and reads as 0, which explains
    // the "(total) 0" on the expected side. Column 1 is not compared.
    const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
    got << (id != nullptr ? id : "(total)") << ' ' << sqlite3_column_int64(rows, 2) << ' '
        << sqlite3_column_int64(rows, 3) << ' ' << sqlite3_column_int64(rows, 4) << '\n';
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  for (const LedgerAccount& a : expected.accounts) {
    // The library keeps one signed balance, while the query gives two columns. A positive balance
    // goes to the debit side and a negative one, with its sign turned, to the credit side; the
    // other side is 0. Sales at -12000 become "0 12000".
    want << a.id << ' ' << static_cast<int>(a.group) << ' '
         << std::max<BalancePaisa>(a.balance_paisa, 0) << ' '
         << std::max<BalancePaisa>(-a.balance_paisa, 0) << '\n';
  }
  want << "(total) 0 " << expected.debit_total_paisa << ' ' << expected.credit_total_paisa << '\n';
  EXPECT_EQ(got.str(), want.str());
}

// The page's statement query, on books with an alteration that moves a voucher's date and a
// cancellation, gives the library's statement.
TEST_F(StoreTest, TheFormatPagesStatementQueryGivesTheStatement) {
  std::ifstream page(std::string(HALVERCOTT_SOURCE_DIR) + "/docs/book-store.md");
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  const std::size_t heading = text.find("One account's statement");
  ASSERT_NE(heading, std::string::npos);
  const std::size_t start = text.find("```sql\n", heading) + 7;
  const std::string query = text.substr(start, text.find("```", start) - start);
  std::map<std::string, std::string> expected;
  {
    BookStore store = open_ok();
    keep_a_day(store.ledger());
    Ledger& ledger = store.ledger();
    // The new date is 100 seconds before that of INV-1, although the voucher was entered after it.
    // A query that orders by leaf instead of by date, or that ignores the altered version, gives
    // different running balances.
    Voucher earlier = ledger.voucher_at(6)->voucher;  // RCT-1, moved before INV-1 and raised
    earlier.timestamp_ms = 1765792600000;
    earlier.entries[0].amount_paisa = earlier.entries[1].amount_paisa = 6000;
    ASSERT_TRUE(ledger.alter_voucher(6, earlier, "meera").has_value());
    ASSERT_TRUE(ledger.alter_voucher(6, earlier, "meera").has_value());  // twice: the last counts
    ASSERT_TRUE(ledger.cancel_voucher(8, "ravi").has_value());
    for (const char* account : {"apex", "cash", "sales"}) {
      std::ostringstream lines;
      const StatementPage statement = *ledger.statement(account);
      for (const StatementLine& l : statement.lines) {
        // Only columns the query also returns are written, in the order in which its rows are
        // printed below: leaf, date, debit, credit and running balance.
        lines << l.leaf.index << ' ' << l.date_ms << ' ' << l.debit_paisa << ' ' << l.credit_paisa
              << ' ' << l.balance_paisa << '\n';
      }
      expected[account] = lines.str();
    }
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const auto& [account, want] : expected) {
    SCOPED_TRACE(account);
    std::string sql = query;
    // The page's query is written for one account as an example. The quotes belong to the six
    // characters replaced, so the name is exchanged as a whole SQL literal.
    sql.replace(sql.find("'apex'"), 6, "'" + account + "'");
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << "\n"
        << sql;
    std::ostringstream got;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      got << sqlite3_column_int64(rows, 0) << ' ' << sqlite3_column_int64(rows, 1) << ' '
          << sqlite3_column_int64(rows, 4) << ' ' << sqlite3_column_int64(rows, 5) << ' '
          << sqlite3_column_int64(rows, 6) << '\n';
    }
    sqlite3_finalize(rows);
    EXPECT_EQ(got.str(), want);
  }
  sqlite3_close(db);
  // Guards against a hollow success: if the library had returned no lines, an empty result from
  // the query would have matched. Cash should have the altered receipt and the remaining B-1,
  // while the cancelled one is gone.
  EXPECT_NE(expected["cash"], "");
}
#endif

// Deals and their wins are kept like postings: restored as they were, a win with its leaf.
TEST_F(StoreTest, DealsAndTheirWinsAreKeptWithTheirLeaves) {
  Deal deal;
  deal.id = "deal_01";
  deal.title = "Pumps";
  deal.customer_name = "Apex Global";
  deal.contact_email = "buyer@apex.example";
  deal.contact_phone = "+91 20 5550 0100";
  deal.customer_gstin = "27AABCA1234F1Z5";
  deal.amount_paisa = 11'800'000;
  deal.created_at_ms = 1797300000000;
  deal.stage = DealStage::Negotiation;
  // A second deal that differs in its id and has no GSTIN, so that an absent value is stored and
  // restored as well as a present one.
  Deal other = deal;
  other.id = "deal_02";
  other.customer_gstin.reset();
  SpineAnchor anchor;
  {
    BookStore store = open_ok();
    ASSERT_TRUE(store.crm().add_deal(deal).has_value());
    ASSERT_TRUE(store.crm().add_deal(other).has_value());
    ASSERT_TRUE(store.crm().mark_closed_won("deal_01").has_value());
    // Winning an unknown deal is refused and must leave no leaf, as the count of four at the end
    // confirms.
    EXPECT_EQ(store.crm().mark_closed_won("deal_09").error().kind(), ErrorKind::kNotFound);
    other.title = "Valves";  // replaced, as in memory
    // Adding a deal under an id already kept replaces it. The chain cannot forget the earlier
    // version, so the replacement adds a second record for deal_02 and the number of deals stays
    // at two.
    ASSERT_TRUE(store.crm().add_deal(other).has_value());
    anchor = store.bus().spine().anchor();
  }
  {
    StoreOptions read_only;
    read_only.read_only = true;
    Result<BookStore> store = BookStore::open(path_, std::move(read_only));
    ASSERT_TRUE(store.has_value()) << store.error();
    // A win the store cannot keep changes nothing: not the stage, not the chain.
    EXPECT_EQ(store->crm().mark_closed_won("deal_02").error().kind(), ErrorKind::kIoError);
    EXPECT_EQ(store->crm().deal("deal_02")->stage, DealStage::Negotiation);
    EXPECT_EQ(store->bus().spine().anchor().leaf_count, anchor.leaf_count);
    EXPECT_EQ(store->crm().add_deal(deal).error().kind(), ErrorKind::kIoError);
  }
  BookStore store = open_ok();
  // The local copy is brought to the stage that the win gave the stored deal, so the comparison
  // below covers every member of the deal at once.
  deal.stage = DealStage::ClosedWon;
  EXPECT_EQ(store.crm().deal("deal_01"), deal);
  EXPECT_EQ(store.crm().deal("deal_02"), other);
  EXPECT_EQ(store.crm().deal_count(), 2u);
  // Each deal's record as it was added, the win between them.
  const std::vector<AuditLeaf> leaves = store.bus().spine().leaves();
  // Leaf 1 is the record of deal_01, leaf 2 of deal_02, leaf 3 the win and leaf 4 the record of
  // the replacement. The refused calls on the read-only store and the unknown deal have left
  // nothing.
  ASSERT_EQ(leaves.size(), 4u);
  EXPECT_TRUE(leaves[0].event_json.starts_with(R"({"DealRecorded":{"id":"deal_01",)"));
  EXPECT_TRUE(leaves[1].event_json.starts_with(R"({"DealRecorded":{"id":"deal_02",)"));
  EXPECT_TRUE(leaves[2].event_json.starts_with(R"({"DealWon":{"deal_id":"deal_01",)"));
  EXPECT_TRUE(
      leaves[3].event_json.starts_with(R"({"DealRecorded":{"id":"deal_02","title":"Valves")"));
  EXPECT_EQ(leaves[3].leaf_hash, anchor.head_hash);
}

// The sheet and the agent and branch registries come back as they were, in their order.
TEST_F(StoreTest, TheSheetAndRegistriesComeBackInTheirOrder) {
  // One cell of each kind, with a negative amount among them, so that a kind or a sign lost in
  // storing would show. The empty cell must come back as an empty cell and not be left out.
  const SheetRow first{{"date", TextCell{"2026-12-15"}},
                       {"amount", AmountCell{-11800}},
                       {"total", FormulaCell{"=SUM(B2:B9)"}},
                       {"note", EmptyCell{}}};
  std::vector<SheetColumn> columns;
  std::vector<Agent> agents;
  std::vector<BranchPeer> branches;
  {
    BookStore store = open_ok();
    ASSERT_TRUE(store.sheet().add_column("date", "Date", 12).has_value());
    ASSERT_TRUE(store.sheet().add_column("date", "Date again", 10).has_value());  // kept, in order
    ASSERT_TRUE(store.sheet().add_row(first).has_value());
    // A row without cells has nothing in the table of cells. It must still come back in its place,
    // so the store has to keep rows apart from their cells.
    ASSERT_TRUE(store.sheet().add_row(SheetRow{}).has_value());
    ASSERT_TRUE(store.fleet()
                    .register_agent("agent_inv_01", "Stock", AgentKind::Inventory, 1 << 20)
                    .has_value());
    // The same id registered again is kept as a second entry, like the repeated column above, and
    // does not replace the first. The lists are therefore restored by position and not by id.
    ASSERT_TRUE(store.fleet()
                    .register_agent("agent_inv_01", "Again", AgentKind::ContentCrafter, 7)
                    .has_value());
    ASSERT_TRUE(store.mesh().register_branch("pune", "Pune", "10.0.0.2:9001").has_value());
    columns = store.sheet().columns();
    agents = store.fleet().list_agents();
    branches = store.mesh().peers();
  }
  {
    StoreOptions read_only;
    read_only.read_only = true;
    Result<BookStore> store = BookStore::open(path_, std::move(read_only));
    ASSERT_TRUE(store.has_value()) << store.error();
    // A read-only store refuses additions to the sheet and the registries, and the counts
    // afterwards show that nothing was added in memory either.
    EXPECT_EQ(store->sheet().add_row(first).error().kind(), ErrorKind::kIoError);
    EXPECT_EQ(store->fleet().register_agent("x", "x", AgentKind::Inventory, 1).error().kind(),
              ErrorKind::kIoError);
    EXPECT_EQ(store->mesh().register_branch("x", "x", "x").error().kind(), ErrorKind::kIoError);
    EXPECT_EQ(store->sheet().row_count(), 2u);
    EXPECT_EQ(store->fleet().list_agents().size(), 2u);
  }
  BookStore store = open_ok();
  EXPECT_EQ(store.sheet().columns(), columns);
  EXPECT_EQ(store.sheet().rows(), (std::vector<SheetRow>{first, SheetRow{}}));
  EXPECT_EQ(store.fleet().list_agents(), agents);
  EXPECT_EQ(store.mesh().peers(), branches);
}

TEST_F(StoreTest, RefusesTamperedDealsAndRegistriesNamingTheFault) {
  {
    BookStore store = open_ok();
    Deal deal;
    deal.id = "deal_01";
    ASSERT_TRUE(store.crm().add_deal(deal).has_value());
    ASSERT_TRUE(store.crm().mark_closed_won("deal_01").has_value());
    ASSERT_TRUE(store.bus().publish(FinancialsUpdated{1, 2, 3}).has_value());
    ASSERT_TRUE(store.sheet().add_column("date", "Date", 12).has_value());
    ASSERT_TRUE(store.sheet().add_row(SheetRow{{"date", TextCell{"today"}}}).has_value());
    ASSERT_TRUE(store.fleet().register_agent("a", "A", AgentKind::Inventory, 1).has_value());
    ASSERT_TRUE(store.mesh().register_branch("b", "B", "host:1").has_value());
    // Two branches are needed to tell two faults apart: removing the first leaves a gap in the
    // positions, while removing the last leaves no gap and shows only through a leaf whose row is
    // missing.
    ASSERT_TRUE(store.mesh().register_branch("c", "C", "host:2").has_value());
  }
  const std::filesystem::path pristine = dir_ / "pristine.books";
  std::filesystem::copy_file(path_, pristine);
  // Each case is expected to be refused as inconsistent, so only the texts are listed. The deal
  // has both a record and a win, so its stage is judged by the win's leaf while its other fields
  // are judged by the record. Moving a cell away is reported for the row that lost it, but adding
  // one to a row that does not exist is reported for the cell.
  const struct {
    const char* name;
    const char* sql;
    const char* message;
  } cases[] = {
      // Leaves: 1 deal_01's record, 2 its win, 3 FinancialsUpdated, 4 the column's record, 5 the
      // row's, 6 the agent's, 7 and 8 the branches'.
      {"a win pointing at another event's leaf", "UPDATE deal_wins SET leaf_index = 3",
       "deal_wins: leaf 3 (deal_01): its leaf is not a DealWon event of this deal"},
      {"a win of another deal", "UPDATE deal_wins SET deal_id = 'deal_02'",
       "deal_wins: leaf 2 (deal_02): its leaf is not a DealWon event of this deal"},
      {"a win without its leaf", "UPDATE deal_wins SET leaf_index = 9",
       "deal_wins: leaf 9 (deal_01): no such leaf"},
      {"a stage that is none", "UPDATE deals SET stage = 9",
       "deals: deal_01: stage 9 is not a stage"},
      {"a win forgotten", "DELETE FROM deal_wins",
       "leaves: leaf 2: a DealWon event without its win"},
      {"a won deal's stage set back", "UPDATE deals SET stage = 0",
       "deals: deal_01: stage 0 is not ClosedWon, which leaf 2 made it"},
      {"a deal's amount", "UPDATE deals SET amount_paisa = 1",
       "deals: deal_01: differs from leaf 1, which records it"},
      {"a deal added",
       "INSERT INTO deals SELECT 'deal_02', title, customer_name, contact_email, contact_phone, "
       "customer_gstin, amount_paisa, created_at_ms, 0 FROM deals",
       "deals: deal_02: no DealRecorded leaf records it"},
      {"a deal removed", "DELETE FROM deals",
       "leaves: leaf 1: a DealRecorded record whose row is missing"},
      {"a branch removed from the middle", "DELETE FROM branches WHERE position = 0",
       "branches: position 0 is missing"},
      {"the last branch removed", "DELETE FROM branches WHERE position = 1",
       "leaves: leaf 8: a BranchRegistered record whose row is missing"},
      {"a branch added", "INSERT INTO branches VALUES (2, 'd', 'D', 'host:3', 0, 1)",
       "branches: position 2: no BranchRegistered leaf records it"},
      {"a branch's address", "UPDATE branches SET address = 'evil:1' WHERE position = 1",
       "branches: position 1: differs from leaf 8, which records it"},
      {"a branch's sync marker", "UPDATE branches SET sync_marker = 7 WHERE position = 0",
       "branches: position 0: differs from leaf 7, which records it"},
      {"a column's header", "UPDATE sheet_columns SET header = 'Day'",
       "sheet_columns: position 0: differs from leaf 4, which records it"},
      {"a cell's text", "UPDATE sheet_cells SET text = 'yesterday'",
       "sheet_rows: position 0: differs from leaf 5, which records it"},
      {"a cell moved to another row", "UPDATE sheet_cells SET row = 5",
       "sheet_rows: position 0: differs from leaf 5, which records it"},
      {"a cell of a row that is not there",
       "INSERT INTO sheet_cells VALUES (5, 'date', 0, 'later', NULL)",
       "sheet_cells: row 5: no such row"},
      {"a cell of no kind", "UPDATE sheet_cells SET kind = 8",
       "sheet_cells: row 0: kind 8 is not a kind of cell"},
      {"an agent of no kind", "UPDATE agents SET kind = 4",
       "agents: a: kind 4 is not a kind of agent"},
      {"an agent's status", "UPDATE agents SET status = 'Stopped'",
       "agents: position 0: differs from leaf 6, which records it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(pristine, c.sql, Error(ErrorKind::kInconsistent, c.message));
  }
}

#if !defined(_WIN32)  // a child process forked and killed: POSIX alone
// The vouchers a killed child posts: iteration i is a keyed single voucher "S-i", or, every fifth,
// a batch of three "B-i-0".."B-i-2". Every voucher is valid, so each posting is accepted whole.
Voucher killed_child_voucher(std::string id, std::uint64_t i) {
  // The voucher depends on nothing but its arguments, so the parent can build exactly the one the
  // child was posting when it died. The amount runs from 1 to 997 and is never zero; even
  // iterations debit cash and odd ones bank.
  Voucher v;
  v.voucher_id = std::move(id);
  v.voucher_type = VoucherType::Receipt;
  const auto amount = static_cast<Paisa>(1 + i % 997);
  v.entries = {dr(i % 2 == 0 ? "cash" : "bank", amount), cr("sales", amount)};
  return v;
}
// True for 4, 9, 14 and so on. Each round starts at a multiple of 100,000, which is a multiple of
// 5, so a round begins with four single vouchers before its first batch.
bool is_batch(std::uint64_t i) { return i % 5 == 4; }

// Runs in the child: posts iterations from `first` on, writing each acknowledged voucher id and
// a line feed to `acks`, until it is killed.
[[noreturn]] void post_until_killed(const std::string& path, std::uint64_t first, int acks) {
  Result<BookStore> store = BookStore::open(path);
  // The child leaves with _exit, which skips the exit handlers and stream buffers inherited from
  // the parent's test run. The different codes tell the parent what went wrong, as a child that
  // ends by itself fails the test.
  if (!store) _exit(3);
  Ledger& ledger = store->ledger();
  // From the second round on the accounts exist already and adding them is refused, so the result
  // is deliberately ignored.
  for (const char* id : {"cash", "bank", "sales"}) {
    (void)ledger.add_account(id, id, AccountGroup::Cash);
  }
  // Id and line feed go out in one write. POSIX does not split a pipe write this small, so the
  // parent does not see half a line. It must be called only after the posting has returned, since
  // what it writes is taken as a promise that the voucher is kept.
  const auto ack = [acks](const std::string& id) {
    const std::string line = id + "\n";
    if (write(acks, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
  };
  for (std::uint64_t i = first;; ++i) {
    const std::string n = std::to_string(i);
    if (is_batch(i)) {
      std::vector<Voucher> batch;
      for (int k = 0; k < 3; ++k) {
        batch.push_back(killed_child_voucher("B-" + n + "-" + std::to_string(k), i));
      }
      if (!ledger.post_vouchers(batch)) _exit(5);
      // None of the three is acknowledged until the batch as a whole has been accepted. A kill
      // between these writes leaves a batch that is in the store but only partly acknowledged, and
      // the parent's checks allow for that.
      for (int k = 0; k < 3; ++k) ack("B-" + n + "-" + std::to_string(k));
    } else {
      if (!ledger.post_voucher(killed_child_voucher("S-" + n, i), "k-" + n)) _exit(5);
      ack("S-" + n);
    }
  }
}

// A child posting vouchers is killed with SIGKILL at random moments, many times over one store:
// after each kill the store opens with its checks holding, every acknowledged voucher is there
// with its leaf, a batch is there whole or not at all, and a keyed retry of the voucher that was
// in flight posts it exactly once.
TEST_F(StoreTest, AKilledWriterLosesNothingItAcknowledged) {
  // The seed fixes the number of acknowledgements waited for and the delays, but not the exact
  // point of each kill, which depends on timing. Many rounds are run to reach different points
  // within a posting.
  std::mt19937_64 random(20261215);
  std::set<std::string> acknowledged;
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Rounds are 100,000 iterations apart, so ids and retry keys of different rounds do not meet:
    // round 3 begins at 300000. That is what allows exactly one voucher to be demanded for each id
    // across all rounds.
    const std::uint64_t first = static_cast<std::uint64_t>(round) * 100'000;
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The fork happens while the parent has no store open: the one from the round before was
    // closed at the end of its iteration. Otherwise the child could not open the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_ends[0]);
      post_until_killed(path_, first, pipe_ends[1]);
    }
    // The parent must give up its own writing end. A pipe reports its end only when all writers
    // are gone, so keeping this one open would make the reading after the kill wait for ever.
    close(pipe_ends[1]);
    // Kill after a random number of acknowledgements, or a random few milliseconds in.
    std::string received;
    // In a quarter of the rounds nothing is waited for and a short delay is used instead, which
    // can hit the opening of the store. Otherwise the kill follows 1 to 40 acknowledgements.
    const std::size_t wanted = random() % 4 == 0 ? 0 : 1 + random() % 40;
    char buffer[4096];
    while (static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n')) < wanted) {
      const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
      // An end or an error here means that the child has stopped writing. The status check below
      // then reports how it ended.
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    if (wanted == 0) usleep(static_cast<useconds_t>(random() % 20'000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Each of the child's own exits stands for a failure, so only a death by signal is accepted.
    // It is checked after waitpid, when the child is certainly gone and the store file released.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with status " << status;
    // Acknowledgements may still lie in the pipe after the child's death. They were given, so they
    // count, and the vouchers they name must be in the store.
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    std::istringstream lines(received);
    std::uint64_t last = first;  // the iteration after the last acknowledged one
    for (std::string id; std::getline(lines, id);) {
      acknowledged.insert(id);
      // Drops the two characters of "S-" or "B-". The conversion stops at the first character that
      // is no digit, so "B-300004-2" gives 300004 and last becomes 300005. Without any
      // acknowledgement last stays at the first iteration of the round.
      last = std::stoull(id.substr(2)) + 1;
    }

    BookStore store = open_ok();
    Ledger& ledger = store.ledger();
    const std::vector<AuditLeaf> leaves = store.bus().spine().leaves();
    // The set covers all rounds so far, not just this one, so a later kill that damaged earlier
    // vouchers would be noticed too.
    for (const std::string& id : acknowledged) {
      const std::vector<FiledVoucher> filed = ledger.vouchers_with_id(id);
      ASSERT_EQ(filed.size(), 1u) << id;
      ASSERT_LE(filed[0].leaf.index, leaves.size()) << id;
      // The leaf number counts from 1, hence the subtraction. The id is looked for with its
      // quotation marks, so that S-1 is not taken as found in S-10.
      EXPECT_NE(leaves[filed[0].leaf.index - 1].event_json.find("\"" + id + "\""),
                std::string::npos);
    }
    // The iteration in flight when the child died: a batch is whole or absent; a keyed voucher,
    // posted again with its key, is there exactly once.
    const std::string n = std::to_string(last);
    if (is_batch(last)) {
      std::size_t present = 0;
      for (int k = 0; k < 3; ++k)
        present += ledger.vouchers_with_id("B-" + n + "-" + std::to_string(k)).size();
      EXPECT_TRUE(present == 0 || present == 3) << present;
    } else {
      // The child may or may not have got this voucher into the file before it died. With the same
      // key the answer is the id in both cases, and the count of one below shows that it was
      // neither lost nor doubled.
      EXPECT_EQ(ledger.post_voucher(killed_child_voucher("S-" + n, last), "k-" + n),
                Result<std::string>("S-" + n));
      EXPECT_EQ(ledger.vouchers_with_id("S-" + n).size(), 1u);
      // The parent's own posting has now been acknowledged as well, so later rounds must find it
      // too.
      acknowledged.insert("S-" + n);
    }
  }
  // Proves that the children did post: more than one voucher a round on average. With kills that
  // came too early throughout, the checks above would have had next to nothing to look at.
  EXPECT_GT(acknowledged.size(), static_cast<std::size_t>(kRounds));
}
#endif  // processes killed by a signal

// An SQLite VFS over the system's own that fails the nth write or sync once armed, as a full or
// failing disk would. Registered as the default while a FailingDisk test runs.
class FaultyVfs {
 public:
  // real_ is declared before vfs_ and so is set before it is copied from. Starting from a copy
  // keeps the system's functions for deleting, looking up files, random bytes and time; only the
  // members set below differ.
  FaultyVfs() : real_(sqlite3_vfs_find(nullptr)), vfs_(*real_) {
    vfs_.zName = "halvercott-faulty";
    // SQLite allocates this many bytes for each open file. They have to hold the wrapper and,
    // directly behind it, the file object of the real VFS.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &FaultyVfs::open;
    // The 1 makes this the default, so stores opened from now on go through it without knowing.
    // SQLite keeps the pointer, not a copy, so this object must outlive each file opened through
    // it.
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultyVfs() {
    sqlite3_vfs_unregister(&vfs_);
    // Registering the real VFS again makes it the default once more, which unregistering alone
    // does not promise.
    sqlite3_vfs_register(real_, 1);
  }
  // Copying is ruled out because SQLite and pAppData hold the address of this very object.
  FaultyVfs(const FaultyVfs&) = delete;
  FaultyVfs& operator=(const FaultyVfs&) = delete;

  // Fails the `n`th write or sync from now (n >= 1).
  void arm(int n) {
    // The flag is cleared before the countdown is set, so that a failure counted from here cannot
    // be wiped out by the clearing.
    fired_ = false;
    countdown_ = n;
  }
  // Stops failing; whether the armed failure happened.
  bool disarm() {
    countdown_ = 0;
    return fired_;
  }
  // How many syncs were asked for so far.
  [[nodiscard]] int syncs() const { return syncs_; }

 private:
  // base must stay the first member: SQLite hands around a pointer to it, which is cast back to
  // File. It also means the wrapper may not gain virtual functions.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    FaultyVfs* vfs;
  };

  // Counts down on each write and sync and fails exactly once. Armed with 3, the first call leaves
  // 2, the second leaves 1, and the third reaches 0 and fails. Later calls find 0 and pass, as if
  // the disk had recovered, until arm is called again.
  bool fails_now() {
    if (countdown_ <= 0 || --countdown_ > 0) return false;
    fired_ = true;
    return true;
  }

  static File& file(sqlite3_file* f) { return *reinterpret_cast<File*>(f); }
  static sqlite3_file* real(sqlite3_file* f) { return file(f).real; }

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags,
                  int* out_flags) {
    auto* self = static_cast<FaultyVfs*>(vfs->pAppData);
    File& wrapped = file(f);
    // The real file object begins right after the wrapper, in the extra room asked for through
    // szOsFile.
    wrapped.real = reinterpret_cast<sqlite3_file*>(&wrapped + 1);
    wrapped.vfs = self;
    // SQLite closes a file whose pMethods is set even when opening failed, and leaves one alone
    // whose pMethods is null. So it starts as null and is set only if the real open has set its
    // own; otherwise a file would leak or be closed without having been opened.
    wrapped.base.pMethods = nullptr;
    const int code = self->real_->xOpen(self->real_, name, wrapped.real, flags, out_flags);
    if (wrapped.real->pMethods != nullptr) wrapped.base.pMethods = &kMethods;
    return code;
  }

  static const sqlite3_io_methods kMethods;
  sqlite3_vfs* real_;
  sqlite3_vfs vfs_;
  // Atomic so that the counters stay correct whichever thread SQLite's file calls come from.
  std::atomic<int> countdown_{0};
  std::atomic<bool> fired_{false};
  std::atomic<int> syncs_{0};
};

// The entries are positional and follow the order of sqlite3_io_methods: version, close, read,
// write, truncate, sync and so on, so none can be moved. The lambdas capture nothing and thus
// convert to plain function pointers. Apart from writing and syncing, they pass the call straight
// on to the real file.
const sqlite3_io_methods FaultyVfs::kMethods = {
    1,  // no shared memory or memory maps: the store keeps its file exclusively
    [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
      return real(f)->pMethods->xRead(real(f), out, n, at);
    },
    [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
      // The failure is returned before the real write, so none of these bytes reach the file.
      // Truncations are passed on and not counted, so n refers to writes and syncs only.
      if (file(f).vfs->fails_now()) return SQLITE_IOERR_WRITE;
      return real(f)->pMethods->xWrite(real(f), in, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
    [](sqlite3_file* f, int flags) {
      // The sync is counted before it may be failed, so syncs() tells how many were asked for and
      // not how many succeeded.
      ++file(f).vfs->syncs_;
      if (file(f).vfs->fails_now()) return SQLITE_IOERR_FSYNC;
      return real(f)->pMethods->xSync(real(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* size) {
      return real(f)->pMethods->xFileSize(real(f), size);
    },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
    [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) {
      return real(f)->pMethods->xFileControl(real(f), op, arg);
    },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    nullptr,  // the shared memory and memory map calls of later versions
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Each write and each sync of a posting failing in turn: the posting is refused with the
// disk's error, nothing changes in memory, the store refuses further changes until reopened,
// and it reopens with its checks holding; a keyed retry then posts the voucher exactly once.
TEST_F(StoreTest, EachFailingWriteOrSyncRefusesThePostingAndLeavesTheBooksWhole) {
  {
    BookStore store = open_ok();
    keep_a_day(store.ledger());
  }
  const std::filesystem::path pristine = dir_ / "pristine.books";
  std::filesystem::copy_file(path_, pristine);
  Voucher receipt;
  receipt.voucher_id = "RCT-9";
  receipt.entries = {dr("cash", 700), cr("apex", 700)};
  // Created after the pristine books were kept, which therefore went through the system's own VFS.
  // It is declared before the stores opened below, so they are destroyed, and their files closed,
  // before it is.
  FaultyVfs disk;
  int n = 1;
  // The number of writes and syncs in a posting is not assumed. n grows by one each round until
  // the armed failure no longer happens, which means that the posting is over before its nth
  // operation.
  for (;; ++n) {
    SCOPED_TRACE(n);
    test_support::copy_over(pristine, path_);
    std::filesystem::remove(BookStore::anchor_path(path_));  // the copy's head is its own
    std::size_t vouchers = 0;
    {
      BookStore store = open_ok();
      Ledger& ledger = store.ledger();
      vouchers = ledger.voucher_count();
      const SpineAnchor before = store.bus().spine().anchor();
      // Armed only after the store is open, so the operations of opening are not counted and n = 1
      // is the first write or sync of the posting itself.
      disk.arm(n);
      const Result<std::string> posted = ledger.post_voucher(receipt, "till-1/99");
      // disarm() also ends the failing before anything else touches the disk. If the failure did
      // not occur, the posting must have succeeded, and the test of single failures is complete.
      if (!disk.disarm()) {
        ASSERT_TRUE(posted.has_value()) << posted.error();
        break;  // n is past the posting's writes and syncs
      }
      ASSERT_FALSE(posted.has_value());
      EXPECT_EQ(posted.error().kind(), ErrorKind::kIoError);
      EXPECT_NE(posted.error().message().find("I/O error"), std::string_view::npos)
          << posted.error().message();
      EXPECT_EQ(ledger.account("cash")->balance_paisa, 5200);
      EXPECT_EQ(ledger.voucher_count(), vouchers);
      EXPECT_EQ(store.bus().spine().anchor().leaf_count, before.leaf_count);
      EXPECT_EQ(store.bus().head_hash(), before.head_hash);
      // The disk works again at this point, yet the store still refuses. After a failed write or
      // sync it cannot know what the file holds, and only reading it again can settle that.
      const Result<std::string> next = ledger.post_voucher(receipt);
      ASSERT_FALSE(next.has_value());
      EXPECT_NE(next.error().message().find("open the store again"), std::string_view::npos);
    }
    BookStore reopened = open_ok();
    // The difference is 0 or 1 and cannot wrap below zero unless the reopened store had lost
    // vouchers, which the comparison with 1 would then catch as a huge number.
    const std::size_t landed = reopened.ledger().voucher_count() - vouchers;
    EXPECT_LE(landed, 1u);  // a failed sync may have left the posting in the log
    // Whether the failed posting reached the file or not, the retry with the same key must end
    // with one voucher more than before and cash at 5200 + 700 = 5900.
    EXPECT_EQ(reopened.ledger().post_voucher(receipt, "till-1/99"), Result<std::string>("RCT-9"));
    EXPECT_EQ(reopened.ledger().voucher_count(), vouchers + 1);
    EXPECT_EQ(reopened.ledger().account("cash")->balance_paisa, 5900);
  }
  EXPECT_GT(n, 2);  // the posting did write and sync, and each was failed in turn
  // Every commit is synced before the posting returns, not only at a checkpoint of the log.
  BookStore store = open_ok();
  // Each posting is measured by itself, with a new id and no key. A count that grew only now and
  // then would mean that a posting can return before its data has been synced, and a power failure
  // could then take back something already acknowledged.
  for (int i = 0; i < 3; ++i) {
    const int before = disk.syncs();
    receipt.voucher_id = "RCT-1" + std::to_string(i);
    ASSERT_TRUE(store.ledger().post_voucher(receipt).has_value());
    EXPECT_GT(disk.syncs(), before) << "posting " << i;
  }
}

}  // namespace
}  // namespace halvercott
