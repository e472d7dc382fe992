/*
 * Makes signing keys and signs checkpoints of a store's tree, printing the verifier key or the
 * signed note to standard output.
 */
#include "books/store_checkpoints.hpp"

#include <iostream>

#include "halvercott/notes/signed_note.hpp"

namespace halvercott::tools {

int keygen(const std::string& name, const std::string& key_path) {
  const Result<NoteSigner> key = NoteSigner::generate(name);
  if (!key) return report(key.error());
  if (Status written = key->write_key_file(key_path); !written) return report(written.error());
  std::cout << key->verifier().text() << "\n";
  return 0;
}

int run_checkpoint(BookArgs& args) {
  const Result<NoteSigner> key = NoteSigner::read_key_file(args.key_path);
  if (!key) return report(key.error());
  const Result<std::string> note = args.store.sign_checkpoint(*key);
  // A mismatched anchor is a refusal to sign, not an ordinary error, so it is told apart first and
  // gives kFailed; other errors go through report.
  if (!note && note.error().kind() == ErrorKind::kAnchorMismatch) {
    std::cout << "refusing to sign: " << note.error().message() << "\n";
    return kFailed;
  }
  if (!note) return report(note.error());
  std::cout << *note;
  return 0;
}

}  // namespace halvercott::tools
