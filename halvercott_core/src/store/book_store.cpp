#include "halvercott/store/book_store.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "books/balance_check.hpp"
#include "books/record_binding.hpp"
#include "common/sync.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "store/acknowledged.hpp"
#include "store/book_settings.hpp"
#include "store/checkpoints.hpp"
#include "store/open_stores.hpp"
#include "store/restore.hpp"
#include "store/schema.hpp"
#include "store/sqlite_journal.hpp"
#include "store/user_rows.hpp"

namespace halvercott {

using store::Announces;
using store::Db;
using store::SqliteJournal;

struct BookStore::State {
  store::OpenStore place;  // given up last, once the file is closed
  Db db;
  std::shared_ptr<SqliteJournal> journal;
  EventBus bus;
  Ledger ledger;
  CrmPipeline crm;
  Sheet sheet;
  AgentFleet fleet;
  BranchMesh mesh;
  std::string path;
  std::string origin;
  bool has_checkpoints = false;  // schema version 2 or later
  Mutex signing;                 // one checkpoint signed at a time
  Guarded<std::map<std::string, BookSetting, std::less<>>> settings;  // by name
  WallClock clock;                                                    // the leaves' stamps
};

Result<BookStore> BookStore::open(const std::string& path, StoreOptions options) {
  Result<BookStore> store = read_back(path, std::move(options));
  // What reading back allocated for a moment (rows, records, sorting room) goes back.
  platform::release_free_memory();
  return store;
}

Result<BookStore> BookStore::read_back(const std::string& path, StoreOptions options) {
  Result<store::OpenStore> place = store::OpenStore::take(path);
  if (!place) return std::unexpected(std::move(place.error()));
  const std::string acknowledged_at = anchor_path(path);
  Result<store::AcknowledgedHead> kept_head = store::AcknowledgedHead::read(acknowledged_at);
  if (!kept_head) return std::unexpected(std::move(kept_head.error()));
  const std::optional<SpineAnchor> acknowledged = kept_head->head();
  // No new books where books were acknowledged: the store was removed or moved.
  std::error_code unknown;
  if (acknowledged && acknowledged->leaf_count > 0 &&
      std::filesystem::symlink_status(path, unknown).type() ==
          std::filesystem::file_type::not_found) {
    return fail(ErrorKind::kAnchorMismatch, path + ": no such file, but " + acknowledged_at +
                                                " says the books there held " +
                                                std::to_string(acknowledged->leaf_count) +
                                                " leaves: the store was removed or moved (remove " +
                                                acknowledged_at + " to begin new books there)");
  }
  Result<Db> db = store::open_file(path, options.read_only);
  if (!db) return std::unexpected(std::move(db.error()));
  const Result<std::int64_t> version =
      store::pragma_integer(db->get(), "PRAGMA user_version", "cannot read " + path);
  if (!version) return std::unexpected(version.error());
  WallClock clock = options.clock;
  auto journal = std::make_shared<SqliteJournal>(db->get(), std::move(*kept_head),
                                                 options.read_only, *version);
  if (Status ready = journal->ready(path); !ready) return std::unexpected(ready.error());
  EventBus bus = EventBus::create(std::move(options.clock),
                                  [keeper = journal.get()](std::span<const AuditLeaf> leaves) {
                                    return keeper->keep_leaves(leaves);
                                  });
  journal->attach(bus);
  // The leaves' texts stay in the file: the spine in memory holds their digests and times.
  if (Status elsewhere = bus.keep_leaf_texts_elsewhere(
          [keeper = journal.get()](
              std::uint64_t first, std::uint64_t last,
              const std::function<void(std::uint64_t, std::string_view)>& visit) {
            return keeper->read_leaf_texts(first, last, visit);
          });
      !elsewhere) {
    return std::unexpected(std::move(elsewhere.error()));
  }
  Ledger ledger(bus, journal);
  CrmPipeline crm(bus, journal);
  Sheet sheet(journal);
  AgentFleet fleet(bus, journal);
  BranchMesh mesh(bus, journal);
  // A store made before its changes were recorded gains their records when it is upgraded.
  using Binding = books::RecordBinding::Mode;
  books::RecordBinding records(*version >= 4       ? Binding::kCheck
                               : options.read_only ? Binding::kIgnore
                                                   : Binding::kCollect);
  std::vector<Announces> announced;
  {
    // The chain is checked on a thread of its own while the tables are read; a broken link
    // comes before any fault the tables show, as if it had been checked first.
    store::ChainRestorer chain(bus);
    const auto chain_first = [&chain](Error found) -> Result<BookStore> {
      if (Status linked = chain.finish(); !linked) return std::unexpected(linked.error());
      return std::unexpected(std::move(found));
    };
    if (Status leaves = store::restore_leaves(db->get(), chain, options.anchor, acknowledged,
                                              acknowledged_at, announced, records);
        !leaves) {
      return chain_first(std::move(leaves.error()));
    }
    Result<std::map<std::string, BalancePaisa>> stored =
        store::restore_accounts(db->get(), ledger, records);
    if (!stored) return chain_first(std::move(stored.error()));
    if (Status vouchers = store::restore_vouchers(db->get(), ledger, announced, *version, records);
        !vouchers) {
      return chain_first(std::move(vouchers.error()));
    }
    if (Status balances = books::check_balances(ledger, *stored); !balances) {
      return chain_first(std::move(balances.error()));
    }
    if (Status linked = chain.finish(); !linked) return std::unexpected(linked.error());
  }
  ledger.finish_restoring();
  if (Status deals = store::restore_deals(db->get(), crm, announced, records); !deals) {
    return std::unexpected(std::move(deals.error()));
  }
  if (Status matched = store::check_announcements(announced); !matched) {
    return std::unexpected(std::move(matched.error()));
  }
  if (Status registries = store::restore_registries(db->get(), sheet, fleet, mesh, records);
      !registries) {
    return std::unexpected(std::move(registries.error()));
  }
  Result<std::vector<BookSetting>> settings = store::restore_settings(db->get(), *version, records);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (Status matched = records.all_matched(); !matched) {
    return std::unexpected(std::move(matched.error()));
  }
  if (*version < kBookStoreSchemaVersion && !options.read_only) {
    if (Status upgraded = journal->carry_over(path, records.take_collected()); !upgraded) {
      return std::unexpected(std::move(upgraded.error()));
    }
  }
  // A store without the file, or ahead of it (a commit done but not yet acknowledged when its
  // writer stopped), is acknowledged as it opens.
  if (!options.read_only && (!acknowledged || acknowledged->leaf_count < bus.leaf_count())) {
    if (Status kept = journal->acknowledge(bus.spine().anchor()); !kept) {
      return std::unexpected(std::move(kept.error()));
    }
  }
  Result<std::string> origin = store::restore_origin(db->get(), *journal, options, *version);
  if (!origin) return std::unexpected(std::move(origin.error()));
  // Built in place: the signing lock cannot move.
  std::unique_ptr<State> state(new State{std::move(*place),
                                         std::move(*db),
                                         std::move(journal),
                                         std::move(bus),
                                         std::move(ledger),
                                         std::move(crm),
                                         std::move(sheet),
                                         std::move(fleet),
                                         std::move(mesh),
                                         path,
                                         std::move(*origin),
                                         *version >= 2,
                                         {},
                                         {},
                                         std::move(clock)});
  {
    WriteLock lock(state->settings.mutex());
    for (BookSetting& setting : *settings) {
      std::string name = setting.name;
      state->settings.write().emplace(std::move(name), std::move(setting));
    }
  }
  return BookStore(std::move(state));
}

BookStore::BookStore(std::unique_ptr<State> state) : state_(std::move(state)) {}
BookStore::BookStore(BookStore&& other) noexcept = default;
BookStore& BookStore::operator=(BookStore&& other) noexcept = default;

// The books' handles go before the journal, and the journal before the connection it writes to.
BookStore::~BookStore() = default;

Ledger& BookStore::ledger() { return state_->ledger; }
EventBus& BookStore::bus() { return state_->bus; }
CrmPipeline& BookStore::crm() { return state_->crm; }
Sheet& BookStore::sheet() { return state_->sheet; }
AgentFleet& BookStore::fleet() { return state_->fleet; }
BranchMesh& BookStore::mesh() { return state_->mesh; }
const std::string& BookStore::origin() const { return state_->origin; }

std::vector<BookSetting> BookStore::settings() const {
  ReadLock lock(state_->settings.mutex());
  std::vector<BookSetting> all;
  for (const auto& [name, setting] : state_->settings.read()) all.push_back(setting);
  return all;
}

std::optional<std::string> BookStore::setting(std::string_view name) const {
  ReadLock lock(state_->settings.mutex());
  const auto& settings = state_->settings.read();
  const auto found = settings.find(name);
  if (found == settings.end()) return std::nullopt;
  return found->second.value;
}

Status BookStore::change_setting(std::string_view name, std::optional<std::string> value,
                                 std::string_view user) {
  if (name.empty()) return fail(ErrorKind::kInvalidArgument, "a setting needs a name");
  if (user.empty()) return fail(ErrorKind::kInvalidArgument, "a change needs the user making it");
  WriteLock lock(state_->settings.mutex());
  Result<BookSetting> kept = state_->journal->keep_setting(name, value, user);
  if (!kept) return std::unexpected(std::move(kept.error()));
  auto& settings = state_->settings.write();
  if (value) {
    settings.insert_or_assign(std::string(name), std::move(*kept));
  } else if (const auto found = settings.find(name); found != settings.end()) {
    settings.erase(found);
  }
  return {};
}

Result<std::string> BookStore::sign_checkpoint(const NoteSigner& signer) {
  MutexLock one_at_a_time(state_->signing);
  if (state_->origin.empty()) {
    return fail(ErrorKind::kInvalidArgument,
                "the store has no origin to sign checkpoints for: open it with one");
  }
  if (!state_->has_checkpoints) {
    return fail(ErrorKind::kIoError, "cannot keep the checkpoint: the store was opened read-only");
  }
  const AuditSpine& spine = state_->bus.spine();
  const TreeHead tree = spine.tree_head();
  const std::string side_path = checkpoint_path(state_->path);
  if (Status extends = store::check_extends_last(state_->db.get(), side_path, state_->origin, spine,
                                                 tree.tree_size);
      !extends) {
    return std::unexpected(extends.error());
  }
  Result<std::string> note =
      halvercott::sign_checkpoint(Checkpoint{state_->origin, tree, {}}, signer);
  if (!note) return note;
  if (Status kept = state_->journal->keep_checkpoint(tree, *note); !kept) {
    return std::unexpected(kept.error());
  }
  if (Status beside = platform::replace_file(side_path, *note); !beside) {
    return std::unexpected(beside.error());
  }
  return note;
}

Result<std::vector<BookUser>> BookStore::users() const {
  Result<std::vector<store::UserRow>> rows =
      state_->journal->read_unchained([](sqlite3* db) { return store::read_user_rows(db); });
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<BookUser> users;
  for (store::UserRow& row : *rows) users.push_back(std::move(row.user));
  return users;
}

Status BookStore::add_user(std::string_view name, Role role, std::string_view password) {
  if (Status good = check_user_name(name); !good) return good;
  if (Status good = check_password(password); !good) return good;
  if (role_text(role).empty()) return fail(ErrorKind::kInvalidArgument, "not a role");
  Result<std::string> hash = hash_password(password);
  if (!hash) return std::unexpected(std::move(hash.error()));
  const auto may = [&](sqlite3* db) -> Status {
    Result<std::vector<store::UserRow>> rows = store::read_user_rows(db);
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (rows->empty() && role != Role::kOwner) {
      return fail(ErrorKind::kInvalidArgument,
                  "the first user of the books is their owner: add one with the role owner");
    }
    if (std::ranges::find(*rows, name, [](const store::UserRow& row) {
          return std::string_view(row.user.name);
        }) != rows->end()) {
      return fail(ErrorKind::kAlreadyExists, std::string(name) + " is a user already");
    }
    return {};
  };
  return state_->journal->change_unchained("cannot keep the user", may, [&](sqlite3* db) {
    return store::keep_user_row(db, {{std::string(name), role}, std::move(*hash)});
  });
}

Status BookStore::remove_user(std::string_view name) {
  const auto may = [&](sqlite3* db) -> Status {
    Result<std::vector<store::UserRow>> rows = store::read_user_rows(db);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::size_t owners = 0;
    bool is_owner = false;
    bool found = false;
    for (const store::UserRow& row : *rows) {
      found = found || row.user.name == name;
      if (row.user.role != Role::kOwner) continue;
      ++owners;
      is_owner = is_owner || row.user.name == name;
    }
    if (!found) {
      return fail(ErrorKind::kNotFound, std::string(name) + " is not a user of these books");
    }
    if (is_owner && owners == 1 && rows->size() > 1) {
      return fail(ErrorKind::kInvalidArgument,
                  "the books need an owner while they have users: remove the others first, or "
                  "add another owner");
    }
    return {};
  };
  return state_->journal->change_unchained(
      "cannot remove the user", may, [&](sqlite3* db) { return store::drop_user_row(db, name); });
}

Result<BookUser> BookStore::sign_in(std::string_view name, std::string_view password) const {
  // A hash to check a name that has none against: a wrong name costs what a wrong password does.
  static const std::string kNobody = hash_password("nobody's password").value_or("");
  Result<std::vector<store::UserRow>> rows =
      state_->journal->read_unchained([](sqlite3* db) { return store::read_user_rows(db); });
  if (!rows) return std::unexpected(std::move(rows.error()));
  const auto found = std::ranges::find(
      *rows, name, [](const store::UserRow& row) { return std::string_view(row.user.name); });
  const Result<bool> right =
      password_matches(password, found != rows->end() ? found->password_hash : kNobody);
  if (found == rows->end() || !right || !*right) {
    return fail(ErrorKind::kPermissionDenied, "the name or the password is not right");
  }
  return found->user;
}

Result<BackupManifest> BookStore::back_up(const std::string& dest) const {
  return state_->journal->back_up(dest, unix_millis(state_->clock()), state_->origin);
}

Result<std::vector<std::string>> BookStore::checkpoints() const {
  if (!state_->has_checkpoints) return std::vector<std::string>();
  return store::read_checkpoints(state_->db.get());
}

}  // namespace halvercott
