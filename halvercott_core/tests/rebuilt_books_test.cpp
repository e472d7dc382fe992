// Books rebuilt from an audit export alone are the books the store kept; an export that does
// not carry them is refused naming the leaf.
#include "halvercott/books/rebuilt_books.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "books/book_records.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "halvercott/store/book_store.hpp"
#include "result_support.hpp"
#include "test_directory.hpp"
#include "voucher_support.hpp"

namespace halvercott {
namespace {

using test_support::cr;
using test_support::dr;
using test_support::error_of;

Voucher voucher(std::string id, std::vector<VoucherEntry> entries) {
  Voucher v;
  v.voucher_id = std::move(id);
  v.entries = std::move(entries);
  return v;
}

std::string export_of(const AuditSpine& spine) {
  std::ostringstream out;
  EXPECT_TRUE(write_audit_export(out, spine).has_value());
  return out.str();
}

Result<RebuiltBooks> rebuilt(const std::string& text) {
  std::istringstream in(text);
  return rebuild_books(in);
}

// Every field of every voucher under `ids`, with its leaf, in the order the ledger files them.
std::string vouchers_of(const Ledger& ledger, const std::set<std::string>& ids) {
  std::ostringstream out;
  for (const std::string& id : ids) {
    for (const FiledVoucher& f : ledger.vouchers_with_id(id)) {
      const Voucher& v = f.voucher;
      out << f.leaf.index << '@' << f.leaf.timestamp_ms << ' ' << v.voucher_id << ' '
          << static_cast<int>(v.voucher_type) << ' ' << v.narration << ' '
          << v.hsn_sac.value_or("-") << ' ' << v.voucher_number << ' ' << v.timestamp_ms << ' '
          << v.gst_rate_bps << (f.cancelled ? " cancelled" : "") << " changed@" << f.changed.index;
      for (const VoucherEntry& e : v.entries) {
        out << " [" << e.ledger_id << ' ' << e.line_narration.value_or("-") << ' ' << e.amount_paisa
            << ' ' << e.is_debit << ' '
            << (e.tax ? e.tax->hsn_sac + std::to_string(e.tax->cgst_paisa) : "-") << ']';
      }
      out << '\n';
    }
  }
  return out.str();
}

TEST(RebuiltBooks, AreTheBooksTheStoreKeptOnRandomBooks) {
  const test_support::TestDirectory directory("halvercott_rebuilt");
  Result<BookStore> store = BookStore::open((directory.path() / "shop.books").string());
  ASSERT_TRUE(store.has_value()) << store.error();
  Ledger& ledger = store->ledger();
  std::mt19937_64 random(27);
  const std::vector<std::string> accounts = {"cash", "bank", "sales", "apex", "gst_out"};
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    ASSERT_TRUE(
        ledger.add_account(accounts[i], "Account " + accounts[i], static_cast<AccountGroup>(1 + i),
                           i == 3 ? std::optional<std::string>("27AABCA1234F1Z5") : std::nullopt));
  }
  std::set<std::string> ids;
  std::vector<std::string> keys;
  const auto random_voucher = [&](int i) {
    Voucher v;
    v.voucher_id = "V-" + std::to_string(random() % 60);
    v.voucher_type = static_cast<VoucherType>(1 + random() % 4);
    v.narration = i % 7 == 0 ? "naïve \"quoted\", narration" : "n" + std::to_string(i);
    if (i % 5 == 0) v.hsn_sac = "9983";
    v.voucher_number = i;
    v.timestamp_ms = 1765792800000 + i;
    const Paisa amount = 1 + random() % 1'000'000;
    v.entries = {dr(accounts[random() % accounts.size()], amount),
                 cr(accounts[random() % accounts.size()], amount)};
    if (i % 4 == 0) v.entries[0].line_narration = "line " + std::to_string(i);
    if (i % 6 == 0) {
      v.gst_rate_bps = 1800;
      v.entries[1].tax = std::make_shared<const LineTax>(LineTax{"998314", GstSupply::kTaxable,
                                                                 1800, 1000, amount / 2, amount / 2,
                                                                 0, "27", "27AAPFU0939F1ZV"});
    }
    ids.insert(v.voucher_id);
    return v;
  };
  for (int i = 0; i < 200; ++i) {
    if (i % 10 == 0) {
      std::vector<Voucher> batch;
      for (int k = 0; k < 5; ++k) batch.push_back(random_voucher(i * 10 + k));
      batch.push_back(voucher("BAD", {dr("nobody", 1), cr("cash", 1)}));  // refused in the batch
      ASSERT_TRUE(ledger.post_vouchers(std::move(batch)));
    } else if (i % 3 == 0) {
      keys.push_back("till/" + std::to_string(i));
      ASSERT_TRUE(ledger.post_voucher(random_voucher(i), keys.back()));
    } else {
      ASSERT_TRUE(ledger.post_voucher(random_voucher(i)));
    }
  }
  // Corrections: some vouchers altered (with a key, now and then), some cancelled, the books
  // closed and reopened.
  for (int i = 0; i < 30; ++i) {
    const std::uint64_t leaf = 4 + 2 * (random() % 150);
    const Result<std::string> changed =
        i % 3 == 0 ? ledger.cancel_voucher(leaf, "ravi")
                   : ledger.alter_voucher(leaf, random_voucher(1000 + i), "meera",
                                          i % 2 == 0 ? "fix/" + std::to_string(i) : "");
    EXPECT_TRUE(changed || changed.error().kind() == ErrorKind::kCancelled ||
                changed.error().kind() == ErrorKind::kNotFound)
        << changed.error();
    if (i == 10) {
      ASSERT_TRUE(ledger.close_books(parse_day("2025-12-01"), "meera"));
    }
    if (i == 20) {
      ASSERT_TRUE(ledger.close_books(std::nullopt, "ravi"));
    }
  }
  ASSERT_GT(ledger.edit_log().size(), 10u);
  Deal deal{"deal_01",    "Pumps", "Apex",        "a@apex.example",   "+91 98200 00000",
            std::nullopt, 11800,   1765792800000, DealStage::Proposal};
  ASSERT_TRUE(store->crm().add_deal(deal));
  ASSERT_TRUE(store->crm().mark_closed_won("deal_01"));
  deal.id = "deal_02";
  ASSERT_TRUE(store->crm().add_deal(deal));
  ASSERT_TRUE(store->sheet().add_column("date", "Date", 12));
  ASSERT_TRUE(store->sheet().add_row(SheetRow{{"date", TextCell{"2026-12-16"}},
                                              {"amount", AmountCell{-5}},
                                              {"f", FormulaCell{"=A1"}},
                                              {"e", EmptyCell{}}}));
  ASSERT_TRUE(store->fleet().register_agent("agent_01", "Stock", AgentKind::SalesNudger, 4096));
  ASSERT_TRUE(store->mesh().register_branch("pune", "Pune", "10.0.0.2:9001"));
  ASSERT_TRUE(store->change_setting("gst.gstin", "27AAPFU0939F1ZV", "meera"));
  ASSERT_TRUE(store->change_setting("gst.pin", "411001", "meera"));
  ASSERT_TRUE(store->change_setting("gst.pin", std::nullopt, "ravi"));

