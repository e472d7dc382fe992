// The desk's audit page: what the audit spine holds, the last checkpoint and the closed period,
// with the forms to check the file's chain and to close or reopen the books.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "halvercott/ledger/ledger.hpp"
#include "halvercott/spine/audit_spine.hpp"

namespace halvercott::tools {

// The spine's leaves and head, the last checkpoint the store signed (of `checkpoints`) and
// whether the books extend it, the closed period; with forms to check the file's chain against
// the books held, and to close or reopen the books. `notice` is shown first when not empty.
[[nodiscard]] std::string audit_page(const Ledger& ledger, const AuditSpine& spine,
                                     const std::vector<std::string>& checkpoints,
                                     std::string_view notice, std::string_view csrf);

}  // namespace halvercott::tools
