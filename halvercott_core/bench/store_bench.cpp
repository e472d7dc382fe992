// The book store: one durable posting against a bare fsync of the same file system, and
// postings in batches of 1,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "halvercott/store/book_store.hpp"

namespace halvercott::bench {
namespace {

// A file in a directory of the system's temporary one (here on the same disk as the build),
// removed with everything in it when the benchmarks end.
std::filesystem::path scratch(const char* name) {
  struct Directory {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("halvercott_store_bench_" + std::to_string(::getpid()));
    Directory() { std::filesystem::create_directories(path); }
    ~Directory() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Directory dir;
  const std::filesystem::path path = dir.path / name;
  for (const char* suffix : {"", "-wal", "-journal", ".anchor"}) {
    std::filesystem::remove(path.string() + suffix);
  }
  return path;
}

BookStore fresh_store(const char* name) {
  Result<BookStore> store = BookStore::open(scratch(name).string());
  if (!store) std::abort();
  for (const char* id : {"cash_01", "sales_01"}) {
    (void)store->ledger().add_account(id, id, AccountGroup::Cash);
  }
  for (int i = 0; i < 1'000; ++i) {
    (void)store->ledger().add_account("cust_" + std::to_string(i), "Customer",
                                      AccountGroup::Debtor);
  }
  return std::move(*store);
}

Voucher sale(std::int64_t n) {
  Voucher v;
  v.voucher_id = "V-" + std::to_string(n);
  v.narration = "Sale";
  v.entries = {{"cust_" + std::to_string(n % 1'000), std::nullopt, 11'800, true},
               {"sales_01", std::nullopt, 11'800, false}};
  return v;
}

// A 4 KiB write and fdatasync: what the disk asks of any durable commit.
void BM_BareFsync(benchmark::State& state) {
  const std::filesystem::path path = scratch("fsync.bin");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<char> page(4096, 'x');
  for (auto _ : state) {
    if (::pwrite(fd, page.data(), page.size(), 0) < 0 || ::fdatasync(fd) != 0) std::abort();
  }
  ::close(fd);
}
BENCHMARK(BM_BareFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One posting, committed to disk before it returns.
void BM_StoreDurablePosting(benchmark::State& state) {
  BookStore store = fresh_store("single.books");
  std::int64_t n = 0;
  for (auto _ : state) {
    if (!store.ledger().post_voucher(sale(n++))) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreDurablePosting)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Batches of 1,000 vouchers, each batch one transaction.
void BM_StoreBatchedPosting(benchmark::State& state) {
  BookStore store = fresh_store("batched.books");
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Voucher> batch;
    batch.reserve(1'000);
    for (int i = 0; i < 1'000; ++i) batch.push_back(sale(n++));
    state.ResumeTiming();
    if (!store.ledger().post_vouchers(std::move(batch))) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * 1'000);
}
BENCHMARK(BM_StoreBatchedPosting)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace halvercott::bench
