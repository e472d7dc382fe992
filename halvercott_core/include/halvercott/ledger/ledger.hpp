// The finance ledger: a chart of accounts with running balances in paisa, and the posting of
// balanced vouchers, each announced on the event bus as a VoucherCreated event.
//
// Money never wraps. Amounts are unsigned 64-bit counts of paisa and balances signed 64-bit; a
// voucher whose debit or credit sum does not fit in 64 bits, or that would push a balance out of
// the signed range, is refused whole. So the balances of all accounts always sum to exactly zero.
//
// Example:
//   Ledger ledger(bus);
//   (void)ledger.add_account("cash_01", "Cash", AccountGroup::Cash);
//   (void)ledger.add_account("sales_01", "Sales A/c (18% GST)", AccountGroup::Sales);
//   Result<std::string> posted = ledger.post_voucher(voucher);  // voucher id, or why not
//
// Thread safety: a `Ledger` is a cheap handle; copies share the same accounts and voucher book.
// The accounts and the voucher book each sit behind their own reader-writer lock, and every
// operation takes and releases its lock within itself. Posting never holds two locks at once
// and publishes only after releasing its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/spine/event_bus.hpp"

namespace halvercott {

// Classifies an account under the groups of Indian books. Stored and carried; posting treats
// every group alike. Each group's code text comes from `account_group_text`:
//
//   group                value  text
//   Capital                  1  "capital"
//   Bank                     2  "bank"
//   Cash                     3  "cash"
//   Debtor                   4  "sundry_debtors"       customers who owe
//   DutiesAndTaxes           5  "duties_and_taxes"     GST output and input, TDS
//   Sales                    6  "sales"
//   Purchase                 7  "purchases"
//   SundryCreditors          8  "sundry_creditors"     suppliers owed
//   Loans                    9  "loans"
//   FixedAssets             10  "fixed_assets"
//   CurrentAssets           11  "current_assets"
//   CurrentLiabilities      12  "current_liabilities"
//   DirectIncome            13  "direct_incomes"
//   IndirectIncome          14  "indirect_incomes"
//   DirectExpense           15  "direct_expenses"
//   IndirectExpense         16  "indirect_expenses"
//   StockInHand             17  "stock_in_hand"        goods held for sale, at cost
enum class AccountGroup : std::uint8_t {
  Capital = 1,
  Bank = 2,
  Cash = 3,
  Debtor = 4,
  DutiesAndTaxes = 5,
  Sales = 6,
  Purchase = 7,
  SundryCreditors = 8,
  Loans = 9,
  FixedAssets = 10,
  CurrentAssets = 11,
  CurrentLiabilities = 12,
  DirectIncome = 13,
  IndirectIncome = 14,
  DirectExpense = 15,
  IndirectExpense = 16,
  StockInHand = 17,
};

// Every account group, in value order.
inline constexpr std::array<AccountGroup, 17> kAccountGroups = {
    AccountGroup::Capital,        AccountGroup::Bank,
    AccountGroup::Cash,           AccountGroup::Debtor,
    AccountGroup::DutiesAndTaxes, AccountGroup::Sales,
    AccountGroup::Purchase,       AccountGroup::SundryCreditors,
    AccountGroup::Loans,          AccountGroup::FixedAssets,
    AccountGroup::CurrentAssets,  AccountGroup::CurrentLiabilities,
    AccountGroup::DirectIncome,   AccountGroup::IndirectIncome,
    AccountGroup::DirectExpense,  AccountGroup::IndirectExpense,
    AccountGroup::StockInHand,
};

// The group's code text from the table above; "" for a value that is not a group.
[[nodiscard]] std::string_view account_group_text(AccountGroup group) noexcept;

// The group's name as Indian accountants give it: "Capital", "Bank accounts", "Cash in hand",
// "Sundry debtors", "Duties and taxes", "Sales", "Purchases", "Sundry creditors", "Loans",
// "Fixed assets", "Current assets", "Current liabilities", "Direct incomes", "Indirect incomes",
// "Direct expenses", "Indirect expenses", "Stock-in-hand"; "" for a value that is not a group.
[[nodiscard]] std::string_view account_group_title(AccountGroup group) noexcept;

// One account of the chart, keyed by its ledger id.
struct LedgerAccount {
  std::string id;
  std::string name;
  std::optional<std::string> gstin;
  BalancePaisa balance_paisa = 0;  // a debit adds, a credit subtracts
  AccountGroup group = AccountGroup::Cash;

