// halvercott_store_figures [VOUCHERS]: builds a store of VOUCHERS sales vouchers (default one
// million) across 1,005 accounts in batches of 1,000, then opens it again, with all its checks,
// and prints the posting rate, the time to open and the file's bytes per voucher.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "halvercott/store/book_store.hpp"

using halvercott::BookStore;
using halvercott::Voucher;

int main(int argc, char** argv) {
  const long vouchers = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("halvercott_store_figures_" + std::to_string(::getpid()) + ".books");
  for (const char* suffix : {"", "-wal", "-journal"})
    std::filesystem::remove(path.string() + suffix);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  double posting = 0;
  {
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
  std::uintmax_t bytes = std::filesystem::file_size(path);
  if (std::filesystem::exists(path.string() + "-wal"))
    bytes += std::filesystem::file_size(path.string() + "-wal");
  std::printf("vouchers %ld\nposting in batches of 1,000: %.0f vouchers/s\n", vouchers,
              static_cast<double>(vouchers) / posting);
  std::printf("opening with every check: %.2f s\nfile: %ju bytes, %.0f bytes per voucher\n",
              opening, bytes, static_cast<double>(bytes) / static_cast<double>(vouchers));
  reopened = halvercott::fail(halvercott::ErrorKind::kIoError, "closed");
  for (const char* suffix : {"", "-wal", "-journal"})
    std::filesystem::remove(path.string() + suffix);
  return 0;
}
