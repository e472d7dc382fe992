// Document entry's check of a setting before it is kept: the value of a GST or party setting
// checked against its rule and against the books it names accounts of.
//
// Thread safety: reads the ledger as its account() does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// The value the setting `name` is to keep when set to `value` (cleared when there is none) in
// books `ledger`: the value as typed, a GSTIN's letters as capitals. Fails with kNotFound, "{name}
// is not a setting", for a name that is neither a GST setting nor a party's; kInvalidArgument for a
// party setting of an account the books do not have ("party.x.pin: x is not an account of the
// books"), a value check_gst_setting refuses (its words), an account setting naming no account of
// the books ("gst.sales: x is not an account of the books"), or a tax account setting naming an
// account that is not of duties and taxes ("gst.output_cgst: x is not of duties_and_taxes").
[[nodiscard]] Result<std::optional<std::string>> check_setting(
    const Ledger& ledger, const std::string& name, const std::optional<std::string>& value);

}  // namespace halvercott
