// A second reader of signed checkpoints, written from the signed-note and checkpoint formats'
// texts alone with OpenSSL's own functions (none of the library's parsing, base64, key IDs or
// signatures), checks a checkpoint the library signed, and the verifier key it printed.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

#include "halvercott/notes/checkpoint.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes sha256(const Bytes& data) {
  Bytes digest(SHA256_DIGEST_LENGTH);
  SHA256(data.data(), data.size(), digest.data());
  return digest;
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Standard base64 with padding, through OpenSSL's block decoder (which counts padding as zeros).
Bytes from_base64(const std::string& text) {
  Bytes out(text.size() / 4 * 3 + 3);
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  EXPECT_GE(length, 0) << text;
  std::size_t padding = 0;
  for (auto c = text.rbegin(); c != text.rend() && *c == '='; ++c) ++padding;
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

bool ed25519_verifies(const Bytes& public_key, const Bytes& message, const Bytes& signature) {
  EVP_PKEY* key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size());
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool ok = key && context &&
                  EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestVerify(context, signature.data(), signature.size(), message.data(),
                                   message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return ok;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

TEST(CheckpointReference, ASecondReaderChecksWhatTheLibrarySigns) {
  if (!halvercott::note_signatures_available()) GTEST_SKIP() << "no Ed25519 in this build";
  const std::string origin = "shop.example/branch_mum_01";
  // The RFC 9162 tree of the two leaves "a" and "b".
  const Bytes root = sha256(
      join({{0x01}, sha256(join({{0x00}, bytes("a")})), sha256(join({{0x00}, bytes("b")}))}));
  halvercott::Checkpoint checkpoint{origin, {2, {}}, {}};
  std::copy(root.begin(), root.end(), checkpoint.tree.root.begin());
  const halvercott::Result<halvercott::NoteSigner> signer =
      halvercott::NoteSigner::from_seed(origin, {42});
  ASSERT_TRUE(signer.has_value());
  const halvercott::Result<std::string> note = halvercott::sign_checkpoint(checkpoint, *signer);
  ASSERT_TRUE(note.has_value()) << note.error();

  // The verifier key: name + 8 hex digits of the ID + base64(0x01 || 32-byte key).
  // (The name holds no "+" and the ID none, but base64 may.)
  std::vector<std::string> vkey = split(signer->verifier().text(), '+');
  ASSERT_GE(vkey.size(), 3u);
  for (std::size_t i = 3; i < vkey.size(); ++i) vkey[2] += "+" + vkey[i];
  EXPECT_EQ(vkey[0], origin);
  const Bytes typed_key = from_base64(vkey[2]);
  ASSERT_EQ(typed_key.size(), 33u);
  ASSERT_EQ(typed_key[0], 0x01);
  const Bytes public_key(typed_key.begin() + 1, typed_key.end());
  const Bytes expected_id = [&] {
    Bytes digest = sha256(join({bytes(origin), {0x0A, 0x01}, public_key}));
    digest.resize(4);
    return digest;
  }();
  char hex_id[9];
  std::snprintf(hex_id, sizeof hex_id, "%02x%02x%02x%02x", expected_id[0], expected_id[1],
                expected_id[2], expected_id[3]);
  EXPECT_EQ(vkey[1], hex_id);

  // The note: the text up to the last blank line, then signature lines.
  const std::size_t blank = note->rfind("\n\n");
  ASSERT_NE(blank, std::string::npos);
  const std::string text = note->substr(0, blank + 1);
  const std::vector<std::string> lines = split(note->substr(blank + 2), '\n');
  ASSERT_EQ(lines.size(), 2u);  // one signature line, then nothing after its line feed
  EXPECT_EQ(lines[1], "");
  const std::string dash = "\xE2\x80\x94 ";
  ASSERT_EQ(lines[0].substr(0, dash.size()), dash);
  const std::vector<std::string> words = split(lines[0].substr(dash.size()), ' ');
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], origin);
  const Bytes signature = from_base64(words[1]);
  ASSERT_EQ(signature.size(), 4u + 64u);
  EXPECT_EQ(Bytes(signature.begin(), signature.begin() + 4), expected_id);
  EXPECT_TRUE(
      ed25519_verifies(public_key, bytes(text), Bytes(signature.begin() + 4, signature.end())));

  // The checkpoint: origin, size without leading zeros, base64 root, nothing more.
  const std::vector<std::string> body = split(text, '\n');
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(body[0], origin);
  EXPECT_EQ(body[1], "2");
  EXPECT_EQ(from_base64(body[2]), root);
  EXPECT_EQ(body[3], "");
}

}  // namespace
