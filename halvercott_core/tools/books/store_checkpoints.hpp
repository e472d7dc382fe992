// halvercott-books' signing: a new key, and checkpoints of a store's tree signed with one.
#pragma once

#include <string>

#include "books/book_command.hpp"

namespace halvercott::tools {

// `keygen NAME KEYFILE`: writes a new private key, readable by its owner alone, and prints its
// verifier key.
int keygen(const std::string& name, const std::string& key_path);

// `FILE checkpoint --key KEYFILE [--origin ORIGIN]`: signs a checkpoint of the store's tree and
// prints it; refuses (1) a tree that does not extend the last one it signed.
int run_checkpoint(BookArgs& args);

}  // namespace halvercott::tools
