// Head office's schema: its tables, the triggers that keep each branch's chain whole and its
// balances current, the row-level security that keeps each branch to its own rows, and the
// grants that keep the books append-only.
#pragma once

#include <string>

namespace halvercott::head_office {

// The SQL that makes the schema "halvercott" at version kHeadOfficeSchemaVersion, run once by
// head office's owner. Branch roles are members of the role "halvercott_branch".
[[nodiscard]] const std::string& schema_sql();

// The SQL that brings a schema of `from_version` up to kHeadOfficeSchemaVersion; empty when
// there is no way up from it.
[[nodiscard]] const std::string& upgrade_sql(int from_version);

}  // namespace halvercott::head_office
