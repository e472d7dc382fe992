// Head office: every branch's books in one PostgreSQL database, each branch's chain checked as
// it arrives, and the consolidated books read by the server.
//
// A branch pushes its store's leaves after those head office holds, and a checkpoint of its
// tree signed at the new size; it writes nothing else. The database defends itself against a
// branch running other code: each branch connects as its own role, which row-level security
// keeps to its own branch's rows and the grants to reading them and adding leaves (never
// changing or removing one, never running a function of head office's); a trigger refuses any
// leaf that does not continue its branch's chain (its index the next, its prev_hash the last
// leaf's hash, its leaf_hash the SHA-256 of its bytes, computed by the server) or a posting's
// event without its record, and another derives the facts (accounts, vouchers with their lines,
// alterations, cancellations, closings) and the balances from the leaves' records, refusing a
// record that breaks the book rules. What the server cannot check (the checkpoint's Ed25519
// signature, the RFC 9162 consistency proof) the push checks before it commits, and `check`
// checks everything head office holds again, replaying the leaves as the rebuild from an export
// does.
//
// A push lands in transactions of about `PushOptions::leaves_per_transaction` leaves, never
// ending between a posting's event and its record, and the checkpoint with the last: cut at any
// moment (the connection lost, the server stopped) and run again, it takes up after what
// landed, and every leaf lands once.
//
// Example:
//   // Once, as head office's owner:
//   Result<HeadOffice> office = HeadOffice::connect("host=/run/ho dbname=books");
//   (void)office->create_schema();
//   (void)office->register_branch({"branch_mum_01", "Bandra", "shop.example/branch_mum_01",
//                                  verifier_key_text, "branch_mum_01"});
//   // On each branch, as its role:
//   Result<PushResult> pushed = push_books(store, signer, "host=/run/ho dbname=books "
//                                                         "user=branch_mum_01");
//
// Thread safety: a `HeadOffice` is one connection; its calls are serialised by its own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/notes/signed_note.hpp"
#include "halvercott/store/book_store.hpp"

namespace halvercott {

// The version of head office's schema, kept in its table schema_version.
inline constexpr int kHeadOfficeSchemaVersion = 2;

struct BranchRegistration {
  std::string id;            // "branch_mum_01"
  std::string name;          // "Bandra Flagship Showroom"
  std::string origin;        // its store's origin: "shop.example/branch_mum_01"
  std::string verifier_key;  // the verifier key its checkpoints are signed with (signed_note.hpp)
  std::string role;          // the PostgreSQL role it connects as; made when it does not exist
};

// A line of a statement across branches: which branch's voucher, and the posting as a store's
// statement shows it, its running balance over every branch.
struct BranchStatementLine {
  std::string branch_id;
  StatementLine line;
};

// A voucher of one branch, in its current version.
struct BranchVoucher {
  std::string branch_id;
  FiledVoucher filed;
};

// A fork or rollback a push showed: the checkpoint head office held, and the one it was offered.
struct ForkEvidence {
  std::string reason;
  std::string held_note;  // empty when head office held no checkpoint
  std::string offered_note;
};

// What `check` found for one branch.
struct BranchCheck {
  std::string branch_id;
  std::uint64_t leaves = 0;         // leaves held
  std::uint64_t checkpoints = 0;    // checkpoints held
  std::vector<std::string> faults;  // empty when the branch's books hold
  std::vector<ForkEvidence> forks;  // kept from refused pushes
};

class HeadOffice {
 public:
  // Connects with a libpq connection string. Fails with kUnavailable and the server's words.
  [[nodiscard]] static Result<HeadOffice> connect(const std::string& conninfo);

  HeadOffice(HeadOffice&&) noexcept;
  HeadOffice& operator=(HeadOffice&&) noexcept;
  ~HeadOffice();

  // Makes the schema, its triggers, its row-level security and the role halvercott_branch
  // every branch's role belongs to. Run once, as the database's owner; run on a schema of an
  // older version, it brings that one up to this version instead. Fails with kAlreadyExists
  // when the schema is there at this version, kUnsupportedVersion when the database holds a
  // newer one.
  [[nodiscard]] Status create_schema();

