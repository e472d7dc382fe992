// halvercott_store_figures [VOUCHERS [KEEP]]: the store against a plain SQLite program writing the
// store's own rows, in one run.
//
// Three rounds, each building a store of VOUCHERS two-line sales and receipts (default one
// million) across 1,005 accounts in batches of 1,000, dated at random over the financial year
// 2026-27, and writing the same rows with a plain program: the first store's own leaves (its
// events and records, as it wrote them), voucher rows and lines read back from its file, and two
// balance updates a voucher, in the same batches, with the store's pragmas (WAL, a sync per
// commit, a 64 MiB cache, exclusive locking). The second round writes the plain rows first, the
// others the store's, so that a machine growing busier favours neither. Then single postings,
// each committed before it returns, the store's and the plain program's in turn, on the full
// files. Then the first store opened again with every check in a process of its own, with the
// time it took and the memory it holds beyond SQLite's own; and, when the books tool was built,
// `halvercott-books FILE trial-balance` on it as a whole process. Given KEEP, the first store is
// left there (with its head beside it), for profiling what reads it.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "halvercott/store/book_store.hpp"
#include "resident_memory.hpp"

using halvercott::BookStore;
using halvercott::Voucher;

namespace {

using Clock = std::chrono::steady_clock;

// Reads a steady clock, so a change to the system time during a run cannot bend a figure.
double seconds_since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

constexpr int kBatch = 1'000;
constexpr int kSingles = 300;
constexpr std::int64_t kYearStartMs = 1775001600000 - 19'800'000;  // 2026-04-01 00:00 IST
constexpr std::int64_t kYearMs = 365LL * 86'400'000;

void remove_store(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-journal", "-shm", ".anchor", ".anchor.tmp"}) {
    std::filesystem::remove(path + suffix);
  }
}

