/*
 * Copies the open books to another file and puts such a copy back, saying on standard output what
 * happened. The store library does the work; an error from either call goes through refuse, which
 * makes the status 1, and success returns 0. The copy is made through a store already open, while
 * the restoration is handed the file's path instead.
 */
#include "books/backup_commands.hpp"

#include <iostream>

#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/store/book_backup.hpp"

namespace halvercott::tools {

int run_backup(BookArgs& args) {
  const Result<BackupManifest> taken = args.store.back_up(args.words[0]);
  if (!taken) return refuse(taken.error());
  std::cout << "backed up " << taken->leaves << " leaves to " << args.words[0] << " at "
            << ist_minute_text(taken->taken_ms) << " (head " << taken->head << ")\n";
  return 0;
}

int restore_books(const std::string& path, const std::string& backup, const BookOptions& options) {
  // options.user is read unchecked: read_options refuses restore without a non-empty --user.
  const Result<Restoration> restored = restore_backup(path, backup, *options.user, options.store);
  if (!restored) return refuse(restored.error());
  std::cout << "restored " << path << " from " << backup << ", a backup of "
            << restored->backup.leaves << " leaves taken "
            << ist_minute_text(restored->backup.taken_ms) << "\n";
  if (restored->given_up) {
    // Both ends are included: 5 and 5 print "leaf 5", 5 and 7 print "leaves 5 to 7".
    const auto [first, last] = *restored->given_up;
    if (first == last) {
      std::cout << "leaf " << first << " given up";
    } else {
      std::cout << "leaves " << first << " to " << last << " given up";
    }
    if (!restored->kept_aside.empty())
      std::cout << "; the books replaced are kept in " << restored->kept_aside;
    std::cout << "\n";
  } else if (!restored->kept_aside.empty()) {
    std::cout << "what stood there is kept in " << restored->kept_aside << "\n";
  }
  std::cout << "the restoration is recorded at leaf " << restored->restored_leaf << " by "
            << *options.user << "\n";
  return 0;
}

}  // namespace halvercott::tools
