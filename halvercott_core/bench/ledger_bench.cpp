// Voucher posting, publication included, against a ledger of 10,000 accounts.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "bench_events.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::bench {
namespace {

std::optional<Ledger> shared_ledger;

void BM_PostVoucher(benchmark::State& state) {
  if (state.thread_index() == 0) {
    shared_ledger.emplace(EventBus::create());
    for (int i = 0; i < 9'998; ++i) {
      shared_ledger->add_account("acct_" + std::to_string(i), "Account", AccountGroup::Debtor);
    }
    shared_ledger->add_account("apex_debtor", "Apex Global Industries", AccountGroup::Debtor,
                               "27AABCA1234F1Z5");
    shared_ledger->add_account("sales_01", "Sales A/c (18% GST)", AccountGroup::Sales);
  }
  std::optional<Ledger> ledger;  // each thread's own handle, taken once all threads have started
  const Voucher voucher = scenario_sales_voucher();
  for (auto _ : state) {
    if (!ledger) ledger = shared_ledger;
    benchmark::DoNotOptimize(ledger->post_voucher(voucher));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostVoucher)->UseRealTime()->Threads(1)->Threads(2);

}  // namespace
}  // namespace halvercott::bench
