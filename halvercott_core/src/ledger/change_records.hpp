// What the ledger asks of whoever writes its records: the text of the leaf that chains a change
// of the books (an alteration, a cancellation, a closing), written whole. The ledger knows this
// interface alone; the books' records (books/book_records.hpp) implement it.
#pragma once

#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

class ChangeRecords {
 public:
  virtual ~ChangeRecords() = default;

  // Writes into `out` the record of `change` (its `before` filled in, its `leaf` not yet),
  // made with `retry_key`. Fails, refusing the change, when it cannot be written.
  [[nodiscard]] virtual Status write(const BookChange& change, std::string_view retry_key,
                                     std::string& out) const = 0;
};

}  // namespace halvercott
