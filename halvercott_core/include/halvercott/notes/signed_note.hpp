// Signed notes: a text signed by one or more Ed25519 keys, in the signed-note format that
// transparency logs use (c2sp.org/signed-note), byte for byte, so that tools that speak it can
// check what we sign and we can check what they sign.
//
// A note is its text (ending in a line feed), a blank line, and one signature line per key:
//   This is an example message.
//
//   — example.com/foo Uw2QOkn8srV1yJGh2VYRlL1Tnagv1YEq6Tf…
// Each signature line is an em dash (U+2014), a space, the key's name, a space, and the base64 of
// the key's 4-byte ID (big-endian) followed by the Ed25519 signature (RFC 8032) of the text. A
// key's ID is the first four bytes of SHA-256(name || 0x0A || 0x01 || 32-byte public key). A
// verifier key is written as "<name>+<8 hex digits of the ID>+<base64(0x01 || public key)>".
//
// Opening a note follows the format's rules: signatures from keys not trusted are ignored (a
// name or an ID alone matching a trusted key is not a match); a trusted key's signature that
// does not verify rejects the whole note; a note with no verified trusted signature is rejected.
// Notes are at most `kMaxSignedNoteBytes`, which holds far more than the 16 signatures every
// reader must accept, valid UTF-8, and free of control characters other than the line feed.
//
// Ed25519 comes from the platform's cryptographic library. A build without it (Windows: BCrypt
// has no Ed25519) reads and writes notes and keys as text, but every signing, verifying and key
// making fails with kUnavailable; `note_signatures_available()` tells.
//
// Example, a shop signing a text and an auditor checking it:
//   Result<NoteSigner> shop = NoteSigner::generate("shop.example/branch_mum_01");
//   Result<std::string> note = sign_note("hello\n", *shop);
//   Result<OpenedNote> opened = open_signed_note(*note, std::vector{shop->verifier()});
//
// Thread safety: the functions are pure; a signer or verifier is immutable once made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"

namespace halvercott {

inline constexpr std::size_t kMaxSignedNoteBytes = std::size_t{256} << 10;

// Whether this build can make and check signatures.
[[nodiscard]] bool note_signatures_available() noexcept;

// Whether `name` can name a key: not empty, valid UTF-8, with no space (Unicode's white space
// included), no "+" and no control character.
[[nodiscard]] bool is_key_name(std::string_view name) noexcept;

// A key that checks signatures: its name, ID and Ed25519 public key.
class NoteVerifier {
 public:
  // The verifier of `public_key` under `name`. Fails with kInvalidArgument when `name` cannot
  // name a key.
  [[nodiscard]] static Result<NoteVerifier> make(std::string name,
                                                 const std::array<std::uint8_t, 32>& public_key);

  // Reads a verifier key, "<name>+<hex ID>+<base64(0x01 || public key)>". Fails with kMalformed
  // and what is wrong: "not NAME+ID+KEY", "the key name is not a name", "the key ID is not 8
  // hexadecimal digits", "the key is not base64", "the key is not an Ed25519 key (type 0x01 and
  // 32 bytes)", "the key ID is not the ID of this name and key".
  [[nodiscard]] static Result<NoteVerifier> parse(std::string_view text);

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] std::uint32_t key_id() const { return key_id_; }
  [[nodiscard]] const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }

  // The verifier key as text, as `parse` reads it.
  [[nodiscard]] std::string text() const;

  // Whether `signature` is this key's Ed25519 signature of `message`. Fails with kUnavailable in
  // a build without Ed25519.
  [[nodiscard]] Result<bool> verifies(std::string_view message,
                                      std::span<const std::uint8_t> signature) const;

  friend bool operator==(const NoteVerifier&, const NoteVerifier&) = default;

 private:
  NoteVerifier() = default;

  std::string name_;
  std::uint32_t key_id_ = 0;
  std::array<std::uint8_t, 32> public_key_{};
};

// A key that signs: its name and Ed25519 private seed. The seed never leaves the signer but
// through `private_key_text`, for its key file.
class NoteSigner {
 public:
  // A new key under `name`, from the operating system's random source. Fails with
  // kInvalidArgument when `name` cannot name a key, and with kUnavailable without Ed25519.
  [[nodiscard]] static Result<NoteSigner> generate(std::string name);