// The `n`th voucher of the figures: sales and receipts by turns, on 1,000 customers.
Voucher voucher(long n, std::mt19937_64& dates) {
  Voucher v;
  v.voucher_id = "V-" + std::to_string(n);
  v.narration = n % 2 == 0 ? "Sale" : "Receipt";
  v.timestamp_ms = kYearStartMs + static_cast<std::int64_t>(dates() % kYearMs);
  const std::string customer = "cust_" + std::to_string(n / 2 % 1'000);
  v.entries = {{n % 2 == 0 ? customer : "cash_01", std::nullopt, 11'800, true},
               {n % 2 == 0 ? "sales_01" : customer, std::nullopt, 11'800, false}};
  return v;
}

std::vector<Voucher> batch_from(long& n, long vouchers, std::mt19937_64& dates) {
  std::vector<Voucher> batch;
  for (int i = 0; i < kBatch && n < vouchers; ++i) batch.push_back(voucher(n++, dates));
  return batch;
}

halvercott::Result<BookStore> new_store(const std::string& path) {
  remove_store(path);
  halvercott::Result<BookStore> store = BookStore::open(path);
  if (!store) return store;
  halvercott::Ledger& ledger = store->ledger();
  for (const char* id : {"cash_01", "bank_01", "sales_01", "gst_out", "discount"}) {
    (void)ledger.add_account(id, id, halvercott::AccountGroup::CurrentAssets);
  }
  for (int i = 0; i < 1'000; ++i) {
    (void)ledger.add_account("cust_" + std::to_string(i), "Customer",
                             halvercott::AccountGroup::Debtor);
  }
  return store;
}

// Builds a store of `vouchers` at `path`: its posting rate in vouchers a second, or -1.
double build_store(const std::string& path, long vouchers) {
  halvercott::Result<BookStore> store = new_store(path);
  if (!store) return -1;
  std::mt19937_64 dates(20260401);
  double posting = 0;
  for (long n = 0; n < vouchers;) {
    std::vector<Voucher> batch = batch_from(n, vouchers, dates);
    const Clock::time_point start = Clock::now();
    if (!store->ledger().post_vouchers(std::move(batch))) return -1;
    posting += seconds_since(start);
  }
  return static_cast<double>(vouchers) / posting;
}

// A row read back from a file, its values as SQLite holds them.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

class Plain {
 public:
  Plain() = default;
  Plain(const Plain&) = delete;
  Plain& operator=(const Plain&) = delete;
  ~Plain() {
    for (sqlite3_stmt* statement : {leaf_, voucher_, line_, balance_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
  }

  // A new file at `path` of the store's own tables and indexes, copied from `schema_of`, with
  // its accounts.
  bool make(const std::string& path, sqlite3* schema_of) {
    remove_store(path);
    bool ok = open(path) && run("BEGIN");
    sqlite3_stmt* schema = nullptr;
    ok = ok && sqlite3_prepare_v2(schema_of,
                                  "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL "
                                  "ORDER BY type = 'index', rowid",
                                  -1, &schema, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(schema) == SQLITE_ROW) {
      ok = run(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
    }
    sqlite3_finalize(schema);
    ok = ok && run("INSERT INTO accounts VALUES ('cash_01', 'cash_01', NULL, 0, 0), "
                   "('sales_01', 'sales_01', NULL, 0, 0)");
    for (int i = 0; ok && i < 1'000; ++i) {
      ok = run(
          ("INSERT INTO accounts VALUES ('cust_" + std::to_string(i) + "', 'Customer', NULL, 0, 0)")
              .c_str());
    }
    return ok && run("COMMIT") && prepare_all();
  }

  // The file at `path`, made before.
  bool open(const std::string& path) {
    return sqlite3_open(path.c_str(), &db_) == SQLITE_OK &&
           run("PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = WAL; "
               "PRAGMA synchronous = FULL; PRAGMA cache_size = -65536");
  }

  bool prepare_all() {
    bool ok = prepare("INSERT INTO leaves VALUES (?, ?, ?, ?, ?)", leaf_);
    ok = ok && prepare("INSERT INTO vouchers VALUES (?, ?, ?, ?, ?, ?, ?, ?)", voucher_);
    ok = ok && prepare(
                   "INSERT INTO voucher_lines (leaf_index, line, ledger_id, line_narration, "
                   "amount_paisa, is_debit) VALUES (?, ?, ?, ?, ?, ?)",
                   line_);
    ok = ok &&
         prepare("UPDATE accounts SET balance_paisa = balance_paisa + ? WHERE id = ?", balance_);
    return ok;
  }

  // Writes `leaves`, `vouchers` and `lines` in one transaction, with two balance updates a
  // voucher, its leaf indexes moved on by `shift`.
  bool commit(const std::vector<Row>& leaves, const std::vector<Row>& vouchers,
              const std::vector<Row>& lines, std::int64_t shift) {
    bool ok = run("BEGIN");
    for (std::size_t i = 0; ok && i < leaves.size(); ++i) ok = insert(leaf_, leaves[i], shift);
    for (std::size_t i = 0; ok && i < vouchers.size(); ++i) {
      ok = insert(voucher_, vouchers[i], shift);
    }
    for (std::size_t i = 0; ok && i < lines.size(); ++i) {
      ok = insert(line_, lines[i], shift);
      const std::int64_t amount = std::get<std::int64_t>(lines[i][4]);
      sqlite3_bind_int64(balance_, 1, std::get<std::int64_t>(lines[i][5]) != 0 ? amount : -amount);
      const std::string& account = std::get<std::string>(lines[i][2]);
      sqlite3_bind_text(balance_, 2, account.data(), static_cast<int>(account.size()),
                        SQLITE_STATIC);
      ok = ok && step(balance_);
    }
    return ok && run("COMMIT");
  }

 private:
  bool run(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  bool prepare(const char* sql, sqlite3_stmt*& statement) {
    return sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK;
  }
  static bool step(sqlite3_stmt* statement) {
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return done;
  }
  // Binds `row` (the first value its leaf index) and runs `statement` once.
  static bool insert(sqlite3_stmt* statement, const Row& row, std::int64_t shift) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      const Value& value = row[i];
      if (i == 0) {
        sqlite3_bind_int64(statement, at, std::get<std::int64_t>(value) + shift);
      } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(statement, at, *integer);
      } else if (const auto* real = std::get_if<double>(&value)) {
        sqlite3_bind_double(statement, at, *real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        sqlite3_bind_text(statement, at, text->data(), static_cast<int>(text->size()),
                          SQLITE_STATIC);
      } else {
        sqlite3_bind_null(statement, at);
      }
    }
    return step(statement);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* leaf_ = nullptr;
  sqlite3_stmt* voucher_ = nullptr;
  sqlite3_stmt* line_ = nullptr;
  sqlite3_stmt* balance_ = nullptr;
};

// Reads a closed store's rows by leaf range.
class StoreRows {
 public:
  explicit StoreRows(const std::string& path) {
    ok_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    ok_ = ok_ && prepare(
                     "SELECT leaf_index, timestamp_ms, prev_hash, leaf_hash, event_json FROM "
                     "leaves WHERE leaf_index BETWEEN ?1 AND ?2 ORDER BY leaf_index",
                     leaves_);
    ok_ = ok_ && prepare(
                     "SELECT leaf_index, voucher_id, voucher_type, narration, hsn_sac, "
                     "voucher_number, timestamp_ms, gst_rate_bps FROM vouchers WHERE "
                     "leaf_index BETWEEN ?1 AND ?2 ORDER BY leaf_index",
                     vouchers_);
    ok_ = ok_ && prepare(
                     "SELECT leaf_index, line, ledger_id, line_narration, amount_paisa, "
                     "is_debit FROM voucher_lines WHERE leaf_index BETWEEN ?1 AND ?2 "
                     "ORDER BY leaf_index, line",
                     lines_);
  }
  StoreRows(const StoreRows&) = delete;
  StoreRows& operator=(const StoreRows&) = delete;
  ~StoreRows() {
    for (sqlite3_stmt* statement : {leaves_, vouchers_, lines_}) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] sqlite3* db() const { return db_; }

  // The rows of leaves `first` to `last`.
  bool read(std::int64_t first, std::int64_t last, std::vector<Row>& leaves,
            std::vector<Row>& vouchers, std::vector<Row>& lines) {
    return rows(leaves_, first, last, leaves) && rows(vouchers_, first, last, vouchers) &&
           rows(lines_, first, last, lines);
  }

 private:
  bool prepare(const char* sql, sqlite3_stmt*& statement) {
    return sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK;
  }
  static bool rows(sqlite3_stmt* statement, std::int64_t first, std::int64_t last,
                   std::vector<Row>& out) {
    out.clear();
    sqlite3_bind_int64(statement, 1, first);
    sqlite3_bind_int64(statement, 2, last);
    int code = 0;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_INTEGER:
            row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, i)));
            break;
          case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, i)); break;
          case SQLITE_NULL: row.emplace_back(nullptr); break;
          default:
            row.emplace_back(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, i))));
        }
      }
      out.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    return code == SQLITE_DONE;
  }

  sqlite3* db_ = nullptr;
  bool ok_ = false;
  sqlite3_stmt* leaves_ = nullptr;
  sqlite3_stmt* vouchers_ = nullptr;
  sqlite3_stmt* lines_ = nullptr;
};

