// Note keys: verifier keys and signers, their texts, and the signer's key file.

#include <charconv>
#include <cstdio>

#include "halvercott/notes/signed_note.hpp"
#include "halvercott/utf8.hpp"
#include "platform/ed25519.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/sha256.hpp"
#include "text/base64.hpp"

namespace halvercott {

namespace {

constexpr std::uint8_t kEd25519Type = 0x01;
constexpr std::string_view kPrivatePrefix = "PRIVATE+KEY+";
// A key file is one line of well under a kilobyte; anything much larger is not one.
constexpr std::size_t kMaxKeyFileBytes = 4096;

std::unexpected<Error> unavailable() {
  return fail(ErrorKind::kUnavailable,
              "Ed25519 signatures are not available in this build (the platform's "
              "cryptographic library has none)");
}

// Unicode's white space past ASCII, which a key name may not hold.
constexpr bool is_unicode_space(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The ID is the first four bytes of the SHA-256 of name, line feed, type byte and key, highest
// byte first: a digest starting 01 02 03 04 gives 0x01020304. A key name cannot hold a line feed,
// so the separator marks where the name ends.
std::uint32_t key_id_of(std::string_view name, const std::array<std::uint8_t, 32>& public_key) {
  platform::Sha256 hasher;
  hasher.update(name);
  const std::uint8_t separator[2] = {'\n', kEd25519Type};
  hasher.update(separator, sizeof separator);
  hasher.update(public_key.data(), public_key.size());
  const platform::Sha256Digest digest = hasher.finish();
  return std::uint32_t{digest[0]} << 24 | std::uint32_t{digest[1]} << 16 |
         std::uint32_t{digest[2]} << 8 | std::uint32_t{digest[3]};
}

std::string hex_id(std::uint32_t id) {
  // Eight digits and the closing null. The zero padding matters, as parse_key_text() wants exactly
  // eight: 0x2a is written "0000002a".
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
  return text;
}

// The text "<name>+<hex ID>+<base64(0x01 || key)>" shared by verifier keys and private keys.
std::string key_text(std::string_view name, std::uint32_t id,
                     const std::array<std::uint8_t, 32>& key) {
  std::vector<std::uint8_t> typed{kEd25519Type};
  typed.insert(typed.end(), key.begin(), key.end());
  return std::string(name) + "+" + hex_id(id) + "+" + base64_encode(typed);
}

// The ID is as written in the text, not yet compared with the name and key; the callers do that.
// The key bytes are a public key or a signer's seed, depending on which text was read.
struct KeyText {
  std::string name;
  std::uint32_t id = 0;
  std::array<std::uint8_t, 32> key{};
};

// Reads "<name>+<hex ID>+<base64(0x01 || 32 bytes)>". Messages never quote the key.
Result<KeyText> parse_key_text(std::string_view text) {
  // The name holds no "+" and the ID is hexadecimal, so the first two end them; the key's base64
  // may hold "+" itself.
  const std::size_t first = text.find('+');
  // When the first "+" is missing, `second` becomes npos too, so the one test below covers both.
  const std::size_t second = first == std::string_view::npos ? first : text.find('+', first + 1);
  if (second == std::string_view::npos) return fail(ErrorKind::kMalformed, "not NAME+ID+KEY");
  KeyText parsed;
  parsed.name = std::string(text.substr(0, first));
  if (!is_key_name(parsed.name)) return fail(ErrorKind::kMalformed, "the key name is not a name");
  const std::string_view id = text.substr(first + 1, second - first - 1);
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), parsed.id, 16);
  // from_chars also takes upper-case digits and shorter numbers, hence the extra tests: "0000002a"
  // passes, while "2a" and "0000002A" do not. Eight digits always fit in 32 bits.
  if (id.size() != 8 || ec != std::errc() || end != id.data() + id.size() ||
      id.find_first_of("ABCDEF") != std::string_view::npos) {
    return fail(ErrorKind::kMalformed, "the key ID is not 8 lower-case hexadecimal digits");
  }
  const std::optional<std::vector<std::uint8_t>> key = base64_decode(text.substr(second + 1));
  if (!key) return fail(ErrorKind::kMalformed, "the key is not base64");
  // The size is tested first, so that the type byte is not read from an empty key.
  if (key->size() != 33 || (*key)[0] != kEd25519Type) {
    return fail(ErrorKind::kMalformed, "the key is not an Ed25519 key (type 0x01 and 32 bytes)");
  }
  std::copy(key->begin() + 1, key->end(), parsed.key.begin());
  return parsed;
}

}  // namespace

bool note_signatures_available() noexcept { return platform::ed25519_available(); }

bool is_key_name(std::string_view name) noexcept {
  if (name.empty()) return false;
  while (!name.empty()) {
    const Utf8Sequence sequence = decode_utf8(name);
    // A length of 0 must end the loop, as removing nothing from the name would repeat it forever.
    if (sequence.length == 0) return false;
    const char32_t c = sequence.code_point;
    if (c <= 0x20 || c == '+' || (c >= 0x7F && c <= 0x9F) || is_unicode_space(c)) return false;
    name.remove_prefix(sequence.length);
  }
  return true;
}

