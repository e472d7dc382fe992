// The digest behind the audit spine, whichever implementation the build selected (libcrypto, or
// BCrypt on Windows): the standard's test vectors, and feeding and reuse as the spine does.
#include "platform/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

#include "chain_support.hpp"

namespace halvercott::platform {
namespace {

using test_support::hex;

TEST(Sha256, MatchesTheStandardTestVectors) {
  struct Case {
    const char* name;
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(Sha256::of(c.message)), c.digest);
  }
}

TEST(Sha256, FeedingInPiecesEqualsOneShotAndTheHasherCanBeReused) {
  const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  Sha256 hasher;
  for (int round = 0; round < 3; ++round) {  // each finish leaves the hasher ready again
    SCOPED_TRACE(round);
    for (std::size_t at = 0; at < message.size(); at += 7) {
      hasher.update(std::string_view(message).substr(at, 7));
    }
    hasher.update(nullptr, 0);
    EXPECT_EQ(hex(hasher.finish()), hex(Sha256::of(message)));
  }
}

TEST(Sha256, ResetDropsWhatWasFed) {
  Sha256 hasher;
  hasher.update("something else entirely");
  hasher.reset();
  hasher.update("abc");
  EXPECT_EQ(hex(hasher.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace halvercott::platform
