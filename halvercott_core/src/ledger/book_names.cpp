// The names people read for the books' codes: voucher types and account groups.
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// Every return is a string literal, so the view needs no allocation and stays valid for the life
// of the process. These titles are separate from the codes of voucher_type_text, where Sales is
// "F8"; the VoucherCreated event carries the code, not this title.
std::string_view voucher_type_title(VoucherType type) noexcept {
  switch (type) {
    case VoucherType::Receipt: return "Receipt";
    case VoucherType::Payment: return "Payment";
    case VoucherType::Journal: return "Journal";
    case VoucherType::Sales: return "Sales";
    case VoucherType::Contra: return "Contra";
    case VoucherType::Purchase: return "Purchase";
    case VoucherType::CreditNote: return "Credit note";
    case VoucherType::DebitNote: return "Debit note";
  }
  // Reached only by a value that matches no case, such as an integer cast to the enum.
  return "";
}

// There is no default case, so a compiler that warns of unhandled enumerators points here when a
// group is added. account_group_text keeps a parallel list of codes.
std::string_view account_group_title(AccountGroup group) noexcept {
  switch (group) {
    case AccountGroup::Capital: return "Capital";
    case AccountGroup::Bank: return "Bank accounts";
    case AccountGroup::Cash: return "Cash in hand";
    case AccountGroup::Debtor: return "Sundry debtors";
    case AccountGroup::DutiesAndTaxes: return "Duties and taxes";
    case AccountGroup::Sales: return "Sales";
    case AccountGroup::Purchase: return "Purchases";
    case AccountGroup::SundryCreditors: return "Sundry creditors";
    case AccountGroup::Loans: return "Loans";
    case AccountGroup::FixedAssets: return "Fixed assets";
    case AccountGroup::CurrentAssets: return "Current assets";
    case AccountGroup::CurrentLiabilities: return "Current liabilities";
    case AccountGroup::DirectIncome: return "Direct incomes";
    case AccountGroup::IndirectIncome: return "Indirect incomes";
    case AccountGroup::DirectExpense: return "Direct expenses";
    case AccountGroup::IndirectExpense: return "Indirect expenses";
    case AccountGroup::StockInHand: return "Stock-in-hand";
  }
  return "";
}

}  // namespace halvercott