  friend bool operator==(const LedgerAccount&, const LedgerAccount&) = default;
};

// The kind of a voucher. Its code text, which its VoucherCreated event carries, comes from
// `voucher_type_text`:
//
//   type        value  text      what it records
//   Receipt         1  "F6"      money received
//   Payment         2  "F5"      money paid out
//   Journal         3  "F7"      adjustments between accounts, no cash or bank
//   Sales           4  "F8"      goods or services sold
//   Contra          5  "F4"      money moved between cash and bank accounts
//   Purchase        6  "F9"      goods or services bought
//   CreditNote      7  "CF8"     a sale returned or reduced
//   DebitNote       8  "CF9"     a purchase returned or reduced
enum class VoucherType : std::uint8_t {
  Receipt = 1,
  Payment = 2,
  Journal = 3,
  Sales = 4,
  Contra = 5,
  Purchase = 6,
  CreditNote = 7,
  DebitNote = 8,
};

// Every voucher type, in value order.
inline constexpr std::array<VoucherType, 8> kVoucherTypes = {
    VoucherType::Receipt, VoucherType::Payment,  VoucherType::Journal,    VoucherType::Sales,
    VoucherType::Contra,  VoucherType::Purchase, VoucherType::CreditNote, VoucherType::DebitNote,
};

// The type's code text from the table above ("F8" for Sales); "" for a value that is not a type.
[[nodiscard]] std::string_view voucher_type_text(VoucherType type) noexcept;

// The type's name as people say it: "Receipt", "Payment", "Journal", "Sales", "Contra",
// "Purchase", "Credit note", "Debit note"; "" for a value that is not a type.
[[nodiscard]] std::string_view voucher_type_title(VoucherType type) noexcept;

// What a supply is for GST: taxed at its rate, nil rated (taxable at 0 %), or exempt.
enum class GstSupply : std::uint8_t {
  kTaxable = 0,
  kNilRated = 1,
  kExempt = 2,
};

// An invoice's item as it was entered: its unit (a code of the GST list of unit quantity codes,
// "NOS", "KGS", ...), the price of one unit and the discount taken off the item's price.
struct GstItem {
  std::string unit;
  Paisa unit_price_paisa = 0;
  Paisa discount_paisa = 0;

  friend bool operator==(const GstItem&, const GstItem&) = default;
};

// The invoice a credit or debit note amends: its number and its date.
struct GstReference {
  std::string number;
  std::int64_t date_ms = 0;

  friend bool operator==(const GstReference&, const GstReference&) = default;
};

// The GST detail a voucher line carries when it is a line of a GST invoice, purchase or note
// (gst/gst_invoice.hpp makes them): the line's amount is the supply's taxable value, and these
// are the rest of what the period's returns need. Posting files it untouched.
struct LineTax {
  std::string hsn_sac;  // the HSN code of goods or SAC of services
  GstSupply supply = GstSupply::kTaxable;
  std::uint32_t rate_bps = 0;        // the GST rate in hundredths of a per cent (1800: 18 %)
  std::uint64_t quantity_milli = 0;  // thousandths of a unit
  Paisa cgst_paisa = 0;              // the tax on this line, by head
  Paisa sgst_paisa = 0;
  Paisa igst_paisa = 0;
  std::string place_of_supply;             // the state code where the supply is made
  std::optional<std::string> party_gstin;  // the customer's or supplier's GSTIN (B2B); none: B2C
  // The item as entered, on lines of documents entered item by item (none on lines made from a
  // taxable value alone), and on a note's lines the invoice it amends.
  std::optional<GstItem> item = std::nullopt;
  std::optional<GstReference> amends = std::nullopt;

