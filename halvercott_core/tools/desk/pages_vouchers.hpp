// The desk's pages of vouchers: one voucher with its versions and their records, and the form to
// enter or alter one, with what the form's fields give.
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

namespace halvercott::tools {

// The voucher posted at `leaf`: its lines, its date and when it was entered, its leaf, and
// every version, as posted and as each change left it, with the record chained for each;
// nothing when no voucher was posted there. `e_way_bill`, when not empty, is the e-way bill the
// portal made for it, as the page says it.
[[nodiscard]] std::optional<std::string> voucher_page(const Ledger& ledger, const AuditSpine& spine,
                                                      std::uint64_t leaf, std::string_view csrf,
                                                      std::string_view e_way_bill = {});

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
  std::string user;       // who alters it: the signed-in user
  std::string duplicate;  // what it looks like a second entry of ("" for nothing)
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

// The voucher `form` describes, or why it is not one (a bad date or amount, a line without its
// account), in the words the form shows.
[[nodiscard]] Result<Voucher> voucher_of(const VoucherForm& form);

}  // namespace halvercott::tools
