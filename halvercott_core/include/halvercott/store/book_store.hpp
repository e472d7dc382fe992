// Books that outlive the process: a ledger, the CRM's deals, a sheet, the agent and branch
// registries and the audit spine kept in an SQLite file.
//
// Opening a store gives the same `Ledger`, `CrmPipeline`, `Sheet`, `AgentFleet`, `BranchMesh`
// and `EventBus` the in-memory books use, restored exactly as they were: every account, every
// voucher with all its lines and fields, every deal and the wins announced, the sheet's columns
// and rows, the agents and branches in their order, the audit chain leaf for leaf, and the retry
// keys postings were made with. Code written against them works unchanged on stored books. (The
// adapter registry holds the record it is made with and changes never, so it needs no store.)
//
// Durability: an operation on the store's ledger that returns success has been committed to
// disk before it returns (SQLite's write-ahead log, synced on every commit). A posting and the
// leaf that announces it are committed in one transaction, never one without the other, and so
// are a deal's win and its DealWon leaf; a
// batch (`Ledger::post_vouchers`) is one transaction. When a commit fails (a full disk, an I/O
// error, a read-only file) the operation fails with kIoError naming the cause, and nothing
// changes in memory either. Whether a failed commit reached the disk cannot be known (a failed
// sync may leave it in the log), so after one the store refuses every change, with kIoError,
// until it is opened again, which reads what the file holds; a posting made with a retry key can
// then be repeated safely. One process at a time keeps a store open: another one's opening is
// refused with kUnavailable while it does.
//
// The chain binds the books: every change chains a record carrying it whole (an account opened,
// a voucher with every field, line and retry key, a deal, a sheet column or row, an agent, a
// branch) in the transaction that keeps it, and the tables are an index over those leaves.
//
// Opening checks the file before anything is used, and refuses it with the first fault found,
// never repairing it: the schema version (a newer one is refused with its number), the audit
// chain end to end (against an anchor, when given, and against the head the store last
// acknowledged, kept in `{path}.anchor`), one VoucherCreated leaf per stored voucher, matching
// it, a DealWon leaf for each stored win, every row against its record and every record against
// its row, and each account's balance against the sum of its stored lines.
//
// Lost commits: after every commit, before the change is reported done, the store replaces
// `{path}.anchor` with the leaf count and head it holds, so that a write-ahead log removed, cut
// or damaged is noticed at opening (kAnchorMismatch, naming how many leaves are missing)
// instead of opening an older state.
//
// Checkpoints: a store has an origin, the name of its log (for example
// "shop.example/branch_mum_01"), and signs checkpoints of its tree on request
// (checkpoint.hpp). It keeps every checkpoint it signed, in the file and the last one also in a
// small file beside it, `{path}.checkpoint`, replaced atomically; and it refuses to sign a tree
// that does not extend the last checkpoint it signed: a store restored from an old copy, or one
// whose history was rewritten, says so instead of signing a different past.
//
// Amounts of more than 2^63 - 1 paisa on a single line, which SQLite's integers cannot hold,
// are refused by the store with kAmountOverflow.
//
// Example:
//   Result<BookStore> store = BookStore::open("shop.books");
//   if (!store) { /* store.error().message() says why */ }
//   Ledger& ledger = store->ledger();
//   (void)ledger.add_account("cash_01", "Cash", AccountGroup::Cash);
//   Result<std::string> posted = ledger.post_voucher(voucher, "till-7/receipt-1042");
//
// Thread safety: the ledger and bus are as thread-safe as in memory; the store serialises its
// writes. Destroying the store closes the file: the ledger and bus handles must not be used
// after it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/clock.hpp"
#include "halvercott/common.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/notes/signed_note.hpp"
#include "halvercott/sheet/sheet.hpp"
#include "halvercott/spine/audit_spine.hpp"
#include "halvercott/spine/event_bus.hpp"
#include "halvercott/store/book_backup.hpp"
#include "halvercott/store/book_users.hpp"

namespace halvercott {

// The store's own schema version, kept in the file (SQLite's user_version).
inline constexpr int kBookStoreSchemaVersion = 7;

// A setting of the books, kept in the store and chained like every fact (the shop's own GSTIN,
// the accounts its GST documents post to: gst/gst_settings.hpp names them): its value as the
// last change set it, who set it and the leaf of that change's record.
struct BookSetting {
  std::string name;
  std::string value;
  std::string user;
  std::uint64_t leaf = 0;

  friend bool operator==(const BookSetting&, const BookSetting&) = default;
};

struct StoreOptions {
  WallClock clock = system_wall_clock();   // stamps new leaves
  std::optional<SpineAnchor> anchor = {};  // a saved leaf count and head the chain must reach
  // Open without changing the books (checking or reading them): every change is refused with
  // kIoError. The file must still be writable, for SQLite may replay its log.
  bool read_only = false;
  // The origin the store's checkpoints name. Kept when the store has none yet (a new store, or
  // one made before stores had origins; not when opened read-only); a store that has one is
  // refused under another.
  std::string origin = {};
};

class BookStore {
 public:
  // Opens the books kept in the file at `path`, or creates an empty store there when there is
  // no file. Fails, writing nothing:
  //  - with kIoError when the path is a directory or the file cannot be created or read;
  //  - with kMalformed for a file that is not a store (an empty file included);
  //  - with kUnsupportedVersion for a store of a newer schema version, naming it;
  //  - with kUnavailable while another process has the store open ("… is open in another
  //    process"), or this one ("… is open already in this process");
  //  - with kIoError and SQLite's own words for any other failure of the file ("… no such
  //    table: voucher_lines");
  //  - with kChainBroken, kAnchorMismatch or kInconsistent for a store that fails a check,
  //    naming the table, the row or leaf, and why;
  //  - with kInvalidArgument when `options.origin` is not the store's origin.
  // A store of an older schema version gains what the newer ones add (the checkpoint tables,
  // the lines' GST columns) when opened to be changed; opened read-only it is left as it is.
  [[nodiscard]] static Result<BookStore> open(const std::string& path, StoreOptions options = {});

