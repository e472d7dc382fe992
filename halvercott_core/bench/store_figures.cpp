// halvercott_store_figures [VOUCHERS]: builds a store of VOUCHERS sales vouchers (default one
// million) across 1,005 accounts in batches of 1,000, then opens it again, with all its checks,
// and prints the posting rate, the time to open and the file's bytes per voucher. In the same
// run, a plain SQLite program of a few lines writes the same postings' rows (a voucher row, two
// line rows, two balance updates and a leaf row with its SHA-256, WAL and a sync per commit,
// the same batches), and the store's rate is printed beside it: what the store's own work costs
// over the database's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "halvercott/store/book_store.hpp"
#include "platform/sha256.hpp"

using halvercott::BookStore;
using halvercott::Voucher;

namespace {

using Clock = std::chrono::steady_clock;

// Reads a steady clock, so a change to the system time during a run cannot bend a figure.
double seconds_since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Writes the high four bits of each byte first, so 0xAF becomes "af" and a 32-byte digest becomes
// 64 characters.
std::string hex(const halvercott::platform::Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// The same postings written by a plain program: its posting rate in vouchers a second, or a
// negative number when SQLite fails.
double plain_sqlite_rate(const std::string& path, long vouchers) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
  const auto run = [db](const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  // Each later step is guarded by ok, so the first failure skips the remaining work but still
  // reaches the finalizing and closing at the end.
  bool ok =
      run("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
          "CREATE TABLE accounts (id TEXT PRIMARY KEY, balance_paisa INTEGER NOT NULL);"
          "CREATE TABLE leaves (leaf_index INTEGER PRIMARY KEY, timestamp_ms INTEGER, "
          "  prev_hash TEXT, leaf_hash TEXT, event_json TEXT);"
          "CREATE TABLE vouchers (leaf_index INTEGER PRIMARY KEY, voucher_id TEXT, "
          "  narration TEXT, timestamp_ms INTEGER);"
          "CREATE TABLE voucher_lines (leaf_index INTEGER, line INTEGER, ledger_id TEXT, "
          "  amount_paisa INTEGER, is_debit INTEGER, PRIMARY KEY (leaf_index, line)) "
          "  WITHOUT ROWID;");
  // The accounts go in as one transaction, before any timing starts, so they cost one commit
  // rather than one per row.
  ok = ok && run("BEGIN; INSERT INTO accounts VALUES ('cash_01', 0), ('sales_01', 0)");
  // These rows must exist before posting: an UPDATE that matches no id still finishes with
  // SQLITE_DONE, so a missing account would go unnoticed.
  for (int i = 0; ok && i < 1'000; ++i) {
    ok = run(("INSERT INTO accounts VALUES ('cust_" + std::to_string(i) + "', 0)").c_str());
  }
  ok = ok && run("COMMIT");
  // The statements start as null because a failed prepare skips the later ones, and
  // sqlite3_finalize accepts null.
  sqlite3_stmt* leaf = nullptr;
  sqlite3_stmt* voucher = nullptr;
  sqlite3_stmt* line = nullptr;
  sqlite3_stmt* balance = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO leaves VALUES (?, ?, ?, ?, ?)", -1, &leaf,
                                nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO vouchers VALUES (?, ?, ?, ?)", -1, &voucher,
                                nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO voucher_lines VALUES (?, ?, ?, ?, ?)", -1, &line,
                                nullptr) == SQLITE_OK;
  ok = ok &&
       sqlite3_prepare_v2(db, "UPDATE accounts SET balance_paisa = balance_paisa + ? WHERE id = ?",
                          -1, &balance, nullptr) == SQLITE_OK;
  // The reset is what lets the next pass bind new values, since SQLite refuses to bind to a
  // statement that has been stepped and not reset.
  const auto step = [](sqlite3_stmt* statement) {
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return done;
  };
  // The first leaf has no predecessor, so this text takes its place; from the second leaf on, prev
  // holds the 64 hex digits of the leaf before.
  std::string prev(77, '0');
  double posting = 0;
  // The inner loop advances n, so 2,500 vouchers make batches of 1,000, 1,000 and 500.
  for (long n = 0; ok && n < vouchers;) {
    // The time taken here covers building the strings and hashing as well as the SQL, up to and
    // including the commit.
    const Clock::time_point start = Clock::now();
    ok = run("BEGIN");
    for (int i = 0; ok && i < 1'000 && n < vouchers; ++i, ++n) {
      const std::string id = "V-" + std::to_string(n);
      // Vouchers come in pairs for one customer: 4 and 5 both give cust_2, first a sale that
      // debits it, then a receipt that credits it by the same amount.
      const std::string customer = "cust_" + std::to_string(n / 2 % 1'000);
      const std::string debit = n % 2 == 0 ? customer : "cash_01";
      const std::string credit = n % 2 == 0 ? "sales_01" : customer;
      const std::string json = R"({"VoucherCreated":{"voucher_id":")" + id +
                               R"(","voucher_type":"F8","total_paisa":11800,"merkle_hash":")" +
                               prev + "\"}}";
      const std::int64_t time = 1765792800000 + n;
      halvercott::platform::Sha256 hasher;
      // The previous hash goes in first, which ties each leaf to the whole chain before it. The
      // two integers are hashed as their bytes in memory.
      hasher.update(prev);
      hasher.update(&n, sizeof n);
      hasher.update(&time, sizeof time);
      hasher.update(json);
      const std::string hash = hex(hasher.finish());
      // Row keys start at 1 while the hashed number n starts at 0.
      sqlite3_bind_int64(leaf, 1, n + 1);
      sqlite3_bind_int64(leaf, 2, time);
      // SQLITE_TRANSIENT makes SQLite take its own copy, as these strings are locals of a single
      // pass. The literals bound as the narration outlive the statement, so SQLITE_STATIC spares
      // them the copy.
      sqlite3_bind_text(leaf, 3, prev.data(), static_cast<int>(prev.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(leaf, 4, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(leaf, 5, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(voucher, 1, n + 1);
      sqlite3_bind_text(voucher, 2, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(voucher, 3, n % 2 == 0 ? "Sale" : "Receipt", -1, SQLITE_STATIC);
      sqlite3_bind_int64(voucher, 4, time);
      ok = step(leaf) && step(voucher);
      // Side 0 is the debit and adds 11,800 to its account, side 1 the credit and takes 11,800
      // off, so the balances of all accounts together stay at zero.
      for (int side = 0; ok && side < 2; ++side) {
        const std::string& account = side == 0 ? debit : credit;
        sqlite3_bind_int64(line, 1, n + 1);
        sqlite3_bind_int(line, 2, side);
        sqlite3_bind_text(line, 3, account.data(), static_cast<int>(account.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(line, 4, 11'800);
        sqlite3_bind_int(line, 5, side == 0 ? 1 : 0);
        sqlite3_bind_int64(balance, 1, side == 0 ? 11'800 : -11'800);
        sqlite3_bind_text(balance, 2, account.data(), static_cast<int>(account.size()),
                          SQLITE_TRANSIENT);
        ok = step(line) && step(balance);
      }
      prev = hash;
    }
    // With synchronous = FULL the commit syncs the WAL, so it has to fall inside the measured
    // time.
    ok = ok && run("COMMIT");
    posting += seconds_since(start);
  }
  // Statements are finalized before the close, because sqlite3_close refuses a connection that
  // still has any open.
  for (sqlite3_stmt* statement : {leaf, voucher, line, balance}) sqlite3_finalize(statement);
  sqlite3_close(db);
  return ok ? static_cast<double>(vouchers) / posting : -1;
}

}  // namespace

// Exit codes tell the failures apart: 1 the store did not open, 2 a batch was refused, 3 the
// reopened store failed or held another number of vouchers, 4 the plain program failed.
int main(int argc, char** argv) {
  const long vouchers = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("halvercott_store_figures_" + std::to_string(::getpid()) + ".books");
  // Files left under the same process number would add their vouchers to the count checked below.
  // Removing a file that does not exist is not an error.
  for (const char* suffix : {"", "-wal", "-journal", ".anchor"})
    std::filesystem::remove(path.string() + suffix);
  const auto seconds = seconds_since;
  double posting = 0;
  {
    // The store lives only in this block, so it is destroyed before the same path is opened again
    // and timed.
    halvercott::Result<BookStore> store = BookStore::open(path.string());
    if (!store) return 1;
    halvercott::Ledger& ledger = store->ledger();
    for (const char* id : {"cash_01", "bank_01", "sales_01", "gst_out", "discount"}) {
      (void)ledger.add_account(id, id, halvercott::AccountGroup::CurrentAssets);
    }
    for (int i = 0; i < 1'000; ++i) {
      (void)ledger.add_account("cust_" + std::to_string(i), "Customer",
                               halvercott::AccountGroup::Debtor);
    }
    for (long n = 0; n < vouchers;) {
      std::vector<Voucher> batch;
      for (int i = 0; i < 1'000 && n < vouchers; ++i, ++n) {
        Voucher v;
        v.voucher_id = "V-" + std::to_string(n);
        v.narration = n % 2 == 0 ? "Sale" : "Receipt";
        const std::string customer = "cust_" + std::to_string(n / 2 % 1'000);
        v.entries = {{n % 2 == 0 ? customer : "cash_01", std::nullopt, 11'800, true},
                     {n % 2 == 0 ? "sales_01" : customer, std::nullopt, 11'800, false}};
        batch.push_back(std::move(v));
      }
      // The clock starts once the batch is built, so only post_vouchers is measured.
      const Clock::time_point start = Clock::now();
      if (!ledger.post_vouchers(std::move(batch))) return 2;
      posting += seconds(start);
    }
  }
  const Clock::time_point start = Clock::now();
  halvercott::Result<BookStore> reopened = BookStore::open(path.string());
  const double opening = seconds(start);
  if (!reopened || reopened->ledger().voucher_count() != static_cast<std::size_t>(vouchers)) {
    return 3;
  }
  // The size is read while the store is open, when some of the data may still be in the WAL, so
  // that file is counted too.
  std::uintmax_t bytes = std::filesystem::file_size(path);
  if (std::filesystem::exists(path.string() + "-wal"))
    bytes += std::filesystem::file_size(path.string() + "-wal");
  std::printf("vouchers %ld\nposting in batches of 1,000: %.0f vouchers/s\n", vouchers,
              static_cast<double>(vouchers) / posting);
  std::printf("opening with every check: %.2f s\nfile: %ju bytes, %.0f bytes per voucher\n",
              opening, bytes, static_cast<double>(bytes) / static_cast<double>(vouchers));
  // Assigning an error destroys the BookStore held in the result, so the store is gone before its
  // files are removed.
  reopened = halvercott::fail(halvercott::ErrorKind::kIoError, "closed");
  for (const char* suffix : {"", "-wal", "-journal", ".anchor"})
    std::filesystem::remove(path.string() + suffix);
  const std::string plain_path = path.string() + ".plain";
  const double plain = plain_sqlite_rate(plain_path, vouchers);
  // The files are removed before the result is looked at, so a failed run leaves none behind.
  for (const char* suffix : {"", "-wal", "-journal"}) std::filesystem::remove(plain_path + suffix);
  if (plain < 0) return 4;
  // A store at 50,000 vouchers a second against a plain program at 100,000 prints 0.50.
  const double store_rate = static_cast<double>(vouchers) / posting;
  std::printf("plain SQLite program, the same rows: %.0f vouchers/s\nstore / plain: %.2f\n", plain,
              store_rate / plain);
  return 0;
}