  // Registers a branch with the key its checkpoints are signed with, making its role (LOGIN,
  // with no password: head office's administrator gives it one, or a certificate) when there
  // is none. Fails with kInvalidArgument for an empty id, name, origin or role, an id or role
  // over 63 bytes (PostgreSQL would shorten the role's name), a verifier key that does not
  // parse, or a role that would not be kept to its branch, by itself or through a role it
  // belongs to (a superuser; CREATEROLE, CREATEDB, BYPASSRLS or REPLICATION; a member of a
  // predefined role that reads or writes all data or the server's files; head office's own
  // roles; another branch's), and kAlreadyExists for an id, origin or role registered already.
  [[nodiscard]] Status register_branch(const BranchRegistration& branch);

  // Has the server gather its statistics of head office's tables anew (ANALYZE), as its
  // autovacuum does on its own a while after large pushes; the reads plan by them.
  [[nodiscard]] Status refresh_statistics();

  // The trial balance of every branch together (accounts by id, each balance summed across the
  // branches that keep it, its name and group from the first of them by branch id) or of one
  // branch. Computed by the server from the balances it keeps.
  [[nodiscard]] Result<TrialBalance> trial_balance(
      const std::optional<std::string>& branch_id = std::nullopt);

  // An account's postings across branches (or in one), dated within [from_ms, to_ms], in date
  // order (then branch, then leaf), with the running balance over those branches from the
  // balance before `from_ms`. Only vouchers standing (their current version, none cancelled).
  [[nodiscard]] Result<std::vector<BranchStatementLine>> statement(
      const std::string& account_id, std::optional<std::int64_t> from_ms = std::nullopt,
      std::optional<std::int64_t> to_ms = std::nullopt,
      const std::optional<std::string>& branch_id = std::nullopt);

  // The vouchers under `voucher_id` in every branch (or in one), by branch and leaf, each in
  // its latest version; a cancelled one is listed marked cancelled, as a store lists it.
  [[nodiscard]] Result<std::vector<BranchVoucher>> vouchers(
      const std::string& voucher_id, const std::optional<std::string>& branch_id = std::nullopt);

  // Checks again everything head office holds of each branch (or of one): its chain leaf by
  // leaf, its facts against the records of its leaves, its balances against its lines, each
  // checkpoint's signature with the branch's key and its tree against the leaves held, each
  // checkpoint extending the one before; and lists the forks pushes were refused for.
  [[nodiscard]] Result<std::vector<BranchCheck>> check(
      const std::optional<std::string>& branch_id = std::nullopt);

 private:
  struct State;
  explicit HeadOffice(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct PushOptions {
  std::uint64_t leaves_per_transaction = 20'000;
  // Called after each transaction commits, with the leaves head office then holds (for tests
  // that cut a push in its middle).
  std::function<void(std::uint64_t)> after_commit = {};
};

struct PushResult {
  std::uint64_t held = 0;    // the leaves head office holds of the branch after the push
  std::uint64_t pushed = 0;  // of which this push brought
};

// Pushes the books of `store` to head office as the branch whose origin is the store's,
// connecting with `conninfo` (as the branch's role), and signs a checkpoint at the new size
// with `signer`. Fails, with what landed before staying:
//  - kUnavailable or kIoError when head office cannot be reached or the connection is lost;
//  - kNotFound when head office has no branch of the store's origin for this role;
//  - kUntrusted when the checkpoint does not verify with the branch's registered key;
//  - kAnchorMismatch for a fork or rollback: head office holds more leaves than the store, or a
//    leaf or checkpoint the store's tree does not extend; the two checkpoints are kept as
//    evidence;
//  - kInconsistent when the server refuses a leaf or a record (its triggers), or when another
//    push of the branch landed leaves at the same time ("another push of … landed leaves at the
//    same time …": pushing again sends the rest);
//  - kPermissionDenied for a right the server refuses.
[[nodiscard]] Result<PushResult> push_books(BookStore& store, const NoteSigner& signer,
                                            const std::string& conninfo,
                                            const PushOptions& options = {});

}  // namespace halvercott