  BookStore(BookStore&& other) noexcept;
  BookStore& operator=(BookStore&& other) noexcept;
  ~BookStore();

  [[nodiscard]] Ledger& ledger();
  [[nodiscard]] CrmPipeline& crm();
  [[nodiscard]] Sheet& sheet();
  [[nodiscard]] AgentFleet& fleet();
  [[nodiscard]] BranchMesh& mesh();
  [[nodiscard]] EventBus& bus();

  // The origin the store's checkpoints name ("" when it has none).
  [[nodiscard]] const std::string& origin() const;

  // The books' settings, by name; the value of one, if it is set.
  [[nodiscard]] std::vector<BookSetting> settings() const;
  [[nodiscard]] std::optional<std::string> setting(std::string_view name) const;

  // Sets the setting `name` to `value`, or clears it when there is none, for `user`: the change
  // is chained as a SettingChanged record and kept in one transaction. The store keeps any name
  // and text; what a name means, and which values it takes, is its user's to check. Fails,
  // changing nothing, with kInvalidArgument for an empty name or user, kInvalidText for a text
  // that is not UTF-8, and kIoError when it cannot be kept (as every change of a store opened
  // read-only).
  [[nodiscard]] Status change_setting(std::string_view name, std::optional<std::string> value,
                                      std::string_view user);

  // Signs a checkpoint of the books' tree as it stands (every leaf appended so far) for the
  // store's origin with `signer`, keeps it, and returns the signed note. The signer's name
  // should be the origin. Fails, keeping nothing:
  //  - with kInvalidArgument when the store has no origin;
  //  - with kAnchorMismatch when the tree does not extend the last checkpoint the store signed
  //    (in the file, or in `{path}.checkpoint`): "the books hold 3 leaves, fewer than the 5 of
  //    the last checkpoint they signed (…)", or "at 5 leaves the books' tree has root …, not
  //    the root … of the last checkpoint they signed (…)";
  //  - with kMalformed when `{path}.checkpoint` is not a checkpoint of this origin;
  //  - with kIoError when it cannot be kept (and as every change after a failed write), or
  //    kUnavailable in a build without Ed25519.
  // Signing is one at a time; postings may go on meanwhile.
  [[nodiscard]] Result<std::string> sign_checkpoint(const NoteSigner& signer);

  // The desk's users (book_users.hpp), by name; none in a store made before them and opened
  // read-only. Fails with kIoError when they cannot be read.
  [[nodiscard]] Result<std::vector<BookUser>> users() const;

  // Adds the user `name` of `role`, keeping a salted hash of `password`, never the password.
  // Fails, adding nothing, with kInvalidArgument for a name or password out of form
  // (check_user_name, check_password) or a first user who is not an owner ("the first user of
  // the books is their owner"), kAlreadyExists for a name in use, and kIoError when it cannot be
  // kept.
  [[nodiscard]] Status add_user(std::string_view name, Role role, std::string_view password);

  // Removes the user `name`. Fails with kNotFound for no such user, and kInvalidArgument for the
  // last owner while others remain ("the books need an owner while they have users").
  [[nodiscard]] Status remove_user(std::string_view name);

  // The user `name`, when `password` is theirs. Fails with kPermissionDenied, "the name or the
  // password is not right", for a wrong one or no such user alike, taking as long for both.
  [[nodiscard]] Result<BookUser> sign_in(std::string_view name, std::string_view password) const;

  // Writes a backup of the books as they stand to a new file at `dest` (book_backup.hpp): a
  // consistent copy through SQLite's online backup, taken between two changes (changes wait
  // for it meanwhile), with its manifest. Fails with kAlreadyExists when there is a file at
  // `dest`, and with kIoError when it cannot be written, leaving nothing there.
  [[nodiscard]] Result<BackupManifest> back_up(const std::string& dest) const;

  // Every checkpoint the store signed, oldest first, as signed notes. Fails with kIoError when
  // the file cannot be read.
  [[nodiscard]] Result<std::vector<std::string>> checkpoints() const;

  // Where the head the store at `path` last acknowledged is kept beside it: written in place in
  // the older of two checksummed slots, and synced, after every commit and before the change is
  // reported done.
  [[nodiscard]] static std::string anchor_path(const std::string& path) { return path + ".anchor"; }

  // Where the last checkpoint of the store at `path` is kept beside it.
  [[nodiscard]] static std::string checkpoint_path(const std::string& path) {
    return path + ".checkpoint";
  }

 private:
  struct State;  // the SQLite connection, the journal and the restored books

  explicit BookStore(std::unique_ptr<State> state);
  // What open() does, before the memory that reading back used for a moment is given back.
  static Result<BookStore> read_back(const std::string& path, StoreOptions options);

  std::unique_ptr<State> state_;
};

}  // namespace halvercott
