// halvercott-books' commands for head office: pushing a store's books there, and setting up and
// reading head office's database (`halvercott-books --postgres CONNINFO ...`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/book_command.hpp"
#include "halvercott/store/book_store.hpp"

namespace halvercott::tools {

// `FILE push CONNINFO --key KEYFILE`: the status to exit with.
int push_to_head_office(BookStore& store, const std::string& conninfo, const std::string& key_path);

// The table's handler for push.
int run_push(BookArgs& args);

// `--postgres CONNINFO COMMAND ...`, `args` from CONNINFO on: the status to exit with.
int head_office_command(const std::vector<std::string_view>& args);

// The usage lines of the head office commands.
extern const std::string_view kHeadOfficeUsage;

}  // namespace halvercott::tools
