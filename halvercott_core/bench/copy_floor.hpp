// The floor a push is measured against: the same rows head office holds after the push (the
// leaves, and the facts and balances derived from them) loaded again by COPY, branch by branch
// at once, into tables with the same columns and indexes but no row-level security and no
// triggers.
#pragma once

#include <string>
#include <vector>

namespace halvercott::bench {

// Each branch's rows of each of head office's tables, as COPY's text.
struct FloorRows {
  std::vector<std::string> tables;               // the tables, in loading order
  std::vector<std::vector<std::string>> copies;  // by branch, then table
};

// Makes the schema copy_floor beside head office's and reads what head office holds of
// `branches` as COPY text. Exits the program on a failure.
FloorRows prepare_copy_floor(const std::string& conninfo, const std::vector<std::string>& branches);

// Loads `rows` into copy_floor, each branch over its own connection at once, each in one
// transaction; returns the seconds it took. Exits the program on a failure.
double load_copy_floor(const std::string& conninfo, const FloorRows& rows);

}  // namespace halvercott::bench
