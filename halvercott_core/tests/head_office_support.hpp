// Head office's tests' fixture: a database of the tests' own server with head office's schema,
// and branches' stores of sales to push to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "halvercott/head_office/head_office.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "postgres_support.hpp"
#include "result_support.hpp"
#include "test_directory.hpp"
#include "voucher_support.hpp"

namespace halvercott::test_support {

// The day must parse, since the result is dereferenced unchecked. Midday is the day's first
// millisecond plus half of `kDayMs`.
inline std::int64_t noon(std::string_view day) { return first_ms(*parse_day(day)) + kDayMs / 2; }

inline std::string origin_of(const std::string& branch) { return "shop.example/" + branch; }

// The same branch and seed give the same key each time; another seed, such as 2, keeps the origin
// but signs with a key head office does not hold.
inline NoteSigner signer_of(const std::string& branch, std::uint8_t seed = 1) {
  return *NoteSigner::from_seed(origin_of(branch), {seed});
}

// A branch's books: a store with its accounts and `count` sales, the id of each "S-{i}".
class Branch {
 public:
  // `file` defaults to the id. Passing another name gives a second store with the same origin and
  // key but its own history, as the fork and rollback tests need.
  Branch(const std::filesystem::path& dir, std::string id, int count, std::string file = "")
      : id_(std::move(id)),
        store_(*BookStore::open((dir / (file.empty() ? id_ : file)).string(),
                                StoreOptions{.origin = origin_of(id_)})) {
    Ledger& books = store_.ledger();
    EXPECT_TRUE(books.add_account("cash_01", "Cash", AccountGroup::Cash).has_value());
    EXPECT_TRUE(books.add_account("sales_01", "Sales", AccountGroup::Sales).has_value());
    EXPECT_TRUE(books.add_account("party_" + id_, "Party of " + id_, AccountGroup::Debtor));
    post(count);
  }

  // Numbering continues over calls while `i` starts again: after 30 sales, `post(5, 50'000)` makes
  // S-31 to S-35 for 50'000 to 50'400 paisa, one minute apart. The first of each three in a call
  // debits the party, the others cash.
  void post(int count, Paisa base = 10'000) {
    for (int i = 0; i < count; ++i) {
      const Paisa amount = base + static_cast<Paisa>(i) * 100;
      Voucher v;
      v.voucher_id = "S-" + std::to_string(++posted_);
      v.narration = "sale " + std::to_string(posted_);
      v.voucher_type = VoucherType::Sales;
      v.timestamp_ms = noon("2026-06-01") + posted_ * 60'000;
      v.entries = {dr(i % 3 == 0 ? "party_" + id_ : "cash_01", amount), cr("sales_01", amount)};
      EXPECT_TRUE(store_.ledger().post_voucher(std::move(v)).has_value());
    }
  }

  // The leaf of the standing voucher `id`.
  std::uint64_t leaf_of(const std::string& voucher_id) {
    // An id can be filed more than once, so cancelled entries are passed over; finding none fails
    // the test and returns 0.
    for (const FiledVoucher& filed : store_.ledger().vouchers_with_id(voucher_id)) {
      if (!filed.cancelled) return filed.leaf.index;
    }
    ADD_FAILURE() << "no voucher " << voucher_id;
    return 0;
  }

  const std::string& id() const { return id_; }
  BookStore& store() { return store_; }
  NoteSigner signer() const { return signer_of(id_); }

 private:
  // Declared before `store_`, whose initializer reads it for the path and origin.
  std::string id_;
  BookStore store_;
  int posted_ = 0;
};

class HeadOfficeTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (!note_signatures_available()) GTEST_SKIP() << "no Ed25519 in this build";
    ASSERT_TRUE(db_.ok()) << "the tests' PostgreSQL server is not running";
    Result<HeadOffice> office = HeadOffice::connect(db_.conninfo());
    ASSERT_OK(office);
    office_.emplace(std::move(*office));
    ASSERT_OK(office_->create_schema());
  }

  // Must come before the branch's first push, which logs in as the role named here.
  void register_branch(const std::string& id, const NoteSigner& signer) {
    ASSERT_OK(office_->register_branch(
        {id, "Showroom " + id, origin_of(id), signer.verifier().text(), role_of(id)}));
  }

  // Roles are the server's, shared by every test's database: each test's are its own.
  std::string role_of(const std::string& branch) const {
    // Cutting the test's name keeps the role within PostgreSQL's 63-byte limit on names:
    // "FourBranchesPushAndH_branch_mum_01" has 34. Tests must therefore differ in their first 20
    // characters.
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
               .substr(0, 20) +
           "_" + branch;
  }

  // Connects as the branch's role, not the owner, so the server's grants and row-level security
  // apply.
  Result<PushResult> push(Branch& branch, const PushOptions& options = {}) {
    return push_books(branch.store(), branch.signer(), db_.conninfo(role_of(branch.id())), options);
  }

  // Runs SQL as head office's owner; returns the one value it selects.
  std::string scalar(const std::string& sql) {
    std::string out;
    EXPECT_EQ(db_.psql("postgres", sql, &out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Refused pushes, kept in `forks`, are not included. A failed check also returns an empty list,
  // but fails the test.
  std::vector<std::string> faults() {
    Result<std::vector<BranchCheck>> checked = office_->check();
    EXPECT_TRUE(checked.has_value()) << checked.error();
    std::vector<std::string> out;
    if (!checked) return out;
    for (const BranchCheck& branch : *checked) {
      for (const std::string& fault : branch.faults) out.push_back(branch.branch_id + ": " + fault);
    }
    return out;
  }

  TestDirectory dir_{"head_office"};
  PostgresDatabase db_;
  // Empty until `SetUp` connects; declared after `db_`, so it is destroyed first.
  std::optional<HeadOffice> office_;
};

}  // namespace halvercott::test_support