  friend bool operator==(const LineTax&, const LineTax&) = default;
};

// One debit or credit line of a voucher.
struct VoucherEntry {
  std::string ledger_id;
  std::optional<std::string> line_narration;
  Paisa amount_paisa = 0;
  bool is_debit = false;
  // GST detail, on the lines of GST documents: shared, never changed once made, so that a line
  // without it costs a pointer.
  std::shared_ptr<const LineTax> tax = nullptr;
};

// One accounting transaction. Posting reads `voucher_id`, `voucher_type`, `timestamp_ms` and
// each line's `ledger_id`, `amount_paisa` and `is_debit`; it files the rest untouched. The
// voucher's `timestamp_ms` is its accounting date, as its caller gives it: statements, date
// ranges and reports go by it (book_dates.hpp), whenever the voucher was entered.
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

// A voucher as the ledger filed it, in its current version, with the audit leaf that announced
// its posting (its leaf's time: when it was entered). The leaf's index names the voucher for
// changes, since voucher ids may repeat.
struct FiledVoucher {
  Voucher voucher;
  LeafStamp leaf;
  LeafStamp changed{};     // the leaf of its last alteration or cancellation (index 0: none)
  bool cancelled = false;  // it stays in the voucher book, moving no balance
};

// One change of the books, as the edit log lists it. Every change is chained, on one leaf that
// carries it whole (the voucher before and after, the user), and nothing is overwritten.
struct BookChange {
  enum class Kind : std::uint8_t {
    kAltered = 1,    // a voucher's lines, date, narration or type changed
    kCancelled = 2,  // a voucher cancelled: it moves no balance any more
    kClosed = 3,     // the books closed through a day, or reopened (closed through an earlier
                     // day, or none)
  };
  Kind kind = Kind::kAltered;
  LeafStamp leaf{};                                      // the change's own leaf: when it was made
  std::string user{};                                    // who made it
  std::uint64_t voucher_leaf = 0;                        // altered or cancelled: the voucher's leaf
  std::optional<Voucher> before = std::nullopt;          // altered or cancelled: the old version
  std::optional<Voucher> after = std::nullopt;           // altered: the new version
  std::optional<BookDay> closed_through = std::nullopt;  // closed: closed through after it
  std::optional<BookDay> was_closed_through = std::nullopt;  // closed: and before it
};

// Every account with its balance, ordered by id (byte by byte), and the two sides' totals: the
// debit balances summed, and the credit balances' magnitudes summed. The totals are equal,
// since the balances sum to zero.
struct TrialBalance {
  std::vector<LedgerAccount> accounts;
  Paisa debit_total_paisa = 0;
  Paisa credit_total_paisa = 0;
};

// One posting on an account's statement.
struct StatementLine {
  LeafStamp leaf;            // the posting's audit leaf: when it was entered; ties of date go by it
  std::int64_t date_ms = 0;  // the voucher's date: the statement's order
  std::string voucher_id;
  VoucherType voucher_type = VoucherType::Sales;
  std::string narration;
  Paisa debit_paisa = 0;           // the voucher's debit lines on this account, summed
  Paisa credit_paisa = 0;          // and its credit lines
  BalancePaisa balance_paisa = 0;  // the account's running balance after the posting
};

// Which part of a statement to hand out: postings whose voucher is dated within
// [from_ms, to_ms] (either end open when absent), after the posting of the voucher at leaf
// `after_leaf` in the statement's order (0: from the start), at most `limit` of them.
struct StatementRequest {
  std::optional<std::int64_t> from_ms = std::nullopt;
  std::optional<std::int64_t> to_ms = std::nullopt;
  std::uint64_t after_leaf = 0;
  std::size_t limit = 1000;
};

// A page of an account's statement, in the order of the vouchers' dates (ties in the order they
// were entered). `opening_balance_paisa` is the
// running balance where the page starts (before its first line). `next_after_leaf` is what to
// pass as `after_leaf` for the next page, or empty when no posting in the range is left.
struct StatementPage {
  BalancePaisa opening_balance_paisa = 0;
  std::vector<StatementLine> lines;
  std::optional<std::uint64_t> next_after_leaf;
};

// The messages posting refuses a voucher with; a missing or overflowing account is named in
// "Ledger ID {} not found" and "Ledger ID {} balance would overflow".
inline constexpr std::string_view kVoucherAmountsOverflow =
    "Voucher amounts overflow the 64-bit paisa range";
inline constexpr std::string_view kUnbalancedVoucher =
    "Unbalanced Voucher: Sum(Debits) does not match Sum(Credits)";

// Which vouchers of the day book to hand out: those of one type, those with a line on one
// account, or both; by default every one.
struct DayBookFilter {
  std::optional<VoucherType> voucher_type = std::nullopt;
  std::string account{};  // "": any
};

class LedgerJournal;  // see journal.hpp
class ChangeRecords;  // how a change's leaf is written: the books' records

class Ledger {
 public:
  // Creates a ledger with no accounts and an empty voucher book that announces postings on
  // `bus` (its own handle).
  explicit Ledger(EventBus bus);

