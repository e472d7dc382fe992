// Signed notes and their keys: the format's own example, RFC 8032's Ed25519 vectors, every byte
// of a note spoiled, the rules for unknown and known keys, co-signing, and key files.
#include "halvercott/notes/signed_note.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain_support.hpp"
#include "merkle_model.hpp"
#include "platform/ed25519.hpp"
#include "result_support.hpp"
#include "text/base64.hpp"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#endif

namespace halvercott {
namespace {

using test_support::error_of;

using test_support::bytes_of_hex;
using test_support::hex;

#define REQUIRE_SIGNATURES()                                                    \
  if (!note_signatures_available()) GTEST_SKIP() << "no Ed25519 in this build"; \
  static_assert(true)

constexpr std::string_view kExampleVerifier =
    "example.com/foo+530d903a+AekyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2k";
constexpr std::string_view kExampleNote =
    "This is an example message.\n"
    "\n"
    "\u2014 example.com/foo "
    "Uw2QOkn8srV1yJGh2VYRlL1Tnagv1YEq6TfXppzi2ONncAlTgK7Ztg1ERYNZXsYjOBH3mFXmRKuwHjG1Yu72IneyaQM="
    "\n";

std::array<std::uint8_t, 32> seed_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(fill);
  return seed;
}

NoteSigner signer(std::string name, std::uint8_t fill) {
  Result<NoteSigner> made = NoteSigner::from_seed(std::move(name), seed_of(fill));
  EXPECT_TRUE(made.has_value()) << made.error();
  if (!made) std::abort();
  return *made;
}

TEST(SignedNote, TheFormatsOwnExampleVerifies) {
  REQUIRE_SIGNATURES();
  const Result<NoteVerifier> verifier = NoteVerifier::parse(kExampleVerifier);
  ASSERT_TRUE(verifier.has_value()) << verifier.error();
  EXPECT_EQ(verifier->name(), "example.com/foo");
  EXPECT_EQ(verifier->key_id(), 0x530d903au);
  EXPECT_EQ(verifier->text(), kExampleVerifier);
  const Result<OpenedNote> opened = open_signed_note(kExampleNote, std::vector{*verifier});
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->text, "This is an example message.\n");
  ASSERT_EQ(opened->signed_by.size(), 1u);
  EXPECT_EQ(opened->signed_by[0], *verifier);
}

// RFC 8032, section 7.1: tests 1 to 3, through the platform's Ed25519.
TEST(Ed25519, SignsAndVerifiesTheRfc8032Vectors) {
  REQUIRE_SIGNATURES();
  struct Case {
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701c"
       "f9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0"
       "f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f76098"
       "4dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    platform::Ed25519Seed seed{};
    const std::vector<std::uint8_t> seed_bytes = bytes_of_hex(c.seed);
    std::copy(seed_bytes.begin(), seed_bytes.end(), seed.begin());
    const std::vector<std::uint8_t> message = bytes_of_hex(c.message);
    const std::optional<platform::Ed25519PublicKey> public_key = platform::ed25519_public_key(seed);
    ASSERT_TRUE(public_key.has_value());
    EXPECT_EQ(hex(*public_key), c.public_key);
    std::optional<platform::Ed25519Signature> signature = platform::ed25519_sign(seed, message);
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(hex(*signature), c.signature);
    EXPECT_TRUE(platform::ed25519_verify(*public_key, message, *signature));
    (*signature)[10] ^= 0x01;
    EXPECT_FALSE(platform::ed25519_verify(*public_key, message, *signature));
  }
}

TEST(SignedNote, SpoilingAnyByteOfASignedNoteGetsItRefused) {
  REQUIRE_SIGNATURES();
  const Result<NoteVerifier> verifier = NoteVerifier::parse(kExampleVerifier);
  ASSERT_TRUE(verifier.has_value());
  const std::vector<NoteVerifier> trusted{*verifier};
  const std::string note(kExampleNote);
  for (std::size_t at = 0; at < note.size(); ++at) {
    for (const int flip : {0x01, 0x20, 0x80}) {
      std::string spoiled = note;
      spoiled[at] = static_cast<char>(spoiled[at] ^ flip);
      const Result<OpenedNote> opened = open_signed_note(spoiled, trusted);
      ASSERT_FALSE(opened.has_value()) << "byte " << at << " ^ " << flip << ": " << spoiled;
      const ErrorKind kind = opened.error().kind();
      EXPECT_TRUE(kind == ErrorKind::kMalformed || kind == ErrorKind::kUntrusted)
          << "byte " << at << ": " << opened.error();
    }
  }
}

