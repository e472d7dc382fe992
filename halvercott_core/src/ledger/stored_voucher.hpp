// A filed voucher as the books hold it: its fields and lines packed in one block, which costs
// about a quarter of a `Voucher` with its strings and vector (a two-line sale: some 150 bytes
// against 450). Queries unpack a copy; posting, statements and the indexes read it in place.
//
// The block: a header (the voucher's numbers and the sizes of its texts), one entry a line (its
// amount, side and sizes), the lines' GST detail when any line has it (one shared pointer a
// line), then every text one after another: the id, the narration, the HSN or SAC, and each
// line's ledger id and narration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "halvercott/ledger/ledger.hpp"

namespace halvercott::ledger {

class PackedVoucher {
 public:
  PackedVoucher() = default;
  explicit PackedVoucher(const Voucher& voucher);
  PackedVoucher(PackedVoucher&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  PackedVoucher& operator=(PackedVoucher&& other) noexcept;
  PackedVoucher(const PackedVoucher&) = delete;
  PackedVoucher& operator=(const PackedVoucher&) = delete;
  ~PackedVoucher();

  // The voucher as it was packed.
  [[nodiscard]] Voucher unpack() const;

  [[nodiscard]] std::string_view voucher_id() const;
  [[nodiscard]] std::string_view narration() const;
  [[nodiscard]] std::int64_t timestamp_ms() const;
  [[nodiscard]] VoucherType voucher_type() const;

  // The GST detail of line `i`, if it has any.
  [[nodiscard]] const LineTax* line_tax(std::size_t i) const {
    const std::shared_ptr<const LineTax>* all = taxes();
    return all == nullptr ? nullptr : all[i].get();
  }

  // What posting reads of a line.
  struct Line {
    std::string_view ledger_id;
    Paisa amount_paisa = 0;
    bool is_debit = false;
  };
  [[nodiscard]] std::size_t line_count() const;
  // Calls `visit(line)` for each line, in order.
  template <typename Visit>
  void for_each_line(Visit&& visit) const {
    const std::size_t count = line_count();
    const char* text = first_line_text();
    for (std::size_t i = 0; i < count; ++i) {
      const Entry& entry = entries()[i];
      visit(Line{std::string_view(text, entry.ledger_size), entry.amount_paisa,
                 (entry.flags & kDebit) != 0});
      text += entry.ledger_size + entry.narration_size;
    }
  }

 private:
  struct Header;
  struct Entry {
    Paisa amount_paisa;
    std::uint64_t ledger_size;
    std::uint64_t narration_size;
    std::uint8_t flags;
  };
  static constexpr std::uint8_t kDebit = 1;
  static constexpr std::uint8_t kLineNarration = 2;

  [[nodiscard]] const Header& header() const;
  [[nodiscard]] const Entry* entries() const;
  [[nodiscard]] const std::shared_ptr<const LineTax>* taxes() const;  // null when no line has any
  [[nodiscard]] const char* texts() const;
  [[nodiscard]] const char* first_line_text() const;

  std::byte* block_ = nullptr;
};

// A voucher filed in the books, as FiledVoucher, its voucher packed. (The leaf of its last
// change, which few vouchers have, is kept beside the books.)
struct StoredVoucher {
  PackedVoucher voucher;
  LeafStamp leaf;
  bool cancelled = false;
};

}  // namespace halvercott::ledger