Result<NoteVerifier> NoteVerifier::make(std::string name,
                                        const std::array<std::uint8_t, 32>& public_key) {
  if (!is_key_name(name)) {
    return fail(ErrorKind::kInvalidArgument,
                "a key name must not be empty nor hold a space, a \"+\" or a control character");
  }
  NoteVerifier verifier;
  // The ID is worked out before the name is moved away on the next line.
  verifier.key_id_ = key_id_of(name, public_key);
  verifier.name_ = std::move(name);
  verifier.public_key_ = public_key;
  return verifier;
}

Result<NoteVerifier> NoteVerifier::parse(std::string_view text) {
  Result<KeyText> parsed = parse_key_text(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  Result<NoteVerifier> verifier = make(std::move(parsed->name), parsed->key);
  // make() works the ID out afresh from the name and key, so a slip in any of the three parts
  // shows as a mismatch.
  if (verifier && verifier->key_id() != parsed->id) {
    return fail(ErrorKind::kMalformed, "the key ID is not the ID of this name and key");
  }
  return verifier;
}

std::string NoteVerifier::text() const { return key_text(name_, key_id_, public_key_); }

// False means that the signature does not fit; an error means that this build cannot check
// signatures at all. Callers must keep the two apart.
Result<bool> NoteVerifier::verifies(std::string_view message,
                                    std::span<const std::uint8_t> signature) const {
  if (!platform::ed25519_available()) return unavailable();
  platform::Ed25519Signature bytes{};
  // The signature comes with any length, and the copy below needs exactly the size of the fixed
  // array.
  if (signature.size() != bytes.size()) return false;
  std::copy(signature.begin(), signature.end(), bytes.begin());
  const auto* data = reinterpret_cast<const std::uint8_t*>(message.data());
  return platform::ed25519_verify(public_key_, {data, message.size()}, bytes);
}

Result<NoteSigner> NoteSigner::generate(std::string name) {
  if (!platform::ed25519_available()) return unavailable();
  std::array<std::uint8_t, 32> seed{};
  platform::random_bytes(seed.data(), seed.size());
  return from_seed(std::move(name), seed);
}

Result<NoteSigner> NoteSigner::from_seed(std::string name,
                                         const std::array<std::uint8_t, 32>& seed) {
  // Calls make() only for its error: it refuses the same names before it uses the key, so error()
  // is there to take.
  if (!is_key_name(name)) return std::unexpected(NoteVerifier::make(std::move(name), {}).error());
  const std::optional<platform::Ed25519PublicKey> public_key = platform::ed25519_public_key(seed);
  if (!public_key) return unavailable();
  Result<NoteVerifier> verifier = NoteVerifier::make(std::move(name), *public_key);
  if (!verifier) return std::unexpected(std::move(verifier.error()));
  return NoteSigner(std::move(*verifier), seed);
}

Result<NoteSigner> NoteSigner::parse_private_key(std::string_view text) {
  // Drops the one line feed that private_key_text() ends with; a text without it is read as well.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (!text.starts_with(kPrivatePrefix)) {
    return fail(ErrorKind::kMalformed, "not a private key: it does not start with PRIVATE+KEY+");
  }
  Result<KeyText> parsed = parse_key_text(text.substr(kPrivatePrefix.size()));
  if (!parsed) {
    return fail(ErrorKind::kMalformed,
                "not a private key: " + std::string(parsed.error().message()));
  }
  Result<NoteSigner> signer = from_seed(std::move(parsed->name), parsed->key);
  // The text holds the seed, but its ID is that of the public key. from_seed() derives that key
  // again, so the comparison shows whether seed, name and ID belong together.
  if (signer && signer->verifier().key_id() != parsed->id) {
    return fail(ErrorKind::kMalformed, "not a private key: the key ID is not the ID of this key");
  }
  return signer;
}

Result<NoteSigner> NoteSigner::read_key_file(const std::string& path) {
  Result<std::string> text = platform::read_private_file(path, kMaxKeyFileBytes);
  if (!text) return std::unexpected(std::move(text.error()));
  Result<NoteSigner> signer = parse_private_key(*text);
  // Only a malformed key is blamed on the file by its path. Other errors, such as signatures being
  // unavailable, pass through unchanged.
  if (!signer && signer.error().kind() == ErrorKind::kMalformed) {
    return fail(ErrorKind::kMalformed, path + ": " + std::string(signer.error().message()));
  }
  return signer;
}

Result<std::string> NoteSigner::signature_line(std::string_view text) const {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::optional<platform::Ed25519Signature> signature =
      platform::ed25519_sign(seed_, {data, text.size()});
  if (!signature) return unavailable();
  const std::uint32_t id = verifier_.key_id();
  // The signer's ID goes before the signature, highest byte first as in key_id_of(), and both are
  // encoded as one: 4 bytes and Ed25519's 64 make 68.
  std::vector<std::uint8_t> bytes{
      static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
      static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
  bytes.insert(bytes.end(), signature->begin(), signature->end());
  return "\u2014 " + name() + " " + base64_encode(bytes) + "\n";
}

// Holds the seed itself, so whoever has this text can sign as this signer. The ID written is the
// public key's, which parse_private_key() checks on reading.
std::string NoteSigner::private_key_text() const {
  return std::string(kPrivatePrefix) + key_text(name(), verifier_.key_id(), seed_) + "\n";
}

Status NoteSigner::write_key_file(const std::string& path) const {
  return platform::write_private_file(path, private_key_text());
}

}  // namespace halvercott