  // The same, its changes kept by `journal` (a store on disk) before they count: an account is
  // added, and a posting applied, filed and chained, only once the journal has kept it; when
  // the journal fails, the operation fails with its error and nothing changes. Postings then go
  // one unit at a time, each voucher's event carrying the head hash its own leaf follows.
  Ledger(EventBus bus, std::shared_ptr<LedgerJournal> journal);

  // Adds an account with balance 0 under its own copy of `id`. An id that is already present
  // keeps its existing account and balance untouched, and nothing is added: fails then with
  // kAlreadyExists, "Ledger ID {id} already exists". Nothing is validated; texts are stored
  // exactly as given.
  [[nodiscard]] Status add_account(std::string_view id, std::string_view name, AccountGroup group,
                                   std::optional<std::string> gstin = std::nullopt) noexcept;

  // Posts `voucher`: applies every line to its account, publishes one VoucherCreated event (its
  // type text, the debit total and the head hash read just before) and files the voucher with
  // its leaf's stamp; the publish result is not examined. Returns the voucher id.
  // Refuses the voucher, changing no balance, filing and publishing nothing, with the first of:
  //  - kAmountOverflow, "Voucher amounts overflow the 64-bit paisa range", when the debit or
  //    credit sum does not fit in 64 bits;
  //  - kUnbalanced, "Unbalanced Voucher: Sum(Debits) does not match Sum(Credits)", when the
  //    debit sum is 0 or differs from the credit sum;
  //  - kInvalidText, "VoucherCreated.voucher_id is not valid UTF-8", when the voucher id could
  //    not be carried by its event, so the posting could not be chained into the audit spine;
  //  - kNotFound, "Ledger ID {} not found", for the first line, in line order, whose account is
  //    missing;
  //  - kBalanceOverflow, "Ledger ID {} balance would overflow", for the first account, in line
  //    order, whose new balance (all its lines combined) leaves the signed 64-bit range;
  //  - kPeriodClosed, "the books are closed through {day}: voucher {id} is dated {day}", when
  //    the books are closed through its date or a later day (checked after the sums).
  [[nodiscard]] Result<std::string> post_voucher(Voucher voucher) noexcept;

  // Posts `voucher` once for `retry_key`: while a posting made with that key stands, a call with
  // the same key posts nothing and returns that posting's voucher id, so a caller unsure whether
  // its posting landed (after a crash) can repeat it. A refused posting does not use the key, and
  // once the posting made with it is cancelled, the key posts anew. An empty key is no key. A
  // key an alteration or cancellation used refuses the posting with kAlreadyExists.
  [[nodiscard]] Result<std::string> post_voucher(Voucher voucher,
                                                 std::string_view retry_key) noexcept;

  // Posts `vouchers` in order as one unit. Each is checked on its own, against the balances the
  // batch's earlier vouchers leave, and refused alone with post_voucher's errors; the accepted
  // ones are applied, chained and kept together. Returns each voucher's result in order. Fails
  // as a whole, with nothing posted, only when the journal refuses the unit.
  [[nodiscard]] Result<std::vector<Result<std::string>>> post_vouchers(
      std::vector<Voucher> vouchers) noexcept;

