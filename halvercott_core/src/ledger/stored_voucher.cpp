/*
 * Packs a voucher into one heap allocation and reads it back from there. The constructor measures
 * the texts, allocates once, and then writes the header, the entries, any tax pointers and the
 * texts. The readers find each part again by adding up the sizes kept in the header and entries,
 * so writing and reading must change together. The block is raw storage: the shared pointers in it
 * are built with placement new and destroyed by hand. A default-built or moved-from object has a
 * null block, which moves and the destructor accept, while the readers need a packed voucher.
 */
#include "ledger/stored_voucher.hpp"

#include <cstring>
#include <new>
#include <utility>

namespace halvercott::ledger {

struct PackedVoucher::Header {
  std::int64_t timestamp_ms;
  std::int64_t voucher_number;
  std::uint64_t id_size;
  std::uint64_t narration_size;
  std::uint64_t hsn_size;
  std::uint64_t line_count;
  std::uint32_t gst_rate_bps;
  std::uint8_t voucher_type;
  std::uint8_t flags;
};

namespace {

// Set for an empty HSN or SAC too, so that unpack() can tell an empty string from no value;
// hsn_size is 0 for both.
constexpr std::uint8_t kHasHsn = 1;
constexpr std::uint8_t kHasTaxes = 2;

using Tax = std::shared_ptr<const LineTax>;

}  // namespace

PackedVoucher::PackedVoucher(const Voucher& voucher) {
  const std::size_t lines = voucher.entries.size();
  bool taxed = false;
  std::size_t text_bytes = voucher.voucher_id.size() + voucher.narration.size() +
                           (voucher.hsn_sac ? voucher.hsn_sac->size() : 0);
  for (const VoucherEntry& entry : voucher.entries) {
    text_bytes +=
        entry.ledger_id.size() + (entry.line_narration ? entry.line_narration->size() : 0);
    taxed = taxed || entry.tax != nullptr;
  }
  // The texts go last because characters need no alignment: placed earlier, an id of odd length
  // would misalign the entries or pointers after it.
  const std::size_t taxes_at = sizeof(Header) + lines * sizeof(Entry);
  const std::size_t texts_at = taxes_at + (taxed ? lines * sizeof(Tax) : 0);
  block_ = static_cast<std::byte*>(::operator new(texts_at + text_bytes));
  const Header header{
      voucher.timestamp_ms,
      voucher.voucher_number,
      voucher.voucher_id.size(),
      voucher.narration.size(),
      voucher.hsn_sac ? voucher.hsn_sac->size() : 0,
      lines,
      voucher.gst_rate_bps,
      static_cast<std::uint8_t>(voucher.voucher_type),
      static_cast<std::uint8_t>((voucher.hsn_sac ? kHasHsn : 0) | (taxed ? kHasTaxes : 0))};
  new (block_) Header(header);
  char* text = reinterpret_cast<char*>(block_ + texts_at);
  // An absent line narration comes here as a default string_view, whose data() is null, and memcpy
  // must not be given a null pointer even for zero bytes.
  const auto put = [&text](std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
    text += bytes.size();
  };
  put(voucher.voucher_id);
  put(voucher.narration);
  if (voucher.hsn_sac) put(*voucher.hsn_sac);
  for (std::size_t i = 0; i < lines; ++i) {
    const VoucherEntry& entry = voucher.entries[i];
    const std::string_view narration =
        entry.line_narration ? std::string_view(*entry.line_narration) : std::string_view();
    new (block_ + sizeof(Header) + i * sizeof(Entry))
        Entry{entry.amount_paisa, entry.ledger_id.size(), narration.size(),
              static_cast<std::uint8_t>((entry.is_debit ? kDebit : 0) |
                                        (entry.line_narration ? kLineNarration : 0))};
    put(entry.ledger_id);
    put(narration);
    // Once one line has tax, every line gets a pointer, null where it has none, so that line i's
    // tax is at index i and the destructor can destroy line_count() of them.
    if (taxed) new (block_ + taxes_at + i * sizeof(Tax)) Tax(entry.tax);
  }
}

PackedVoucher& PackedVoucher::operator=(PackedVoucher&& other) noexcept {
  if (this != &other) {
    // Taking the old block into a local leaves block_ null; the local's destructor then drops the
    // old tax pointers and frees the block at the end of this branch.
    PackedVoucher gone(std::move(*this));
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

PackedVoucher::~PackedVoucher() {
  if (block_ == nullptr) return;
  // The tax pointers must be destroyed before the block is freed, or their shared details would
  // never be released. The header and entries hold plain numbers and need no destruction.
  if ((header().flags & kHasTaxes) != 0) {
    Tax* const taxes = std::launder(
        reinterpret_cast<Tax*>(block_ + sizeof(Header) + line_count() * sizeof(Entry)));
    for (std::size_t i = 0; i < line_count(); ++i) std::destroy_at(taxes + i);
  }
  ::operator delete(block_);
}

const PackedVoucher::Header& PackedVoucher::header() const {
  return *std::launder(reinterpret_cast<const Header*>(block_));
}

const PackedVoucher::Entry* PackedVoucher::entries() const {
  return std::launder(reinterpret_cast<const Entry*>(block_ + sizeof(Header)));
}

const std::shared_ptr<const LineTax>* PackedVoucher::taxes() const {
  if ((header().flags & kHasTaxes) == 0) return nullptr;
  return std::launder(
      reinterpret_cast<const Tax*>(block_ + sizeof(Header) + line_count() * sizeof(Entry)));
}

const char* PackedVoucher::texts() const {
  const bool taxed = (header().flags & kHasTaxes) != 0;
  return reinterpret_cast<const char*>(block_ + sizeof(Header) + line_count() * sizeof(Entry) +
                                       (taxed ? line_count() * sizeof(Tax) : 0));
}

const char* PackedVoucher::first_line_text() const {
  const Header& h = header();
  return texts() + h.id_size + h.narration_size + h.hsn_size;
}

// The view points into the block: it lasts as long as the block does, and moving the PackedVoucher
// keeps it valid.
std::string_view PackedVoucher::voucher_id() const {
  return std::string_view(texts(), header().id_size);
}

std::string_view PackedVoucher::narration() const {
  return std::string_view(texts() + header().id_size, header().narration_size);
}

std::int64_t PackedVoucher::timestamp_ms() const { return header().timestamp_ms; }

VoucherType PackedVoucher::voucher_type() const {
  return static_cast<VoucherType>(header().voucher_type);
}

std::size_t PackedVoucher::line_count() const { return header().line_count; }

Voucher PackedVoucher::unpack() const {
  const Header& h = header();
  Voucher voucher;
  voucher.voucher_id = voucher_id();
  voucher.narration = narration();
  if ((h.flags & kHasHsn) != 0) {
    voucher.hsn_sac = std::string(texts() + h.id_size + h.narration_size, h.hsn_size);
  }
  voucher.voucher_number = h.voucher_number;
  voucher.timestamp_ms = h.timestamp_ms;
  voucher.gst_rate_bps = h.gst_rate_bps;
  voucher.voucher_type = voucher_type();
  voucher.entries.reserve(h.line_count);
  // Walks the line texts in the order they were put. A line on "cash" without narration moves it 4
  // bytes, since its narration_size is 0.
  const char* text = first_line_text();
  const Tax* const line_taxes = taxes();
  for (std::size_t i = 0; i < h.line_count; ++i) {
    const Entry& entry = entries()[i];
    VoucherEntry& line = voucher.entries.emplace_back();
    line.ledger_id.assign(text, entry.ledger_size);
    text += entry.ledger_size;
    if ((entry.flags & kLineNarration) != 0)
      line.line_narration.emplace(text, entry.narration_size);
    text += entry.narration_size;
    line.amount_paisa = entry.amount_paisa;
    line.is_debit = (entry.flags & kDebit) != 0;
    // Copies the pointer, not the detail: the unpacked voucher shares its LineTax with the block.
    if (line_taxes != nullptr) line.tax = line_taxes[i];
  }
  return voucher;
}

}  // namespace halvercott::ledger
