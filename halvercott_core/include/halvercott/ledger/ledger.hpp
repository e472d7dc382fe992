// The finance ledger: a chart of accounts with running balances in paisa, and the posting of
// balanced vouchers, each announced on the event bus as a VoucherCreated event.
//
// Money never wraps. Amounts are unsigned 64-bit counts of paisa and balances signed 64-bit; a
// voucher whose debit or credit sum does not fit in 64 bits, or that would push a balance out of
// the signed range, is refused whole. So the balances of all accounts always sum to exactly zero.
//
// Example:
//   Ledger ledger(bus);
//   ledger.add_account("cash_01", "Cash", AccountGroup::Cash);
//   ledger.add_account("sales_01", "Sales A/c (18% GST)", AccountGroup::Sales);
//   Result<std::string> posted = ledger.post_voucher(voucher);  // voucher id, or why not
//
// Thread safety: a `Ledger` is a cheap handle; copies share the same accounts and voucher book.
// The accounts and the voucher book each sit behind their own reader-writer lock, and every
// operation takes and releases its lock within itself. Posting never holds two locks at once
// and publishes only after releasing its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/spine/event_bus.hpp"
#include "halvercott/string_map.hpp"
#include "halvercott/sync.hpp"

namespace halvercott {

// Classifies an account. Stored and carried; posting treats every group alike.
enum class AccountGroup : std::uint8_t {
  Bank = 2,
  Cash = 3,
  Debtor = 4,
  Sales = 6,
  Purchase = 7,
};

// One account of the chart, keyed by its ledger id.
struct LedgerAccount {
  std::string id;
  std::string name;
  std::optional<std::string> gstin;
  BalancePaisa balance_paisa = 0;  // a debit adds, a credit subtracts
  AccountGroup group = AccountGroup::Cash;

  friend bool operator==(const LedgerAccount&, const LedgerAccount&) = default;
};

// The kind of a voucher. Its text in events comes from `voucher_type_text`.
enum class VoucherType : std::uint8_t {
  Sales = 4,
};

// "F8" for Sales.
std::string_view voucher_type_text(VoucherType type);

// One debit or credit line of a voucher.
struct VoucherEntry {
  std::string ledger_id;
  std::optional<std::string> line_narration;
  Paisa amount_paisa = 0;
  bool is_debit = false;
};

// One accounting transaction. Posting reads `voucher_id`, `voucher_type` and each line's
// `ledger_id`, `amount_paisa` and `is_debit`; it files the rest untouched.
struct Voucher {
  std::string voucher_id;
  std::vector<VoucherEntry> entries;
  std::string narration;
  std::optional<std::string> hsn_sac;
  std::int64_t voucher_number = 0;
  std::int64_t timestamp_ms = 0;
  std::uint32_t gst_rate_bps = 0;  // hundredths of a per cent
  VoucherType voucher_type = VoucherType::Sales;
};

// The messages posting refuses a voucher with; a missing or overflowing account is named in
// "Ledger ID {} not found" and "Ledger ID {} balance would overflow".
inline constexpr std::string_view kVoucherAmountsOverflow =
    "Voucher amounts overflow the 64-bit paisa range";
inline constexpr std::string_view kUnbalancedVoucher =
    "Unbalanced Voucher: Sum(Debits) does not match Sum(Credits)";

class Ledger {
 public:
  // Creates a ledger with no accounts and an empty voucher book that announces postings on
  // `bus` (its own handle).
  explicit Ledger(EventBus bus);

  // Adds an account with balance 0 under its own copy of `id`. An id that is already present
  // keeps its existing account and balance untouched, and nothing is added: returns false then,
  // true when the account was added. Nothing is validated; texts are stored exactly as given.
  bool add_account(std::string_view id, std::string_view name, AccountGroup group,
                   std::optional<std::string> gstin = std::nullopt) noexcept;

  // Posts `voucher`: applies every line to its account, files the voucher and publishes one
  // VoucherCreated event (its type text, the debit total and the head hash read just before);
  // the publish result is not examined. Returns the voucher id.
  // Refuses the voucher, changing no balance, filing and publishing nothing, with the first of:
  //  - "Voucher amounts overflow the 64-bit paisa range" when the debit or credit sum does not
  //    fit in 64 bits;
  //  - "Unbalanced Voucher: Sum(Debits) does not match Sum(Credits)" when the debit sum is 0 or
  //    differs from the credit sum;
  //  - "VoucherCreated.voucher_id is not valid UTF-8" when the voucher id could not be carried by
  //    its event, so the posting could not be chained into the audit spine;
  //  - "Ledger ID {} not found" for the first line, in line order, whose account is missing;
  //  - "Ledger ID {} balance would overflow" for the first account, in line order, whose new
  //    balance (all its lines combined) leaves the signed 64-bit range.
  [[nodiscard]] Result<std::string> post_voucher(Voucher voucher) noexcept;

  // A copy of the account stored under exactly `id` (byte for byte), if any.
  [[nodiscard]] std::optional<LedgerAccount> account(std::string_view id) const;

  // A copy of every account, in no particular order.
  [[nodiscard]] std::vector<LedgerAccount> accounts() const;

  // How many vouchers have been filed, and a copy of them in filing order.
  [[nodiscard]] std::size_t voucher_count() const;
  [[nodiscard]] std::vector<Voucher> vouchers() const;

 private:
  using Accounts = Guarded<StringMap<LedgerAccount>>;  // by id
  using VoucherBook = Guarded<std::list<Voucher>>;     // nodes are made before posting

  // Looks up every line's account and applies the voucher under one hold of the accounts lock.
  Status apply(const std::vector<VoucherEntry>& entries);
  void file(std::list<Voucher>& node) noexcept;

  std::shared_ptr<Accounts> accounts_;
  std::shared_ptr<VoucherBook> vouchers_;
  EventBus bus_;
};

}  // namespace halvercott
