// Voucher posting, publication included, against a ledger of 10,000 accounts.
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "allocation_count.hpp"
#include "bench_events.hpp"
#include "common/string_map.hpp"
#include "halvercott/ledger/financial_statements.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::bench {
namespace {

std::optional<Ledger> shared_ledger;

void BM_PostVoucher(benchmark::State& state) {
  if (state.thread_index() == 0) {
    shared_ledger.emplace(EventBus::create());
    for (int i = 0; i < 9'998; ++i) {
      (void)shared_ledger->add_account("acct_" + std::to_string(i), "Account",
                                       AccountGroup::Debtor);
    }
    (void)shared_ledger->add_account("apex_debtor", "Apex Global Industries", AccountGroup::Debtor,
                                     "27AABCA1234F1Z5");
    (void)shared_ledger->add_account("sales_01", "Sales A/c (18% GST)", AccountGroup::Sales);
  }
  std::optional<Ledger> ledger;  // each thread's own handle, taken once all threads have started
  const Voucher voucher = scenario_sales_voucher();
  AllocationsPerOperation allocations(state);
  for (auto _ : state) {
    if (!ledger) ledger = shared_ledger;
    benchmark::DoNotOptimize(ledger->post_voucher(voucher));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostVoucher)->UseRealTime()->Threads(1)->Threads(2);

// What BM_PostVoucher spends before posting starts: the copy of the voucher it hands over.
void BM_CopyVoucher(benchmark::State& state) {
  const Voucher voucher = scenario_sales_voucher();
  AllocationsPerOperation allocations(state);
  for (auto _ : state) {
    Voucher copy = voucher;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyVoucher);

// The financial year 2026-27 in India, and how far apart its 200,000 vouchers are dated.
constexpr std::int64_t kYearStart = 1775001600000 - 19'800'000;  // 2026-04-01 00:00 IST
constexpr std::int64_t kYearMs = 365LL * 24 * 3600 * 1000;

// A shop's year: 200,000 sales and receipt vouchers across 1,005 accounts (1,000 customers,
// each touched by 200 of them), dated evenly over the year, built once.
const Ledger& shop_day() {
  static const Ledger ledger = [] {
    Ledger books(EventBus::create());
    for (const auto& [id, group] :
         {std::pair{"cash_01", AccountGroup::Cash}, std::pair{"bank_01", AccountGroup::Bank},
          std::pair{"sales_01", AccountGroup::Sales},
          std::pair{"gst_out", AccountGroup::DutiesAndTaxes},
          std::pair{"discount", AccountGroup::IndirectExpense}}) {
      (void)books.add_account(id, id, group);
    }
    for (int i = 0; i < 1'000; ++i) {
      (void)books.add_account("cust_" + std::to_string(i), "Customer", AccountGroup::Debtor);
    }
    for (int n = 0; n < 200'000; ++n) {
      const std::string customer = "cust_" + std::to_string(n / 2 % 1'000);
      Voucher v;
      v.voucher_id = "V-" + std::to_string(n);
      v.narration = n % 2 == 0 ? "Sale" : "Receipt";
      v.voucher_type = n % 2 == 0 ? VoucherType::Sales : VoucherType::Receipt;
      v.timestamp_ms = kYearStart + kYearMs / 200'000 * n;
      v.entries = {{n % 2 == 0 ? customer : "cash_01", std::nullopt, 11'800, true},
                   {n % 2 == 0 ? "sales_01" : customer, std::nullopt, 11'800, false}};
      (void)books.post_voucher(std::move(v));
    }
    return books;
  }();
  return ledger;
}

// One customer's 200-line statement among the 200,000 vouchers.
void BM_StatementOfACustomer(benchmark::State& state) {
  const Ledger& ledger = shop_day();
  for (auto _ : state) {
    Result<StatementPage> page = ledger.statement("cust_42", {.limit = 200});
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_StatementOfACustomer)->Unit(benchmark::kMicrosecond);

// A 200-line page from the middle of the busiest account's statement: 100,000 sales postings.
void BM_StatementPageOfTheSalesAccount(benchmark::State& state) {
  const Ledger& ledger = shop_day();
  for (auto _ : state) {
    Result<StatementPage> page =
        ledger.statement("sales_01", {.after_leaf = 100'000, .limit = 200});
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_StatementPageOfTheSalesAccount)->Unit(benchmark::kMicrosecond);

// The trial balance of the 1,005 accounts.
void BM_TrialBalance(benchmark::State& state) {
  const Ledger& ledger = shop_day();
  for (auto _ : state) benchmark::DoNotOptimize(ledger.trial_balance());
}
BENCHMARK(BM_TrialBalance)->Unit(benchmark::kMicrosecond);

// The year's profit and loss account over the 200,000 vouchers: two balances of each account.
void BM_ProfitAndLossOfAYear(benchmark::State& state) {
  const Ledger& ledger = shop_day();
  for (auto _ : state) {
    benchmark::DoNotOptimize(profit_and_loss(ledger, kYearStart, kYearStart + kYearMs - 1));
  }
}
BENCHMARK(BM_ProfitAndLossOfAYear)->Unit(benchmark::kMicrosecond);

// The balance sheet half way through the year.
void BM_BalanceSheetMidYear(benchmark::State& state) {
  const Ledger& ledger = shop_day();
  for (auto _ : state) benchmark::DoNotOptimize(balance_sheet(ledger, kYearStart + kYearMs / 2));
}
BENCHMARK(BM_BalanceSheetMidYear)->Unit(benchmark::kMicrosecond);

// Finding ids among 10,000 accounts' ids: the map's keyed hash against the standard library's
// unkeyed one, to show what the keying costs a look-up.
template <typename Hash>
void BM_FindAmongTenThousand(benchmark::State& state) {
  std::unordered_map<std::string, int, Hash, std::equal_to<>> map;
  std::vector<std::string> ids;
  for (int i = 0; i < 10'000; ++i) ids.push_back("acct_" + std::to_string(i));
  for (const std::string& id : ids) map.emplace(id, 0);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(std::string_view(ids[next])));
    next = (next + 7919) % ids.size();
  }
  state.SetItemsProcessed(state.iterations());
}

struct UnkeyedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
BENCHMARK(BM_FindAmongTenThousand<StringHash>)->Name("BM_FindAmongTenThousand/keyed");
BENCHMARK(BM_FindAmongTenThousand<UnkeyedHash>)->Name("BM_FindAmongTenThousand/unkeyed");

}  // namespace
}  // namespace halvercott::bench