// The leaves before the first voucher's: the accounts'.
constexpr std::int64_t kAccountLeaves = 1'005;

// Writes the rows of `source`'s vouchers into a new plain file at `path` in the same batches:
// the plain program's rate in vouchers a second, or -1.
double build_plain(const std::string& path, const std::string& source, long vouchers) {
  StoreRows rows(source);
  Plain plain;
  if (!rows.ok() || !plain.make(path, rows.db())) return -1;
  std::vector<Row> leaves, voucher_rows, lines;
  double writing = 0;
  for (long n = 0; n < vouchers; n += kBatch) {
    const long count = std::min<long>(kBatch, vouchers - n);
    const std::int64_t first = kAccountLeaves + 2 * n + 1;
    if (!rows.read(first, first + 2 * count - 1, leaves, voucher_rows, lines)) return -1;
    const Clock::time_point start = Clock::now();
    if (!plain.commit(leaves, voucher_rows, lines, 0)) return -1;
    writing += seconds_since(start);
  }
  return static_cast<double>(vouchers) / writing;
}

// The value below which `share` of `values` lie.
double quantile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// Writes the file at `path` through to the disk, so that what a copy left to write does not
// fall on the first commit after it.
bool sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return synced;
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

// Single postings on the full files, each committed before it returns, by turns: the store's
// and the plain program's writing of the rows of one of the first store's vouchers.
bool singles(const std::string& store_path, const std::string& plain_path,
             const std::string& source, long vouchers) {
  std::vector<std::vector<Row>> leaves(kSingles), voucher_rows(kSingles), lines(kSingles);
  {
    StoreRows rows(source);
    for (int i = 0; i < kSingles; ++i) {
      const std::int64_t first = kAccountLeaves + 2 * i + 1;
      if (!rows.ok() ||
          !rows.read(first, first + 1, leaves[static_cast<std::size_t>(i)],
                     voucher_rows[static_cast<std::size_t>(i)],
                     lines[static_cast<std::size_t>(i)]) ||
          voucher_rows[static_cast<std::size_t>(i)].size() != 1 ||
          lines[static_cast<std::size_t>(i)].size() != 2) {
        return false;  // a voucher's event and record are not its two leaves
      }
    }
  }
  Plain plain;
  if (!plain.open(plain_path) || !plain.prepare_all()) return false;
  halvercott::Result<BookStore> store = BookStore::open(store_path);
  if (!store) return false;
  std::mt19937_64 dates(1);
  std::vector<double> store_ms, plain_ms;
  const std::int64_t shift = 2 * static_cast<std::int64_t>(vouchers);
  for (int i = 0; i < kSingles; ++i) {
    const auto index = static_cast<std::size_t>(i);
    for (int turn = 0; turn < 2; ++turn) {
      const bool store_turn = (turn == 0) == (i % 2 == 0);
      const Clock::time_point start = Clock::now();
      if (store_turn) {
        if (!store->ledger().post_voucher(voucher(vouchers + i, dates))) return false;
      } else if (!plain.commit(leaves[index], voucher_rows[index], lines[index], shift)) {
        return false;
      }
      (store_turn ? store_ms : plain_ms).push_back(seconds_since(start) * 1e3);
    }
  }
  std::printf(
      "one durable posting, %d each by turns: store %.3f ms median, %.3f ms mean, %.3f ms "
      "at 90 %%, %.3f ms at most; plain %.3f ms median, %.3f ms mean, %.3f ms at 90 %%, "
      "%.3f ms at most; store / plain %.2f (medians), %.2f (means)\n",
      kSingles, median(store_ms), mean(store_ms), quantile(store_ms, 0.9), quantile(store_ms, 1),
      median(plain_ms), mean(plain_ms), quantile(plain_ms, 0.9), quantile(plain_ms, 1),
      median(store_ms) / median(plain_ms), mean(store_ms) / mean(plain_ms));
  return true;
}

