// Backups a shop can restore: `backup DEST` and `restore BACKUP --user NAME`.
#pragma once

#include <string>

#include "books/book_command.hpp"

namespace halvercott::tools {

// backup DEST: a consistent copy of the books with its manifest, named with what it holds.
int run_backup(BookArgs& args);

// restore BACKUP --user NAME: the backup put back in place of the books at `path` (which may be
// gone), said with what was given up and where the books replaced were kept; or refused with
// the reason. Opens no store beforehand: it is run before the books are opened.
int restore_books(const std::string& path, const std::string& backup, const BookOptions& options);

}  // namespace halvercott::tools