  // The same, each voucher with its retry key ("" for none) as post_voucher takes one: a
  // voucher whose key was used, before or earlier in the batch, posts nothing and gets that
  // posting's voucher id. Fails with kInvalidArgument unless there is one key for each voucher.
  [[nodiscard]] Result<std::vector<Result<std::string>>> post_vouchers(
      std::vector<Voucher> vouchers, const std::vector<std::string>& retry_keys) noexcept;

  // Alters the voucher posted at leaf `voucher_leaf` to `after` (its lines, date, narration,
  // type; `after` is the whole new version), for `user`: the balances move by the difference,
  // and the change is chained and kept in the edit log with both versions. Returns the voucher
  // id. With a retry key it is made once, as post_voucher makes a posting once; a key used for
  // anything else (a posting, or a change of another kind or voucher) refuses it, changing
  // nothing, with kAlreadyExists, "the retry key k1 was used by the posting of voucher V-1; an
  // alteration takes a key of its own". Refuses, changing nothing, with the first of:
  //  - kInvalidArgument when `user` is empty or not UTF-8;
  //  - kNotFound, "no voucher was posted at leaf {n}";
  //  - kCancelled, "voucher {id} (leaf {n}) is cancelled";
  //  - post_voucher's refusals of `after`, and kPeriodClosed when the books are closed through
  //    the old version's date or the new one's.
  [[nodiscard]] Result<std::string> alter_voucher(std::uint64_t voucher_leaf, Voucher after,
                                                  std::string_view user,
                                                  std::string_view retry_key = {}) noexcept;

  // Cancels the voucher posted at leaf `voucher_leaf`, for `user`: its lines stop counting, it
  // stays in the voucher book marked cancelled, and the change is chained and logged. Refuses
  // as alter_voucher does (the closed check on its date).
  [[nodiscard]] Result<std::string> cancel_voucher(std::uint64_t voucher_leaf,
                                                   std::string_view user,
                                                   std::string_view retry_key = {}) noexcept;

  // Closes the books through `through` (none: reopens them all), for `user`: from then on no
  // voucher dated on or before that day may be posted, altered or cancelled (kPeriodClosed).
  // Closing through an earlier day reopens the days after it. Each call is a chained change in
  // the edit log. Fails with kInvalidArgument for an empty user.
  [[nodiscard]] Status close_books(std::optional<BookDay> through, std::string_view user) noexcept;

  // The day the books are closed through, if any.
  [[nodiscard]] std::optional<BookDay> closed_through() const;

  // Restoring books read back from storage, before they are used: adds an account with balance
  // 0, or files a voucher with its leaf's stamp (and the retry key it was posted with, or ""),
  // applying its lines to the balances, or makes a change read back (its `before` is taken from
  // the books; the retry key it was made with, or ""). None publishes, chains or calls the
  // journal, and a closed period refuses nothing. They fail as add_account, post_voucher and
  // the changes would for the same account, voucher or change.
  [[nodiscard]] Status restore_account(const LedgerAccount& account);
  [[nodiscard]] Status restore_voucher(FiledVoucher filed, std::string_view retry_key);
  [[nodiscard]] Status restore_change(BookChange change, std::string_view retry_key);
  // Puts everything restored in its place by date at once: each account's postings and the day
  // book sorted, and their indexes built over them. Done by the first read or change otherwise;
  // a reader of books just restored calls it to pay for it while opening them.
  void finish_restoring();

  // A copy of the account stored under exactly `id` (byte for byte), if any.
  [[nodiscard]] std::optional<LedgerAccount> account(std::string_view id) const;

  // A copy of every account, in no particular order.
  [[nodiscard]] std::vector<LedgerAccount> accounts() const;

  // How many vouchers have been filed (cancelled ones too), and a copy of the current version
  // of each that stands (not cancelled), in filing order.
  [[nodiscard]] std::size_t voucher_count() const;
  [[nodiscard]] std::vector<Voucher> vouchers() const;
  // The same, of those dated within [from_ms, to_ms]: costs a look at each voucher's date and
  // the vouchers it returns.
  [[nodiscard]] std::vector<Voucher> vouchers(std::int64_t from_ms, std::int64_t to_ms) const;

