// A voucher packed as the books hold it unpacks to the same voucher, field for field: absent
// texts stay absent and empty ones empty, and each line keeps its own GST detail.
#include "ledger/stored_voucher.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace halvercott::ledger {
namespace {

bool same(const Voucher& a, const Voucher& b) {
  if (a.voucher_id != b.voucher_id || a.narration != b.narration || a.hsn_sac != b.hsn_sac ||
      a.voucher_number != b.voucher_number || a.timestamp_ms != b.timestamp_ms ||
      a.gst_rate_bps != b.gst_rate_bps || a.voucher_type != b.voucher_type ||
      a.entries.size() != b.entries.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const VoucherEntry& x = a.entries[i];
    const VoucherEntry& y = b.entries[i];
    if (x.ledger_id != y.ledger_id || x.line_narration != y.line_narration ||
        x.amount_paisa != y.amount_paisa || x.is_debit != y.is_debit || x.tax != y.tax) {
      return false;
    }
  }
  return true;
}

TEST(PackedVoucher, UnpacksToTheVoucherItPacked) {
  const auto tax = std::make_shared<const LineTax>(
      LineTax{"998314", GstSupply::kTaxable, 1800, 2500, 900, 900, 0, "27", "27AAPFU0939F1ZV"});
  Voucher sale;
  sale.voucher_id = "INV-0001";
  sale.narration = "Pumps to Apex, Pune";
  sale.hsn_sac = "8413";
  sale.voucher_number = 1001;
  sale.timestamp_ms = -86'400'000;  // before 1970
  sale.gst_rate_bps = 1800;
  sale.voucher_type = VoucherType::Sales;
  sale.entries = {{"apex", std::string("₹ on account"), 11'800, true, nullptr},
                  {"sales", std::nullopt, 10'000, false, tax},
                  {"cgst_out", std::string(), 900, false, nullptr},
                  {"sgst_out", std::nullopt, 900, false, tax}};
  Voucher bare;  // nothing but its id and one line pair
  bare.voucher_id = "J";
  bare.entries = {{"a", std::nullopt, 1, true, nullptr}, {"b", std::nullopt, 1, false, nullptr}};
  Voucher empty_texts = bare;  // an empty HSN is not a missing one
  empty_texts.voucher_id.clear();
  empty_texts.hsn_sac = std::string();
  empty_texts.voucher_type = VoucherType::CreditNote;
  Voucher long_texts = sale;
  long_texts.narration = std::string(100'000, 'n');
  long_texts.entries[0].ledger_id = std::string(5'000, 'x');
  Voucher no_lines;
  no_lines.voucher_id = "none";
  for (const Voucher* voucher : {&sale, &bare, &empty_texts, &long_texts, &no_lines}) {
    SCOPED_TRACE(voucher->voucher_id);
    const PackedVoucher packed(*voucher);
    EXPECT_TRUE(same(packed.unpack(), *voucher));
    EXPECT_EQ(packed.voucher_id(), voucher->voucher_id);
    EXPECT_EQ(packed.narration(), voucher->narration);
    EXPECT_EQ(packed.timestamp_ms(), voucher->timestamp_ms);
    EXPECT_EQ(packed.voucher_type(), voucher->voucher_type);
    std::vector<VoucherEntry> lines;
    packed.for_each_line([&lines](const PackedVoucher::Line& line) {
      lines.push_back(
          {std::string(line.ledger_id), std::nullopt, line.amount_paisa, line.is_debit});
    });
    ASSERT_EQ(lines.size(), voucher->entries.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].ledger_id, voucher->entries[i].ledger_id);
      EXPECT_EQ(lines[i].amount_paisa, voucher->entries[i].amount_paisa);
      EXPECT_EQ(lines[i].is_debit, voucher->entries[i].is_debit);
    }
  }
  // Moved, the block goes with it; the tax detail is shared, never copied, and let go with it.
  PackedVoucher moved(sale);
  PackedVoucher other(std::move(moved));
  moved = PackedVoucher(bare);
  EXPECT_TRUE(same(other.unpack(), sale));
  EXPECT_TRUE(same(moved.unpack(), bare));
  // `tax`, then twice each in `sale`, `long_texts` and `other`.
  EXPECT_EQ(tax.use_count(), 7);
  other = PackedVoucher(bare);
  EXPECT_EQ(tax.use_count(), 5);
}

}  // namespace
}  // namespace halvercott::ledger
