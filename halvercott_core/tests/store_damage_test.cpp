// A store file damaged from outside, byte by byte or by losing its write-ahead log: opening
// either refuses it or gives exactly the books that were kept, never other books.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "halvercott/store/book_store.hpp"
#include "result_support.hpp"
#include "sqlite_support.hpp"
#include "store/acknowledged.hpp"
#include "test_directory.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;
using test_support::error_of;

// Books with a row of every kind the store keeps.
void keep_books(BookStore& store) {
  Ledger& ledger = store.ledger();
  ASSERT_TRUE(ledger.add_account("cash", "Cash", AccountGroup::Cash));
  ASSERT_TRUE(ledger.add_account("sales", "Sales", AccountGroup::Sales));
  ASSERT_TRUE(ledger.add_account("apex", "Apex Traders", AccountGroup::Debtor, "27AABCA1234F1Z5"));
  for (int i = 0; i < 12; ++i) {
    Voucher sale;
    sale.voucher_id = "INV-" + std::to_string(i);
    sale.narration = "sale " + std::to_string(i);
    sale.hsn_sac = "9983";
    sale.voucher_number = 1000 + i;
    sale.timestamp_ms = 1765792700000 + i;
    sale.gst_rate_bps = 1800;
    sale.entries = {dr("apex", 11800 + static_cast<Paisa>(i)),
                    cr("sales", 11800 + static_cast<Paisa>(i))};
    sale.entries[1].tax = std::make_shared<const LineTax>(
        LineTax{"998314", GstSupply::kTaxable, 1800, 2500, 900, 900, 0, "27", "27AAPFU0939F1ZV"});
    ASSERT_TRUE(ledger.post_voucher(sale, i % 3 == 0 ? "till-" + std::to_string(i) : ""));
  }
  std::vector<Voucher> batch;
  for (int i = 0; i < 6; ++i) {
    Voucher receipt;
    receipt.voucher_id = "RCT-" + std::to_string(i);
    receipt.voucher_type = VoucherType::Receipt;
    receipt.entries = {dr("cash", 500), cr("apex", 500)};
    receipt.entries[0].line_narration = "counter " + std::to_string(i);
    batch.push_back(std::move(receipt));
  }
  ASSERT_TRUE(ledger.post_vouchers(std::move(batch)));
  Deal deal;
  deal.id = "deal_01";
  deal.title = "Pumps";
  deal.amount_paisa = 11800;
  ASSERT_TRUE(store.crm().add_deal(deal));
  ASSERT_TRUE(store.crm().mark_closed_won("deal_01"));
  ASSERT_TRUE(store.sheet().add_column("date", "Date", 12));
  ASSERT_TRUE(store.sheet().add_row(
      SheetRow{{"date", TextCell{"2026-12-15"}}, {"amount", AmountCell{-11800}}}));
  ASSERT_TRUE(store.fleet().register_agent("agent_01", "Stock", AgentKind::Inventory, 1 << 20));
  ASSERT_TRUE(store.mesh().register_branch("pune", "Pune", "10.0.0.2:9001"));
}