  // The key of the 32-byte private `seed` (RFC 8032's private key) under `name`; fails as
  // `generate`.
  [[nodiscard]] static Result<NoteSigner> from_seed(std::string name,
                                                    const std::array<std::uint8_t, 32>& seed);

  // Reads a private key as `private_key_text` writes it; fails with kMalformed and what is
  // wrong (never quoting the key), or as `from_seed`.
  [[nodiscard]] static Result<NoteSigner> parse_private_key(std::string_view text);

  // Reads the key file at `path`, which only its owner may read or write (on POSIX systems:
  // mode 0600 or less, as ssh asks of its keys). Fails with kUntrusted when others may read or
  // write it, kIoError when it cannot be read, or as `parse_private_key`.
  [[nodiscard]] static Result<NoteSigner> read_key_file(const std::string& path);

  [[nodiscard]] const std::string& name() const { return verifier_.name(); }
  [[nodiscard]] const NoteVerifier& verifier() const { return verifier_; }

  // The signature line for `text`: "— {name} {base64(ID || signature)}\n". Fails with
  // kUnavailable without Ed25519.
  [[nodiscard]] Result<std::string> signature_line(std::string_view text) const;

  // The private key as the key file holds it, one line:
  //   "PRIVATE+KEY+<name>+<hex ID>+<base64(0x01 || 32-byte seed)>\n"
  // Whoever holds it can sign as this key: keep it as `write_key_file` does.
  [[nodiscard]] std::string private_key_text() const;

  // Writes the key file at `path`, readable and writable by its owner alone (mode 0600 on
  // POSIX systems), never replacing a file. Fails with kAlreadyExists when there is one, and
  // with kIoError naming the system's reason.
  [[nodiscard]] Status write_key_file(const std::string& path) const;

 private:
  NoteSigner(NoteVerifier verifier, const std::array<std::uint8_t, 32>& seed)
      : verifier_(std::move(verifier)), seed_(seed) {}

  NoteVerifier verifier_;
  std::array<std::uint8_t, 32> seed_{};
};

// One signature line of a note, as written: its key name, key ID and signature bytes.
struct NoteSignature {
  std::string key_name;
  std::uint32_t key_id = 0;
  std::vector<std::uint8_t> signature;

  friend bool operator==(const NoteSignature&, const NoteSignature&) = default;
};

// A note read without checking its signatures: its text (with its final line feed) and its
// signature lines in order.
struct SignedNote {
  std::string text;
  std::vector<NoteSignature> signatures;
};

// Reads a note's form. Fails with kMalformed and what is wrong: "larger than 262144 bytes",
// "not valid UTF-8", "a control character at byte N", "no blank line before the signatures",
// "line N is not a signature line", "line N: the key name is not a name", "line N: the
// signature is not base64", "line N: the signature is shorter than a key ID", "no signature".
[[nodiscard]] Result<SignedNote> parse_signed_note(std::string_view note);

// The note `note` written out: its text, the blank line and its signature lines.
[[nodiscard]] std::string write_signed_note(const SignedNote& note);

// A note whose signatures were checked: its text and the trusted keys whose signatures verified.
struct OpenedNote {
  std::string text;
  std::vector<NoteVerifier> signed_by;
};

// Reads `note` and checks its signatures against `trusted`, following the rules above. Requires
// at least `required` distinct trusted keys to have signed (0 counts as 1). Fails as
// parse_signed_note, and with kUntrusted: "the signature of {name} does not verify", "no
// signature of a trusted key", "signed by N of the M trusted keys required"; with kUnavailable
// without Ed25519.
[[nodiscard]] Result<OpenedNote> open_signed_note(std::string_view note,
                                                  std::span<const NoteVerifier> trusted,
                                                  std::size_t required = 1);

// `text` signed by `signer`: the text, the blank line and its signature line. Fails with
// kMalformed when `text` is not a note's text (empty, not ending in a line feed, not UTF-8, a
// control character), or with kUnavailable without Ed25519.
[[nodiscard]] Result<std::string> sign_note(std::string_view text, const NoteSigner& signer);

// Adds `signer`'s signature to a note that others signed (a witness co-signing a checkpoint),
// after the signatures it has. Does not check those. Fails as parse_signed_note, with
// kAlreadyExists when the note carries a signature of `signer`'s name and ID already, or with
// kUnavailable without Ed25519.
[[nodiscard]] Result<std::string> add_note_signature(std::string_view note,
                                                     const NoteSigner& signer);

}  // namespace halvercott