TEST(SignedNote, TrustedKeysMustAgreeOnNameIdAndKey) {
  REQUIRE_SIGNATURES();
  const NoteSigner shop = signer("shop.example/branch_mum_01", 1);
  const NoteSigner same_seed_other_name = signer("shop.example/branch_mum_02", 1);
  const NoteSigner same_name_other_key = signer("shop.example/branch_mum_01", 2);
  const Result<std::string> note = sign_note("2 vouchers\n", shop);
  ASSERT_TRUE(note.has_value()) << note.error();
  struct Case {
    const char* name;
    std::vector<NoteVerifier> trusted;
    bool opens;
  };
  const Case cases[] = {
      {"the signer's own key", {shop.verifier()}, true},
      {"the same key under another name", {same_seed_other_name.verifier()}, false},
      {"another key under the same name", {same_name_other_key.verifier()}, false},
      {"no key at all", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<OpenedNote> opened = open_signed_note(*note, c.trusted);
    EXPECT_EQ(opened.has_value(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(error_of(opened), Error(ErrorKind::kUntrusted, "no signature of a trusted key"));
    }
  }
}

// Builds notes signature line by signature line, to spoil one at a time.
class NoteRules : public ::testing::Test {
 protected:
  // The keys are made here, not as the fixture is made, so that a build without Ed25519 skips.
  void SetUp() override {
    if (!note_signatures_available()) GTEST_SKIP() << "no Ed25519 in this build";
    keys_.push_back(signer("shop.example/branch_mum_01", 1));
    keys_.push_back(signer("head-office.example/witness", 2));
    keys_.push_back(signer("stranger.example/key", 3));
  }
  const NoteSigner& shop() const { return keys_[0]; }
  const NoteSigner& office() const { return keys_[1]; }
  const NoteSigner& stranger() const { return keys_[2]; }
  std::vector<NoteSigner> keys_;
  const std::string text_ = "shop.example/branch_mum_01\n2\nroot\n";

  std::string line(const NoteSigner& key) const { return *key.signature_line(text_); }
  std::string note(const std::string& lines) const { return text_ + "\n" + lines; }
  Result<OpenedNote> open(const std::string& note, std::size_t required = 1) const {
    return open_signed_note(note, std::vector{shop().verifier(), office().verifier()}, required);
  }
};

TEST_F(NoteRules, UnknownKeysAreIgnoredAndABadKnownSignatureRejectsTheNote) {
  // The shop's signature with one byte of its signature changed (its base64 stays canonical).
  std::string bad_shop = line(shop());
  bad_shop[bad_shop.size() - 10] = bad_shop[bad_shop.size() - 10] == 'A' ? 'B' : 'A';
  // A signature line that claims the shop's name and ID but was made by another key.
  Result<SignedNote> forged = parse_signed_note(note(line(stranger())));
  ASSERT_TRUE(forged.has_value());
  forged->signatures[0].key_name = shop().name();
  forged->signatures[0].key_id = shop().verifier().key_id();
  const std::string forged_line = write_signed_note(*forged).substr(text_.size() + 1);
  // The stranger's signature under the shop's name (its ID is the stranger's): unknown.
  forged->signatures[0].key_id = stranger().verifier().key_id();
  const std::string name_only_line = write_signed_note(*forged).substr(text_.size() + 1);
  struct Case {
    const char* name;
    std::string lines;
    std::size_t signed_by;  // 0: refused as untrusted
  };
  const Case cases[] = {
      {"the shop alone", line(shop()), 1},
      {"the shop and a stranger", line(stranger()) + line(shop()), 1},
      {"the shop and the office", line(shop()) + line(office()), 2},
      {"the shop twice", line(shop()) + line(shop()), 1},
      {"a stranger alone", line(stranger()), 0},
      {"the shop's name with another ID", name_only_line + line(office()), 1},
      {"a bad shop signature among good ones", line(office()) + bad_shop, 0},
      {"the shop's name and ID on another key's signature", forged_line + line(office()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<OpenedNote> opened = open(note(c.lines));
    if (c.signed_by == 0) {
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error().kind(), ErrorKind::kUntrusted) << opened.error();
    } else {
      ASSERT_TRUE(opened.has_value()) << opened.error();
      EXPECT_EQ(opened->signed_by.size(), c.signed_by);
      EXPECT_EQ(opened->text, text_);
    }
  }
  EXPECT_EQ(error_of(open(note(line(office()) + bad_shop))).message(),
            "the signature of shop.example/branch_mum_01 does not verify");
}

TEST_F(NoteRules, MalformedNotesAreRefusedSayingWhy) {
  const std::string good = line(shop());
  struct Case {
    const char* name;
    std::string note;
    std::string message;
  };
  const Case cases[] = {
      {"no blank line", text_ + good, "no blank line before the signatures"},
      {"no signature", text_ + "\n", "no signature"},
      {"nothing after the blank line", "a\n\n\n", "no signature"},
      {"no final line feed", note(good.substr(0, good.size() - 1)),
       "the last line does not end with a line feed"},
      {"a tab in the text", "shop\t1\n\n" + good, "a control character at byte 5"},
      {"a carriage return", note(good.substr(0, good.size() - 1) + "\r\n"),
       "a control character at byte " + std::to_string(text_.size() + good.size() + 1)},
      {"not UTF-8", "caf\xe9\n\n" + good, "not valid UTF-8"},
      {"a line that is no signature", note(good + "- x AAAAAAA=\n"),
       "line 6 is not a signature line"},
      {"a key name with a plus", note("\u2014 a+b AAAAAAAA\n"),
       "line 5: the key name is not a name"},
      {"a key name with a no-break space", note("\u2014 a\u00a0b AAAAAAAA\n"),
       "line 5: the key name is not a name"},
      {"an empty key name", note("\u2014  AAAAAAAA\n"), "line 5: the key name is not a name"},
      {"a signature not base64", note("\u2014 a AAAA*AAA\n"),
       "line 5: the signature is not base64"},
      {"base64 with bits past the data", note("\u2014 a AAAAAAB=\n"),
       "line 5: the signature is not base64"},
      {"a signature of four bytes", note("\u2014 a AAAAAA==\n"),
       "line 5: the signature is shorter than a key ID"},
      {"too large", note(std::string(kMaxSignedNoteBytes, 'a')), "larger than 262144 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<OpenedNote> opened = open(c.note);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), Error(ErrorKind::kMalformed, c.message));
  }
}

TEST_F(NoteRules, SixteenSignaturesAreReadAndQuorumsCounted) {
  std::string lines;
  std::vector<NoteVerifier> trusted;
  for (std::uint8_t i = 0; i < 16; ++i) {
    const NoteSigner witness = signer("witness.example/" + std::to_string(i), i);
    trusted.push_back(witness.verifier());
    lines += *witness.signature_line(text_);
  }
  const Result<OpenedNote> all = open_signed_note(note(lines), trusted, trusted.size());
  ASSERT_TRUE(all.has_value()) << all.error();
  EXPECT_EQ(all->signed_by.size(), 16u);
  trusted.push_back(stranger().verifier());
  EXPECT_EQ(error_of(open_signed_note(note(lines), trusted, trusted.size())),
            Error(ErrorKind::kUntrusted, "signed by 16 of the 17 trusted keys required"));
  EXPECT_TRUE(open_signed_note(note(lines), trusted, 3).has_value());
}

TEST_F(NoteRules, AWitnessCoSignsTheSameText) {
  const Result<std::string> signed_by_shop = sign_note(text_, shop());
  ASSERT_TRUE(signed_by_shop.has_value());
  const Result<std::string> cosigned = add_note_signature(*signed_by_shop, office());
  ASSERT_TRUE(cosigned.has_value()) << cosigned.error();
  EXPECT_EQ(*cosigned, *signed_by_shop + line(office()));
  const Result<OpenedNote> opened = open(*cosigned, 2);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->signed_by.size(), 2u);
  EXPECT_EQ(error_of(add_note_signature(*cosigned, office())).kind(), ErrorKind::kAlreadyExists);
  EXPECT_EQ(error_of(sign_note("no line feed", shop())).kind(), ErrorKind::kMalformed);
}

TEST(NoteKeys, VerifierKeysAreReadStrictly) {
  struct Case {
    std::string text;
    const char* message;
  };
  const std::string good(kExampleVerifier);
  const Case cases[] = {
      {"example.com/foo", "not NAME+ID+KEY"},
      {good + "+x", "the key is not base64"},
      {"example.com/foo+530d903a", "not NAME+ID+KEY"},
      {"+530d903a+AekyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2k", "the key name is not a name"},
      {"example.com/foo+530d903+AekyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2k",
       "the key ID is not 8 lower-case hexadecimal digits"},
      {"example.com/foo+530D903A+AekyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2k",
       "the key ID is not 8 lower-case hexadecimal digits"},
      {"example.com/foo+530d903b+AekyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2k",
       "the key ID is not the ID of this name and key"},
      {"example.com/fo0+530d903a+AekyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2k",
       "the key ID is not the ID of this name and key"},
      {"example.com/foo+530d903a+AekyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2",
       "the key is not base64"},
      {"example.com/foo+530d903a+AkkyeRrm56hApGFkyQR4ZCbV54Id2LKaANYcrnKv3U2k",
       "the key is not an Ed25519 key (type 0x01 and 32 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(NoteVerifier::parse(c.text)), Error(ErrorKind::kMalformed, c.message));
  }
  EXPECT_EQ(error_of(NoteSigner::from_seed("a b", seed_of(1))).kind(), ErrorKind::kInvalidArgument);
}

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!note_signatures_available()) GTEST_SKIP() << "no Ed25519 in this build";
    path_ = ::testing::TempDir() + "halvercott_key_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove(path_);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

TEST_F(KeyFileTest, AKeyFileIsItsOwnersAloneAndReadsBackTheSameKey) {
  const Result<NoteSigner> made = NoteSigner::generate("shop.example/branch_mum_01");
  ASSERT_TRUE(made.has_value()) << made.error();
  ASSERT_TRUE(made->write_key_file(path_).has_value());
  const Result<NoteSigner> read = NoteSigner::read_key_file(path_);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->verifier(), made->verifier());
  EXPECT_EQ(error_of(made->write_key_file(path_)).kind(), ErrorKind::kAlreadyExists);
  // Two keys made in turn differ.
  EXPECT_NE(NoteSigner::generate("a")->verifier().public_key(),
            NoteSigner::generate("a")->verifier().public_key());
#if !defined(_WIN32)
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  for (const mode_t mode : {0640u, 0604u, 0620u, 0702u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    const Result<NoteSigner> refused = NoteSigner::read_key_file(path_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::kUntrusted) << refused.error();
  }
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  EXPECT_EQ(error_of(NoteSigner::read_key_file(path_ + ".missing")).kind(), ErrorKind::kIoError);
  std::ofstream(path_, std::ios::trunc) << "PRIVATE+KEY+a+00000000+AAAA\n";
  const Result<NoteSigner> spoiled = NoteSigner::read_key_file(path_);
  ASSERT_FALSE(spoiled.has_value());
  EXPECT_EQ(spoiled.error(),
            Error(ErrorKind::kMalformed,
                  path_ + ": not a private key: the key is not an Ed25519 key (type 0x01 and 32 "
                          "bytes)"));
#else
  // Another account allowed to read it (here everyone): refused. (Putting the list back is not
  // tried: Wine keeps what it granted in the file's mode bits, and shows it still.)
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoA(path_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);  // written with an access list of its own
  char everyone[] = "EVERYONE";
  EXPLICIT_ACCESS_A grant{};
  grant.grfAccessPermissions = GENERIC_READ;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  grant.Trustee.ptstrName = everyone;
  PACL widened = nullptr;
  ASSERT_EQ(::SetEntriesInAclA(1, &grant, dacl, &widened), static_cast<DWORD>(ERROR_SUCCESS));
  const auto set_dacl = [&](PACL list) {
    return ::SetNamedSecurityInfoA(path_.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, list, nullptr);
  };
  ASSERT_EQ(set_dacl(widened), static_cast<DWORD>(ERROR_SUCCESS));
  const Result<NoteSigner> refused = NoteSigner::read_key_file(path_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kUntrusted) << refused.error();
  EXPECT_NE(refused.error().message().find("it must be its owner's alone"), std::string::npos);
  ::LocalFree(widened);
  ::LocalFree(descriptor);
#endif
}

TEST(Base64, EncodesAndDecodesOneCanonicalText) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"},
                        {"\xff\xfe", "//4="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(base64_encode(bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), bytes);
  }
  for (const char* bad :
       {"Zg=", "Zh==", "Zm9=", "Z===", "====", "Zm9v=", "Zm 9", "Zg==Zg==", "Zm-v"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64_decode(bad).has_value());
  }
}

}  // namespace
}  // namespace halvercott