// Everything the opened books say, to compare two openings.
std::string books_of(BookStore& store) {
  std::ostringstream out;
  const Result<TrialBalance> trial = store.ledger().trial_balance();
  for (const LedgerAccount& a : trial->accounts) {
    out << a.id << '|' << a.name << '|' << a.gstin.value_or("-") << '|' << static_cast<int>(a.group)
        << '|' << a.balance_paisa << '\n';
  }
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back("INV-" + std::to_string(i));
  for (int i = 0; i < 6; ++i) ids.push_back("RCT-" + std::to_string(i));
  for (const std::string& id : ids) {
    for (const FiledVoucher& f : store.ledger().vouchers_with_id(id)) {
      const Voucher& v = f.voucher;
      out << f.leaf.index << '@' << f.leaf.timestamp_ms << '|' << v.voucher_id << '|'
          << static_cast<int>(v.voucher_type) << '|' << v.narration << '|'
          << v.hsn_sac.value_or("-") << '|' << v.voucher_number << '|' << v.timestamp_ms << '|'
          << v.gst_rate_bps;
      for (const VoucherEntry& e : v.entries) {
        out << " [" << e.ledger_id << '|' << e.line_narration.value_or("-") << '|' << e.amount_paisa
            << '|' << e.is_debit;
        if (e.tax) {
          out << '|' << e.tax->hsn_sac << '|' << static_cast<int>(e.tax->supply) << '|'
              << e.tax->rate_bps << '|' << e.tax->quantity_milli << '|' << e.tax->cgst_paisa << '|'
              << e.tax->sgst_paisa << '|' << e.tax->igst_paisa << '|' << e.tax->place_of_supply
              << '|' << e.tax->party_gstin.value_or("-");
        }
        out << ']';
      }
      out << '\n';
    }
  }
  for (const AuditLeaf& leaf : store.bus().spine().leaves()) {
    out << leaf.index << '|' << leaf.timestamp_ms << '|' << leaf.prev_hash << '|' << leaf.leaf_hash
        << '|' << leaf.event_json << '\n';
  }
  const Deal deal = store.crm().deal("deal_01").value_or(Deal{});
  out << deal.id << '|' << deal.title << '|' << deal.amount_paisa << '|'
      << static_cast<int>(deal.stage) << '|' << store.crm().deal_count() << '\n';
  for (const SheetColumn& c : store.sheet().columns()) {
    out << c.key << '|' << c.header << '|' << c.width << '\n';
  }
  for (const SheetRow& row : store.sheet().rows()) {
    std::vector<std::string> cells;
    for (const auto& [key, value] : row) {
      std::string text = key + '=' + std::to_string(value.index());
      if (const auto* t = std::get_if<TextCell>(&value)) text += t->text;
      if (const auto* a = std::get_if<AmountCell>(&value)) text += std::to_string(a->paisa);
      cells.push_back(std::move(text));
    }
    std::ranges::sort(cells);
    for (const std::string& cell : cells) out << cell << ';';
    out << '\n';
  }
  for (const Agent& a : store.fleet().list_agents()) {
    out << a.id << '|' << a.name << '|' << a.status << '|' << a.memory_bytes << '|'
        << static_cast<int>(a.kind) << '\n';
  }
  for (const BranchPeer& p : store.mesh().peers()) {
    out << p.id << '|' << p.name << '|' << p.address << '|' << p.sync_marker << '|' << p.active
        << '\n';
  }
  return out.str();
}

std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class StoreDamageTest : public ::testing::Test {
 protected:
  test_support::TestDirectory directory_{"halvercott_damage"};
  const std::filesystem::path dir_ = directory_.path();
  const std::string path_ = (dir_ / "shop.books").string();
};

// Hundreds of single bytes changed across a closed store, one at a time: each file is refused
// at opening, or opens as the very books that were kept.
TEST_F(StoreDamageTest, AChangedByteAnywhereIsRefusedOrChangesNothing) {
  std::string kept;
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_TRUE(store.has_value()) << store.error();
    keep_books(*store);
    kept = books_of(*store);
  }
  const std::string pristine = bytes_of(path_);
  ASSERT_FALSE(pristine.empty());
  ASSERT_FALSE(std::filesystem::exists(path_ + "-wal") &&
               std::filesystem::file_size(path_ + "-wal") > 0);
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_TRUE(store.has_value()) << store.error();
    ASSERT_EQ(books_of(*store), kept);
  }
  std::mt19937_64 random(20261216);
  int refused = 0;
  int unchanged = 0;
  std::vector<std::string> changed;
  for (int i = 0; i < 1000; ++i) {
    const std::size_t offset = random() % pristine.size();
    std::string damaged = pristine;
    damaged[offset] = static_cast<char>(damaged[offset] ^ static_cast<char>(1 + random() % 255));
    write_bytes(path_, damaged);
    std::filesystem::remove(path_ + "-wal");
    std::filesystem::remove(path_ + "-shm");
    Result<BookStore> store = BookStore::open(path_);
    if (!store) {
      ++refused;
      continue;
    }
    if (books_of(*store) == kept) {
      ++unchanged;
    } else {
      changed.push_back("byte " + std::to_string(offset));
    }
  }
  EXPECT_EQ(changed, std::vector<std::string>()) << "opened as other books";
  EXPECT_GT(refused, 0);
  EXPECT_GT(unchanged, 0);
}

