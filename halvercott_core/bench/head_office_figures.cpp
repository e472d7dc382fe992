// halvercott_head_office_figures: four branches of N vouchers each pushed into one head office
// at once, then the consolidated trial balance and a statement across branches read from it,
// and head office's bytes per voucher; then the same rows loaded by COPY into tables without
// row-level security or triggers, the floor the push is measured against. Run by
// scripts/head_office_figures.sh, which starts a throwaway PostgreSQL server; CONNINFO names an
// empty database there, as its owner.
//
//   halvercott_head_office_figures CONNINFO [VOUCHERS_PER_BRANCH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "copy_floor.hpp"
#include "halvercott/head_office/head_office.hpp"

namespace {

using halvercott::AccountGroup;
using halvercott::BookStore;
using halvercott::HeadOffice;
using halvercott::NoteSigner;
using halvercott::Voucher;
using halvercott::VoucherEntry;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of `runs` timings of `read`, in milliseconds.
template <typename Read>
double median_ms(int runs, Read&& read) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!read()) {
      std::fprintf(stderr, "a read failed\n");
      std::exit(1);
    }
    times.push_back(seconds_since(start) * 1000);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: halvercott_head_office_figures CONNINFO [VOUCHERS_PER_BRANCH]\n");
    return 2;
  }
  const std::string conninfo = argv[1];
  const long per_branch = argc > 2 ? std::atol(argv[2]) : 250'000;
  const std::vector<std::string> ids{"branch_mum_01", "branch_del_01", "branch_blr_01",
                                     "branch_pun_01"};
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("halvercott-ho-figures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  halvercott::Result<HeadOffice> office = HeadOffice::connect(conninfo);
  if (!office || !office->create_schema()) {
    std::fprintf(stderr, "head office cannot be set up\n");
    return 1;
  }
  // Each branch: cash, sales, its customers; 50 of its vouchers on the shared party account,
  // for a statement of 200 lines across the four.
  std::vector<BookStore> stores;
  std::vector<NoteSigner> signers;
  const auto making = std::chrono::steady_clock::now();
  for (const std::string& id : ids) {
    const std::string origin = "shop.example/" + id;
    halvercott::Result<BookStore> store =
        BookStore::open((dir / (id + ".books")).string(), {.origin = origin});
    if (!store) return 1;
    halvercott::Ledger& ledger = store->ledger();
    (void)ledger.add_account("cash_01", "Cash", AccountGroup::Cash);
    (void)ledger.add_account("sales_01", "Sales", AccountGroup::Sales);
    (void)ledger.add_account("party_shared", "Head office's party", AccountGroup::Debtor);
    for (int c = 0; c < 1000; ++c) {
      (void)ledger.add_account("customer_" + std::to_string(c), "Customer", AccountGroup::Debtor);
    }
    for (long first = 0; first < per_branch; first += 1000) {
      std::vector<Voucher> batch;
      for (long i = first; i < std::min(per_branch, first + 1000); ++i) {
        const halvercott::Paisa amount = 10'000 + static_cast<halvercott::Paisa>(i % 977) * 100;
        Voucher v;
        v.voucher_id = "S-" + std::to_string(i + 1);
        v.narration = "sale";
        v.timestamp_ms = 1'780'000'000'000 + i * 1000;
        const std::string debtor = i % (per_branch / 50 + 1) == 0
                                       ? "party_shared"
                                       : "customer_" + std::to_string(i % 1000);
        v.entries = {VoucherEntry{debtor, std::nullopt, amount, true},
                     VoucherEntry{"sales_01", std::nullopt, amount, false}};
        batch.push_back(std::move(v));
      }
      if (!ledger.post_vouchers(std::move(batch))) return 1;
    }
    signers.push_back(
        *NoteSigner::from_seed(origin, {static_cast<std::uint8_t>(stores.size() + 1)}));
    if (!office->register_branch({id, id, origin, signers.back().verifier().text(), id})) return 1;
    stores.push_back(std::move(*store));
  }
  std::printf("made 4 stores of %ld vouchers each in %.1f s\n", per_branch, seconds_since(making));

  // The four push at once, each as its own role.
  const auto pushing = std::chrono::steady_clock::now();
  std::vector<std::thread> pushers;
  std::vector<int> failed(ids.size(), 0);
  for (std::size_t b = 0; b < ids.size(); ++b) {
    pushers.emplace_back([&, b] {
      halvercott::Result<halvercott::PushResult> pushed =
          halvercott::push_books(stores[b], signers[b], conninfo + " user=" + ids[b]);
      if (!pushed) {
        std::fprintf(stderr, "%s: %s\n", ids[b].c_str(),
                     std::string(pushed.error().message()).c_str());
        failed[b] = 1;
      }
    });
  }
  for (std::thread& pusher : pushers) pusher.join();
  const double push_seconds = seconds_since(pushing);
  if (std::ranges::count(failed, 1) > 0) return 1;
  const double total = static_cast<double>(per_branch) * static_cast<double>(ids.size());
  std::printf("pushed %.0f vouchers from 4 branches at once in %.2f s: %.0f vouchers a second\n",
              total, push_seconds, total / push_seconds);

  // The same rows loaded by COPY into the same tables and indexes, without row-level security
  // or triggers, four branches at once: the floor the push is measured against.
  const halvercott::bench::FloorRows floor = halvercott::bench::prepare_copy_floor(conninfo, ids);
  const double floor_seconds = halvercott::bench::load_copy_floor(conninfo, floor);
  std::printf(
      "the same rows by COPY, without row-level security or triggers: %.2f s: %.0f "
      "vouchers a second; the push runs at %.2f of it\n",
      floor_seconds, total / floor_seconds, floor_seconds / push_seconds);

  // As the server's autovacuum would soon after: the reads plan by the tables' statistics.
  if (!office->refresh_statistics()) return 1;
  const double trial_ms = median_ms(21, [&] { return office->trial_balance().has_value(); });
  std::printf("consolidated trial balance over %.0f vouchers: %.2f ms (median of 21)\n", total,
              trial_ms);
  std::size_t lines = 0;
  const double statement_ms = median_ms(21, [&] {
    auto statement = office->statement("party_shared");
    if (statement) lines = statement->size();
    return statement.has_value();
  });
  std::printf("statement of one account across branches, %zu lines: %.2f ms (median of 21)\n",
              lines, statement_ms);
  std::filesystem::remove_all(dir);
  return 0;
}
