// Signed notes, checkpoints and verifier keys read from any bytes: the readers never crash, what
// they accept they write back byte for byte (the formats have one text for each value), and a
// note opens with the trusted key only if it is the note read and its text is the one signed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "halvercott/notes/checkpoint.hpp"

namespace {

using halvercott::fuzz::require;

// The key that signed the seed corpus's checkpoint (seed 0x07 and zeros).
const halvercott::NoteVerifier& trusted() {
  static const halvercott::NoteVerifier key =
      halvercott::NoteSigner::from_seed("shop.example/branch_mum_01", {7})->verifier();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const halvercott::Result<halvercott::SignedNote> note = halvercott::parse_signed_note(input);
  if (note) require(halvercott::write_signed_note(*note) == input);
  const std::vector<halvercott::NoteVerifier> keys{trusted()};
  const halvercott::Result<halvercott::OpenedNote> opened =
      halvercott::open_signed_note(input, keys);
  if (opened) {
    require(note.has_value() && opened->text == note->text);
    require(opened->signed_by.size() == 1 && opened->signed_by[0] == trusted());
  }
  const std::string_view text = note ? std::string_view(note->text) : input;
  const halvercott::Result<halvercott::Checkpoint> checkpoint =
      halvercott::parse_checkpoint_text(text);
  if (checkpoint) require(halvercott::checkpoint_text(*checkpoint) == text);
  const halvercott::Result<halvercott::NoteVerifier> verifier =
      halvercott::NoteVerifier::parse(input);
  if (verifier) require(verifier->text() == input);
  return 0;
}