#if !defined(_WIN32)  // a child process forked: POSIX alone
// A writer killed after acknowledging its postings leaves them in the write-ahead log; a log then
// removed, cut or damaged takes them out of the file, and opening says how many leaves are
// missing instead of opening the older books.
TEST_F(StoreDamageTest, LostAcknowledgedCommitsAreRefusedNamingTheMissingLeaves) {
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_TRUE(store.has_value()) << store.error();
    ASSERT_TRUE(store->ledger().add_account("cash", "Cash", AccountGroup::Cash));
    ASSERT_TRUE(store->ledger().add_account("sales", "Sales", AccountGroup::Sales));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Twenty postings acknowledged, then the process ends without closing the store.
    Result<BookStore> store = BookStore::open(path_);
    for (int i = 0; store && i < 20; ++i) {
      Voucher sale;
      sale.voucher_id = "S-" + std::to_string(i);
      sale.entries = {dr("cash", 100), cr("sales", 100)};
      if (!store->ledger().post_voucher(sale)) _exit(1);
    }
    _exit(store ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string wal = path_ + "-wal";
  const std::string log = bytes_of(wal);
  ASSERT_GT(log.size(), 32u * 1024u) << "the postings are in the log, not yet in the file";
  const std::string file = bytes_of(path_);
  const std::string acknowledged = bytes_of(BookStore::anchor_path(path_));
  const Result<store::AcknowledgedHead> head =
      store::AcknowledgedHead::read(BookStore::anchor_path(path_));
  ASSERT_TRUE(head.has_value() && head->head()) << acknowledged;
  ASSERT_EQ(head->head()->leaf_count, 42u);  // 2 accounts, 20 postings

  struct Case {
    const char* name;
    std::string log;  // what is left of the log, if anything
    bool refused;
  };
  std::string damaged = log;
  damaged[log.size() / 2] = static_cast<char>(damaged[log.size() / 2] ^ 0x40);
  const Case cases[] = {
      {"the log as the writer left it", log, false},
      {"the log removed", "", true},
      {"the log cut in half", log.substr(0, log.size() / 2), true},
      {"a byte of the log damaged", damaged, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(path_, file);
    std::filesystem::remove(wal);
    if (!c.log.empty()) write_bytes(wal, c.log);
    write_bytes(BookStore::anchor_path(path_), acknowledged);
    StoreOptions read_only;
    read_only.read_only = true;
    Result<BookStore> store = BookStore::open(path_, read_only);
    if (!c.refused) {
      ASSERT_TRUE(store.has_value()) << store.error();
      EXPECT_EQ(store->ledger().voucher_count(), 20u);
      continue;
    }
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind(), ErrorKind::kAnchorMismatch);
    const std::string message(store.error().message());
    EXPECT_TRUE(message.starts_with("leaves: the books hold ")) << message;
    EXPECT_NE(message.find(" fewer than the 42 they acknowledged (" +
                           BookStore::anchor_path(path_) + "): acknowledged commits were lost"),
              std::string::npos)
        << message;
  }
  // With the log removed, the books hold the two accounts' leaves alone: 40 are missing.
  write_bytes(path_, file);
  std::filesystem::remove(wal);
  EXPECT_EQ(error_of(BookStore::open(path_)).message(),
            "leaves: the books hold 2 leaves, 40 fewer than the 42 they acknowledged (" +
                BookStore::anchor_path(path_) +
                "): acknowledged commits were lost (the write-ahead log removed or damaged, or "
                "the file restored from an old copy)");
  // Another history of as many leaves as were acknowledged; and a file that is no head.
  write_bytes(BookStore::anchor_path(path_), "2:" + std::string(64, 'a') + "\n");
  EXPECT_EQ(error_of(BookStore::open(path_)),
            Error(ErrorKind::kAnchorMismatch,
                  "leaves: leaf 2: not the leaf the books acknowledged (" +
                      BookStore::anchor_path(path_) + "): their history was rewritten"));
  for (const char* text : {"", "2:EMPTY\n", "02:", "x:y\n", "0:EMPTY"}) {
    SCOPED_TRACE(text);
    write_bytes(BookStore::anchor_path(path_), text);
    EXPECT_EQ(error_of(BookStore::open(path_)).kind(), ErrorKind::kMalformed);
  }
  write_bytes(BookStore::anchor_path(path_), "0:EMPTY\n");  // nothing acknowledged yet
  EXPECT_TRUE(BookStore::open(path_).has_value());
  // The store gone, its acknowledged head left: no new books there, and no file made.
  write_bytes(BookStore::anchor_path(path_), acknowledged);
  std::filesystem::remove(path_);
  std::filesystem::remove(wal);
  EXPECT_EQ(error_of(BookStore::open(path_)),
            Error(ErrorKind::kAnchorMismatch,
                  path_ + ": no such file, but " + BookStore::anchor_path(path_) +
                      " says the books there held 42 leaves: the store was removed or moved "
                      "(remove " +
                      BookStore::anchor_path(path_) + " to begin new books there)"));
  EXPECT_FALSE(std::filesystem::exists(path_));
  std::filesystem::remove(BookStore::anchor_path(path_));
  EXPECT_TRUE(BookStore::open(path_).has_value());
}
#endif  // a child process

// The head is kept in two slots, each written in place over the older: a write cut short spoils
// the slot it was writing alone, and the head before it stands in the other.
TEST_F(StoreDamageTest, AHeadWrittenPartlyLeavesTheOneBeforeIt) {
  using store::AcknowledgedHead;
  const std::string anchor = BookStore::anchor_path(path_);
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_TRUE(store.has_value()) << store.error();
    ASSERT_TRUE(store->ledger().add_account("cash", "Cash", AccountGroup::Cash));
    ASSERT_TRUE(store->ledger().add_account("sales", "Sales", AccountGroup::Sales));
    for (int i = 0; i < 3; ++i) {
      Voucher sale;
      sale.voucher_id = "S-" + std::to_string(i);
      sale.entries = {dr("cash", 100), cr("sales", 100)};
      ASSERT_TRUE(store->ledger().post_voucher(sale));
    }
  }
  const std::string file = bytes_of(path_);  // closed: the log is in the file
  const std::string slots = bytes_of(anchor);
  ASSERT_EQ(slots.size(), AcknowledgedHead::kFileBytes);
  // Six heads written (the new store's, two accounts, three postings); the last, even, at 0.
  const std::string newer = slots.substr(0, AcknowledgedHead::kSlotBytes);
  const std::string older = slots.substr(AcknowledgedHead::kSecondSlot);
  ASSERT_TRUE(newer.starts_with("6 8:")) << newer;
  ASSERT_TRUE(older.starts_with("5 6:")) << older;
  const auto with = [&](std::size_t at, std::string_view bytes) {
    std::string changed = slots;
    changed.replace(at, bytes.size(), bytes);
    return changed;
  };
  const std::string no_slot(AcknowledgedHead::kSlotBytes, '\0');
  struct Case {
    const char* what;
    std::string anchor;
    std::uint64_t leaves;  // the head read, or 0 when the file is refused
  };
  const Case cases[] = {
      {"both slots whole", slots, 8},
      {"the newer slot cut short", with(100, no_slot.substr(0, 92)), 6},
      {"a byte of the newer slot changed", with(2, "9"), 6},
      {"the older slot spoilt", with(AcknowledgedHead::kSecondSlot, no_slot), 8},
      {"both spoilt", with(0, no_slot).replace(AcknowledgedHead::kSecondSlot + 3, 1, "7"), 0},
      {"each head in the other's slot",
       with(0, older).replace(AcknowledgedHead::kSecondSlot, AcknowledgedHead::kSlotBytes, newer),
       0},
      {"a head of the lines written before slots", "8:" + newer.substr(4, 64) + "\n", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(anchor, c.anchor);
    const Result<AcknowledgedHead> head = AcknowledgedHead::read(anchor);
    if (c.leaves == 0) {
      ASSERT_FALSE(head.has_value());
      EXPECT_EQ(head.error(),
                Error(ErrorKind::kMalformed,
                      anchor + ": neither slot of the books' acknowledged head checks"));
      EXPECT_EQ(error_of(BookStore::open(path_)).kind(), ErrorKind::kMalformed);
      continue;
    }
    ASSERT_TRUE(head.has_value()) << head.error();
    ASSERT_TRUE(head->head());
    EXPECT_EQ(head->head()->leaf_count, c.leaves);
    // The store is at or ahead of the head read: it opens, and acknowledges what it holds.
    {
      Result<BookStore> store = BookStore::open(path_);
      ASSERT_TRUE(store.has_value()) << store.error();
      EXPECT_EQ(store->bus().leaf_count(), 8u);
    }
    const Result<AcknowledgedHead> after = AcknowledgedHead::read(anchor);
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_EQ(after->head()->leaf_count, 8u);
    // With its last commit taken out of the file, the store is refused by either head.
    write_bytes(anchor, c.anchor);
    write_bytes(path_, file);
    test_support::run_sql(path_,
                          "DELETE FROM leaves WHERE leaf_index > 2; "
                          "DELETE FROM voucher_lines; DELETE FROM vouchers; "
                          "UPDATE accounts SET balance_paisa = 0");
    EXPECT_EQ(error_of(BookStore::open(path_)).kind(), ErrorKind::kAnchorMismatch);
    write_bytes(path_, file);
  }
  // A head of the lines written before slots is written whole in slots at the first change.
  write_bytes(anchor, "8:" + newer.substr(4, 64) + "\n");
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_TRUE(store.has_value()) << store.error();
    Voucher sale;
    sale.voucher_id = "S-3";
    sale.entries = {dr("cash", 100), cr("sales", 100)};
    ASSERT_TRUE(store->ledger().post_voucher(sale));
  }
  EXPECT_EQ(bytes_of(anchor).size(), AcknowledgedHead::kFileBytes);
  const Result<AcknowledgedHead> slotted = AcknowledgedHead::read(anchor);
  ASSERT_TRUE(slotted.has_value()) << slotted.error();
  EXPECT_EQ(slotted->head()->leaf_count, 10u);
}

}  // namespace
}  // namespace halvercott
