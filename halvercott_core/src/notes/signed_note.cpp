// Signed notes: reading their form, writing them, signing and opening them.

#include <algorithm>

#include "halvercott/notes/signed_note.hpp"
#include "halvercott/utf8.hpp"
#include "text/base64.hpp"

namespace halvercott {

namespace {

constexpr std::string_view kDash = "\u2014 ";  // what every signature line starts with

std::unexpected<Error> malformed(std::string what) {
  return fail(ErrorKind::kMalformed, std::move(what));
}

// Checks what a note and a note's text share: size, UTF-8, no control character but the line
// feed.
Status check_characters(std::string_view note) {
  if (note.size() > kMaxSignedNoteBytes) {
    return malformed("larger than " + std::to_string(kMaxSignedNoteBytes) + " bytes");
  }
  if (!is_valid_utf8(note)) return malformed("not valid UTF-8");
  for (std::size_t i = 0; i < note.size(); ++i) {
    if (static_cast<unsigned char>(note[i]) < 0x20 && note[i] != '\n') {
      return malformed("a control character at byte " + std::to_string(i + 1));
    }
  }
  return {};
}

Status check_text(std::string_view text) {
  if (Status characters = check_characters(text); !characters) return characters;
  if (text.empty() || !text.ends_with('\n')) {
    return malformed("a note's text must end with a line feed");
  }
  return {};
}

Result<NoteSignature> parse_signature_line(std::string_view line, std::size_t number) {
  const std::string where = "line " + std::to_string(number);
  if (!line.starts_with(kDash)) return malformed(where + " is not a signature line");
  line.remove_prefix(kDash.size());
  const std::size_t space = line.rfind(' ');
  if (space == std::string_view::npos) return malformed(where + " is not a signature line");
  NoteSignature signature;
  signature.key_name = std::string(line.substr(0, space));
  if (!is_key_name(signature.key_name)) return malformed(where + ": the key name is not a name");
  std::optional<std::vector<std::uint8_t>> bytes = base64_decode(line.substr(space + 1));
  if (!bytes) return malformed(where + ": the signature is not base64");
  if (bytes->size() < 5) return malformed(where + ": the signature is shorter than a key ID");
  signature.key_id = std::uint32_t{(*bytes)[0]} << 24 | std::uint32_t{(*bytes)[1]} << 16 |
                     std::uint32_t{(*bytes)[2]} << 8 | std::uint32_t{(*bytes)[3]};
  signature.signature.assign(bytes->begin() + 4, bytes->end());
  return signature;
}

}  // namespace

Result<SignedNote> parse_signed_note(std::string_view note) {
  if (Status characters = check_characters(note); !characters) {
    return std::unexpected(std::move(characters.error()));
  }
  // The text ends at the last blank line; every line after it is a signature line.
  if (!note.ends_with('\n')) return malformed("the last line does not end with a line feed");
  const std::size_t blank = note.rfind("\n\n");
  if (blank == std::string_view::npos) return malformed("no blank line before the signatures");
  SignedNote parsed;
  parsed.text = std::string(note.substr(0, blank + 1));
  std::size_t number =
      static_cast<std::size_t>(std::count(parsed.text.begin(), parsed.text.end(), '\n')) + 2;
  std::string_view rest = note.substr(blank + 2);
  if (rest.empty()) return malformed("no signature");
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    Result<NoteSignature> signature = parse_signature_line(rest.substr(0, end), number++);
    if (!signature) return std::unexpected(std::move(signature.error()));
    parsed.signatures.push_back(std::move(*signature));
    rest.remove_prefix(end + 1);
  }
  return parsed;
}

std::string write_signed_note(const SignedNote& note) {
  std::string text = note.text + "\n";
  for (const NoteSignature& signature : note.signatures) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(signature.key_id >> 24),
                                    static_cast<std::uint8_t>(signature.key_id >> 16),
                                    static_cast<std::uint8_t>(signature.key_id >> 8),
                                    static_cast<std::uint8_t>(signature.key_id)};
    bytes.insert(bytes.end(), signature.signature.begin(), signature.signature.end());
    text += std::string(kDash) + signature.key_name + " " + base64_encode(bytes) + "\n";
  }
  return text;
}

Result<OpenedNote> open_signed_note(std::string_view note, std::span<const NoteVerifier> trusted,
                                    std::size_t required) {
  Result<SignedNote> parsed = parse_signed_note(note);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  OpenedNote opened{std::move(parsed->text), {}};
  for (const NoteSignature& signature : parsed->signatures) {
    // A key is known by its name and ID together; a signature of any other key is ignored.
    const auto key = std::find_if(trusted.begin(), trusted.end(), [&](const NoteVerifier& v) {
      return v.name() == signature.key_name && v.key_id() == signature.key_id;
    });
    if (key == trusted.end()) continue;
    const Result<bool> verified = key->verifies(opened.text, signature.signature);
    if (!verified) return std::unexpected(verified.error());
    if (!*verified) {
      return fail(ErrorKind::kUntrusted,
                  "the signature of " + signature.key_name + " does not verify");
    }
    if (std::find(opened.signed_by.begin(), opened.signed_by.end(), *key) ==
        opened.signed_by.end()) {
      opened.signed_by.push_back(*key);
    }
  }
  if (opened.signed_by.empty()) return fail(ErrorKind::kUntrusted, "no signature of a trusted key");
  required = std::max<std::size_t>(required, 1);
  if (opened.signed_by.size() < required) {
    return fail(ErrorKind::kUntrusted, "signed by " + std::to_string(opened.signed_by.size()) +
                                           " of the " + std::to_string(required) +
                                           " trusted keys required");
  }
  return opened;
}

Result<std::string> sign_note(std::string_view text, const NoteSigner& signer) {
  if (Status good = check_text(text); !good) return std::unexpected(std::move(good.error()));
  Result<std::string> line = signer.signature_line(text);
  if (!line) return line;
  return std::string(text) + "\n" + *line;
}

Result<std::string> add_note_signature(std::string_view note, const NoteSigner& signer) {
  Result<SignedNote> parsed = parse_signed_note(note);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  for (const NoteSignature& signature : parsed->signatures) {
    if (signature.key_name == signer.name() && signature.key_id == signer.verifier().key_id()) {
      return fail(ErrorKind::kAlreadyExists, "the note is signed by " + signer.name() + " already");
    }
  }
  Result<std::string> line = signer.signature_line(parsed->text);
  if (!line) return line;
  return std::string(note) + *line;
}

}  // namespace halvercott
