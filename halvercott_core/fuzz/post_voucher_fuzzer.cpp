// Voucher posting with arbitrary lines, ids and amounts against a small ledger, compared with
// the same rules in 128-bit arithmetic: the same decision, the same message, the same balances,
// and one audit leaf per accepted voucher.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "posting_model.hpp"

namespace {

using halvercott::fuzz::require;

constexpr std::array<std::uint64_t, 8> kEdgeAmounts = {0,
                                                       1,
                                                       2,
                                                       (std::uint64_t{1} << 62),
                                                       (std::uint64_t{1} << 63) - 1,
                                                       std::uint64_t{1} << 63,
                                                       ~std::uint64_t{0} - 1,
                                                       ~std::uint64_t{0}};

std::string ledger_id(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return "cash_01";
    case 1: return "bank_01";
    case 2: return "sales_01";
    case 3: return "Cash_01";
    default: return in.ConsumeRandomLengthString(12);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  halvercott::EventBus bus = halvercott::EventBus::create(halvercott::fixed_wall_clock(1));
  halvercott::Ledger ledger(bus);
  for (const char* id : {"cash_01", "bank_01", "sales_01"}) {
    require(ledger.add_account(id, id, halvercott::AccountGroup::Cash).has_value());
  }
  halvercott::test_support::PostingModel model(halvercott::test_support::balances_of(ledger));

  std::uint64_t accepted = 0;
  const int vouchers = in.ConsumeIntegralInRange(1, 8);
  for (int v = 0; v < vouchers && in.remaining_bytes() > 0; ++v) {
    halvercott::Voucher voucher;
    voucher.voucher_id = in.ConsumeRandomLengthString(8);
    const int lines = in.ConsumeIntegralInRange(0, 6);
    for (int l = 0; l < lines; ++l) {
      halvercott::VoucherEntry entry;
      entry.ledger_id = ledger_id(in);
      entry.amount_paisa = in.ConsumeBool() ? in.PickValueInArray(kEdgeAmounts)
                                            : in.ConsumeIntegral<std::uint64_t>();
      entry.is_debit = in.ConsumeBool();
      voucher.entries.push_back(std::move(entry));
    }
    const halvercott::Result<std::string> expected = model.post(voucher);
    const halvercott::Result<std::string> actual = ledger.post_voucher(voucher);
    require(actual == expected);
    if (actual) ++accepted;
    require(halvercott::test_support::balances_of(ledger) == model.balances());
    require(halvercott::test_support::exact_balance_sum(ledger) == 0);
    require(ledger.voucher_count() == accepted && bus.leaf_count() == accepted);
  }
  return 0;
}