  Result<RebuiltBooks> books = rebuilt(export_of(store->bus().spine()));
  ASSERT_TRUE(books.has_value()) << books.error();
  EXPECT_EQ(books->ledger.trial_balance()->accounts, ledger.trial_balance()->accounts);
  EXPECT_EQ(vouchers_of(books->ledger, ids), vouchers_of(ledger, ids));
  EXPECT_EQ(books->ledger.voucher_count(), ledger.voucher_count());
  EXPECT_EQ(books->ledger.edit_log().size(), ledger.edit_log().size());
  EXPECT_EQ(books->ledger.closed_through(), ledger.closed_through());
  EXPECT_EQ(books->bus.spine().leaves(), store->bus().spine().leaves());
  for (const std::string& key : keys) {  // a retry of a kept key posts nothing on either
    const Voucher again = voucher("AGAIN", {dr("cash", 1), cr("bank", 1)});
    EXPECT_EQ(books->ledger.post_voucher(again, key), ledger.post_voucher(again, key)) << key;
  }
  EXPECT_EQ(books->crm.deal("deal_01"), store->crm().deal("deal_01"));
  EXPECT_EQ(books->crm.deal("deal_02"), store->crm().deal("deal_02"));
  EXPECT_EQ(books->sheet.columns(), store->sheet().columns());
  EXPECT_EQ(books->sheet.rows(), store->sheet().rows());
  EXPECT_EQ(books->fleet.list_agents(), store->fleet().list_agents());
  EXPECT_EQ(books->mesh.peers(), store->mesh().peers());
  EXPECT_EQ(books->settings,
            (std::map<std::string, std::string>{{"gst.gstin", "27AAPFU0939F1ZV"}}));
}

// Exports made leaf by leaf, each wrong in one way.
TEST(RebuiltBooks, RefuseAnExportThatDoesNotCarryTheBooks) {
  std::string cash;
  ASSERT_TRUE(
      records::write_account_record({"cash", "Cash", std::nullopt, 0, AccountGroup::Cash}, cash));
  std::string sales;
  ASSERT_TRUE(records::write_account_record(
      {"sales", "Sales", std::nullopt, 0, AccountGroup::Sales}, sales));
  const Voucher sale = voucher("S-1", {dr("cash", 100), cr("sales", 100)});
  // Chains `texts` after the two accounts' records; "SALE" stands for the sale's VoucherCreated
  // event, "RECORD n" for the sale's record naming leaf n, "OTHER n" for another voucher's.
  const auto export_with = [&](std::vector<std::string> texts) {
    EventBus bus = EventBus::create();
    texts.insert(texts.begin(), {cash, sales});
    for (const std::string& text : texts) {
      std::string leaf = text;
      if (text == "SALE") {
        leaf = *to_json(VoucherCreated{"S-1", "F8", 100, bus.head_hash()});
      } else if (text.starts_with("RECORD ") || text.starts_with("OTHER ")) {
        Voucher v = sale;
        if (text.starts_with("OTHER ")) v.entries = {dr("cash", 101), cr("sales", 101)};
        leaf.clear();
        EXPECT_TRUE(records::write_voucher_record(v, std::stoull(text.substr(text.find(' ') + 1)),
                                                  "", leaf));
      }
      EXPECT_TRUE(bus.chain_record(leaf, [](const AuditLeaf&) -> Status { return {}; }));
    }
    return export_of(bus.spine());
  };
  std::string unknown_account;
  ASSERT_TRUE(records::write_voucher_record(voucher("S-1", {dr("nobody", 100), cr("sales", 100)}),
                                            3, "", unknown_account));
  std::string column;
  ASSERT_TRUE(records::write_column_record({"date", "Date", 12}, 1, column));
  const struct {
    const char* name;
    std::vector<std::string> texts;
    std::string message;
  } cases[] = {
      {"a posting without its record",
       {"SALE"},
       "leaf 3: a VoucherCreated event without its record"},
      {"a record written otherwise",
       {cash.substr(0, cash.size() - 2) + " }}"},
       "leaf 3: not a record as the books write it"},
      {"a record missing a field",
       {R"({"AccountOpened":{"id":"x"}})"},
       "leaf 3: not a record as the books write it"},
      {"an account opened again", {cash}, "leaf 3: opens the account cash again"},
      {"a record naming a leaf that announced nothing",
       {"SALE", "RECORD 2"},
       "leaf 4: names leaf 2, which announced no voucher waiting for its record"},
      {"a voucher recorded twice",
       {"SALE", "RECORD 3", "RECORD 3"},
       "leaf 5: names leaf 3, which announced no voucher waiting for its record"},
      {"a record of another voucher",
       {"SALE", "OTHER 3"},
       "leaf 4: its voucher is not the one leaf 3 announced"},
      {"a column out of its place", {column}, "leaf 3: adds column 1 where there are 0"},
      {"a voucher that does not post",
       {"SALE", unknown_account},
       "leaf 4: the voucher does not post: Ledger ID nobody not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(rebuilt(export_with(c.texts))), Error(ErrorKind::kInconsistent, c.message));
  }
  // The books are what they should be when nothing is wrong.
  Result<RebuiltBooks> books = rebuilt(export_with({"SALE", "RECORD 3"}));
  ASSERT_TRUE(books.has_value()) << books.error();
  EXPECT_EQ(books->ledger.account("cash")->balance_paisa, 100);
  // A chain that does not hold is named as the export's check names it.
  std::string text = export_with({"SALE", "RECORD 3"});
  text[text.rfind("\"timestamp_ms\":") + 16] ^= 1;
  EXPECT_EQ(error_of(rebuilt(text)).kind(), ErrorKind::kChainBroken);
  text = export_with({"SALE", "RECORD 3"});
  const std::size_t root = text.find("\"tree_root\":\"") + 13;
  text[root] = text[root] == '0' ? '1' : '0';
  EXPECT_EQ(error_of(rebuilt(text)),
            Error(ErrorKind::kChainBroken, "tree head: tree_root does not match the leaves"));
}

}  // namespace
}  // namespace halvercott
