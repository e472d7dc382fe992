// Backups a shop can restore. A backup is one file: a consistent copy of the store, taken by
// SQLite's online backup while the books are in use (BookStore::back_up), holding its manifest
// in a table of its own: the leaves it holds, the last one's hash (its anchor) and when it was
// taken. Restoring puts it back only when it is whole and its chain is the start of the books'
// own acknowledged chain, or the books are gone; the restoration is then chained in the restored
// books as their setting `books.restored`, naming the backup and the leaves given up, and the
// books it replaced are kept aside, never removed.
//
// A copy put back by hand is still refused by the store's lost-commit check: only a restoration
// says that the owner means it.
//
// Example:
//   Result<BackupManifest> taken = store.back_up("/media/usb/shop-2027-01-04.backup");
//   ...
//   Result<Restoration> restored =
//       restore_backup("shop.books", "/media/usb/shop-2027-01-04.backup", "meera");
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/spine/audit_spine.hpp"

namespace halvercott {

struct StoreOptions;

// What a backup holds: the books' leaves up to `leaves`, the last one `head` ("EMPTY" for
// none), as they stood at `taken_ms`, of the store whose checkpoints name `origin` ("" for none).
struct BackupManifest {
  std::uint64_t leaves = 0;
  std::string head;
  std::int64_t taken_ms = 0;
  std::string origin;

  [[nodiscard]] SpineAnchor anchor() const { return {leaves, head}; }
  friend bool operator==(const BackupManifest&, const BackupManifest&) = default;
};

// The manifest of the backup at `path`, its file checked whole by SQLite's integrity check.
// Fails with kNotFound when there is no such file, kMalformed when it is not a backup the books
// wrote or is damaged ("… is damaged: …"), and kIoError when it cannot be read. The chain
// itself is checked when it is restored.
[[nodiscard]] Result<BackupManifest> read_backup(const std::string& path);

// What a restoration did.
struct Restoration {
  BackupManifest backup;
  // The leaves the books held after the backup's and gave up, first to last (none when the
  // books were gone and nothing beside them said how many they had held).
  std::optional<std::pair<std::uint64_t, std::uint64_t>> given_up;
  std::string given_up_head;        // the last leaf given up, when known
  std::string kept_aside;           // where the books replaced were moved ("" when there were none)
  std::uint64_t restored_leaf = 0;  // the leaf recording the restoration
};

// Puts the backup at `backup` back as the books at `books`, for `user`. Refused, changing
// nothing, when:
//  - the backup is not whole (kMalformed, as read_backup, or as opening it finds its chain:
//    kChainBroken, kAnchorMismatch, kInconsistent);
//  - the books are there but cannot be opened (their error: open in another process, damaged;
//    move them away to restore in their place);
//  - the backup is not of these books: its last leaf is not theirs (kAnchorMismatch, "the
//    backup is not of these books: …"), or they hold no more than it does (kAlreadyExists);
//  - `user` is empty (kInvalidArgument).
// Otherwise the books (with the files beside them) are moved to `{books}.before-restore-
// YYYYMMDD-HHMMSS`, the backup is put in their place with its head acknowledged, and the
// restoration is chained there. `options` are those the restored books are opened with.
[[nodiscard]] Result<Restoration> restore_backup(const std::string& books,
                                                 const std::string& backup, std::string_view user,
                                                 const StoreOptions& options);

// The name of the setting a restoration is chained as.
inline constexpr std::string_view kRestoredSetting = "books.restored";

}  // namespace halvercott
