// The desk's pages, written from the books as the tool's reports read them: each a page body of
// HTML in which every text the books hold is escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/spine/audit_spine.hpp"
#include "text/financial_reports.hpp"

namespace halvercott::tools {

// How many lines a page of the day book or of a statement shows.
inline constexpr std::size_t kDeskPageLines = 50;

// Cash and bank, receivables and payables, and this month's sales and purchases.
[[nodiscard]] std::string overview_page(const Ledger& ledger, std::int64_t today_ms);

// What the new account form was given, kept to show it again beside a refusal.
struct AccountForm {
  std::string id;
  std::string name;
  std::string group = "sundry_debtors";
  std::string gstin;
};

// The chart of accounts by group, each account with its balance and a link to its statement,
// and the form to open an account (`entered` in it, `refusal` above it when not empty).
[[nodiscard]] std::string accounts_page(const Ledger& ledger, std::string_view csrf,
                                        const AccountForm& entered = {},
                                        std::string_view refusal = {});

// An account's statement from `request` (its dates and the leaf after which the page starts),
// with a running balance and a link from each line to its voucher. Fails as the ledger's
// statement does (kNotFound for an unknown account).
[[nodiscard]] Result<std::string> statement_page(const Ledger& ledger, std::string_view account,
                                                 const StatementRequest& request);

// The trial balance by group, each group's totals opening to its accounts.
[[nodiscard]] std::string trial_balance_page(const Ledger& ledger);

// The profit and loss account's or the balance sheet's lines as a part of a page: each group's
// total opening to its accounts, and each account to its statement from `from_ms` to `to_ms`.
[[nodiscard]] std::string report_page_part(const std::vector<ReportLine>& lines,
                                           std::int64_t from_ms, std::int64_t to_ms);

// The vouchers dated from `from_ms` to `to_ms` that `filter` lets through, page `page_number`
// (from 0) of them.
[[nodiscard]] std::string day_book_page(const Ledger& ledger, std::int64_t from_ms,
                                        std::int64_t to_ms, const DayBookFilter& filter,
                                        std::size_t page_number);

// The voucher posted at `leaf`: its lines, its date and when it was entered, its leaf, and
// every version, as posted and as each change left it, with the record chained for each;
// nothing when no voucher was posted there.
[[nodiscard]] std::optional<std::string> voucher_page(const Ledger& ledger, const AuditSpine& spine,
                                                      std::uint64_t leaf, std::string_view csrf);

// What the voucher form was given, kept to show it again beside a refusal.
struct VoucherForm {
  struct Line {
    std::string account;
    std::string debit;
    std::string credit;
  };
  std::string type = "journal";
  std::string date;
  std::string voucher_id;
  std::string narration;
  std::vector<Line> lines;
  std::string user;  // who alters a voucher
};
inline constexpr std::size_t kFormLines = 6;

// The form to enter a voucher, filled with `entered`, with `refusal` (the library's words) shown
// above it when not empty; `csrf` goes with the form. With `altering`, the form alters the
// voucher posted at that leaf and asks who alters it.
[[nodiscard]] std::string voucher_form_page(const Ledger& ledger, const VoucherForm& entered,
                                            std::string_view refusal, std::string_view csrf,
                                            std::optional<std::uint64_t> altering = std::nullopt);

// The form of the voucher `filed`, to alter it.
[[nodiscard]] VoucherForm form_of_voucher(const FiledVoucher& filed);

// What the audit spine holds: its leaves and head, the last checkpoint the store signed and
// whether the books extend it, the closed period; with forms to check the file's chain against
// the books held, and to close or reopen the books. `notice` is shown first when not empty.
[[nodiscard]] std::string audit_page(const Ledger& ledger, const AuditSpine& spine,
                                     const std::vector<std::string>& checkpoints,
                                     std::string_view notice, std::string_view csrf);

// The voucher `form` describes, or why it is not one (a bad date or amount, a line without its
// account), in the words the form shows.
[[nodiscard]] Result<Voucher> voucher_of(const VoucherForm& form);

}  // namespace halvercott::tools
