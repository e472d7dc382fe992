// The desk's page of a month's GSTR-2B: the form that keeps the portal's file, or, once kept,
// its matching with the purchase register, the credit claimable and what is held back, and the
// form that pairs two by hand.
#pragma once

#include <string>
#include <string_view>

#include "halvercott/entry/gstr2b.hpp"

namespace halvercott::tools {

// GSTR-2B of `month` of `year`: `matched` (kNotFound when no file is kept, for the import form),
// `refusal` said above when not empty.
[[nodiscard]] std::string gstr2b_page(const Result<Gstr2bReconciliation>& matched, int year,
                                      int month, std::string_view csrf,
                                      std::string_view refusal = {});

}  // namespace halvercott::tools