  // A voucher as a visit sees it in the book, without a copy: valid during the call alone.
  struct VoucherView {
    struct Line {
      std::string_view ledger_id;
      Paisa amount_paisa = 0;
      bool is_debit = false;
      const LineTax* tax = nullptr;  // its GST detail, if any
    };
    std::string_view voucher_id;
    VoucherType voucher_type = VoucherType::Sales;
    std::int64_t timestamp_ms = 0;
    std::span<const Line> lines;
  };
  // Calls `visit` with each voucher standing (not cancelled) dated within [from_ms, to_ms] and
  // of one of `types` (every type when empty), in filing order, as vouchers() would copy them:
  // for reading a period whole (its GST figures) at the cost of a look at each, without a copy.
  // The book's read lock is held throughout. REQUIRES: `visit` calls nothing of the ledger.
  void visit_vouchers(std::int64_t from_ms, std::int64_t to_ms, std::span<const VoucherType> types,
                      const std::function<void(const VoucherView&)>& visit) const;

  // The vouchers filed under exactly `voucher_id` (cancelled ones too), in the order of their
  // leaves. Looks at every filed voucher's id, copying only those that match.
  [[nodiscard]] std::vector<FiledVoucher> vouchers_with_id(std::string_view voucher_id) const;

  // The voucher posted at leaf `leaf`, in its current version, if any.
  [[nodiscard]] std::optional<FiledVoucher> voucher_at(std::uint64_t leaf) const;

  // The voucher id that a posting or change made again with `retry_key` would return without
  // doing anything, if the key stands: it was used, and for a posting, its voucher is not
  // cancelled (a cancelled posting's key posts anew).
  [[nodiscard]] std::optional<std::string> retry_key_stands(std::string_view retry_key) const;

  // The day book: every voucher dated within [from_ms, to_ms] (cancelled ones too), in the
  // order of their dates, ties in the order they were entered. Costs the vouchers it returns
  // and a search.
  [[nodiscard]] std::vector<FiledVoucher> day_book(std::int64_t from_ms, std::int64_t to_ms) const;
  // The same, a page of it: of the vouchers `filter` lets through, the `limit` after the first
  // `skip` (fewer at its end), copied alone however many the range holds.
  [[nodiscard]] std::vector<FiledVoucher> day_book(std::int64_t from_ms, std::int64_t to_ms,
                                                   std::size_t skip, std::size_t limit,
                                                   const DayBookFilter& filter = {}) const;

  // Every change made within [from_ms, to_ms] by its leaf's time (either end open when absent),
  // oldest first.
  [[nodiscard]] std::vector<BookChange> edit_log(
      std::optional<std::int64_t> from_ms = std::nullopt,
      std::optional<std::int64_t> to_ms = std::nullopt) const;

  // Every account with its balance after the vouchers dated on or before `at_ms`, ordered by
  // id: a search in each account's postings, never a pass over the voucher book.
  [[nodiscard]] std::vector<LedgerAccount> balances_at(std::int64_t at_ms) const;

  // The trial balance. Fails with kAmountOverflow when a side's total does not fit in 64 bits.
  [[nodiscard]] Result<TrialBalance> trial_balance() const;

  // A page of the statement of the account stored under `account_id`: the postings of the
  // current versions of the vouchers that touch it, in the order of their dates (ties in the
  // order they were entered), each voucher once. Costs the page's lines and a search among the
  // account's own postings, never a pass over the voucher book. Fails with kNotFound,
  // "Ledger ID {} not found", for an account that does not exist, and with kInvalidArgument for
  // a limit of 0 or an `after_leaf` that announced no voucher.
  [[nodiscard]] Result<StatementPage> statement(std::string_view account_id,
                                                const StatementRequest& request = {}) const;

 private:
  struct Books;  // the accounts and the voucher book, each behind its own lock, and the bus

  // The books with their journal (or none) and the writer of their changes' records, which
  // the public constructors hand over.
  Ledger(EventBus bus, std::shared_ptr<LedgerJournal> journal, const ChangeRecords& records);

  std::shared_ptr<Books> books_;
};

}  // namespace halvercott