// In a process of its own: opens the store at `path` with every check and prints the time and
// the memory held beyond SQLite's.
int open_alone(const std::string& path, long vouchers) {
  halvercott::StoreOptions options;
  options.read_only = true;
  const long before = halvercott::bench::resident_bytes();
  const Clock::time_point start = Clock::now();
  halvercott::Result<BookStore> store = BookStore::open(path, options);
  const double opening = seconds_since(start);
  if (!store || store->ledger().voucher_count() != static_cast<std::size_t>(vouchers)) return 3;
  const long held =
      halvercott::bench::resident_bytes() - before - static_cast<long>(sqlite3_memory_used());
  std::printf("opening with every check: %.2f s, %ld bytes held beyond SQLite's, %.0f a voucher\n",
              opening, held, static_cast<double>(held) / static_cast<double>(vouchers));
  return 0;
}

// Runs `argv` as a process of its own with its output to `out`: its wall time, or -1.
double run_alone(std::vector<std::string> argv, const char* out) {
  std::fflush(stdout);  // not printed again by the child
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (out != nullptr && std::freopen(out, "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--open") == 0) {
    return open_alone(argv[2], std::atol(argv[3]));
  }
  const long vouchers = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const std::string base = (std::filesystem::temp_directory_path() /
                            ("halvercott_store_figures_" + std::to_string(::getpid())))
                               .string();
  const std::string first = base + ".books";
  const std::string again = base + ".again.books";
  const std::string plain = base + ".plain";
  std::printf("vouchers %ld, batches of %d, dated over 2026-27\n", vouchers, kBatch);
  for (int round = 1; round <= 3; ++round) {
    double store_rate = 0;
    double plain_rate = 0;
    const std::string& path = round == 1 ? first : again;
    if (round == 2) plain_rate = build_plain(plain, first, vouchers);
    store_rate = build_store(path, vouchers);
    if (round != 2) plain_rate = build_plain(plain, first, vouchers);
    if (store_rate < 0 || plain_rate < 0) return 2;
    std::printf(
        "round %d: posting in batches: store %.0f vouchers/s, plain %.0f vouchers/s, "
        "store / plain %.2f\n",
        round, store_rate, plain_rate, store_rate / plain_rate);
    if (round != 1) remove_store(path);
    if (round != 3) remove_store(plain);
  }
  std::uintmax_t bytes = std::filesystem::file_size(first);
  std::uintmax_t plain_bytes = std::filesystem::file_size(plain);
  std::printf("file: %.0f bytes a voucher, plain %.0f\n",
              static_cast<double>(bytes) / static_cast<double>(vouchers),
              static_cast<double>(plain_bytes) / static_cast<double>(vouchers));
  // The singles change the store: on a copy, so that the first store stays as it was built.
  std::filesystem::copy_file(first, again, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(BookStore::anchor_path(first), BookStore::anchor_path(again),
                             std::filesystem::copy_options::overwrite_existing);
  if (!sync_file(again) || !sync_file(plain)) return 4;
  if (!singles(again, plain, first, vouchers)) return 4;
  remove_store(again);
  remove_store(plain);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  if (run_alone({self, "--open", first, std::to_string(vouchers)}, nullptr) < 0) return 5;
#ifdef HALVERCOTT_BOOKS
  const double report = run_alone({HALVERCOTT_BOOKS, first, "trial-balance"}, "/dev/null");
  if (report < 0) return 6;
  std::printf("halvercott-books FILE trial-balance, the whole process: %.2f s\n", report);
#endif
  if (argc > 2) {
    std::filesystem::rename(first, argv[2]);
    std::filesystem::rename(BookStore::anchor_path(first), BookStore::anchor_path(argv[2]));
  }
  remove_store(first);
  return 0;
}
