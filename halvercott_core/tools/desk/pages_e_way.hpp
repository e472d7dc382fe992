// The desk's page of e-way bills: the period's sales whose goods need one, each with the bill the
// portal made or the form that downloads its file and the form that keeps its number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/entry/e_way_bills.hpp"

namespace halvercott::tools {

// The consignments from `from_ms` to `to_ms`; `refusal`, when not empty, said above them (a
// file or a number refused, in the books' words).
[[nodiscard]] std::string e_way_bills_page(const std::vector<EWayConsignment>& consignments,
                                           std::int64_t from_ms, std::int64_t to_ms,
                                           std::string_view csrf, std::string_view refusal = {});

}  // namespace halvercott::tools
