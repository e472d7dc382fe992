// Checkpoints: their text read and written, signed ones opened and refused, extension by a
// consistency proof, and forks shown.
#include "halvercott/notes/checkpoint.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merkle_model.hpp"
#include "result_support.hpp"
#include "text/base64.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

constexpr std::string_view kOrigin = "shop.example/branch_mum_01";

// The leaf hashes of a log whose leaf i holds the byte `salt + i`.
std::vector<MerkleHash> leaves(std::size_t count, std::uint8_t salt = 0) {
  std::vector<MerkleHash> hashes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(salt + i)};
    hashes.push_back(merkle_leaf_hash(data));
  }
  return hashes;
}

Checkpoint checkpoint_of(std::span<const MerkleHash> hashes, std::size_t size,
                         std::string origin = std::string(kOrigin)) {
  return Checkpoint{std::move(origin), TreeHead{size, merkle_root(hashes.first(size))}, {}};
}

ConsistencyProof proof_between(std::span<const MerkleHash> hashes, std::size_t first,
                               std::size_t second) {
  return ConsistencyProof{checkpoint_of(hashes, first).tree, checkpoint_of(hashes, second).tree,
                          *merkle_consistency_proof(hashes, first, second)};
}

TEST(CheckpointText, IsTheOriginTheSizeAndTheBase64Root) {
  const std::vector<MerkleHash> log = leaves(7);
  Checkpoint checkpoint = checkpoint_of(log, 7);
  const std::string root = base64_encode(checkpoint.tree.root);
  EXPECT_EQ(checkpoint_text(checkpoint), std::string(kOrigin) + "\n7\n" + root + "\n");
  EXPECT_EQ(parse_checkpoint_text(*checkpoint_text(checkpoint)), checkpoint);
  checkpoint.extensions = {"note: opening day"};
  EXPECT_EQ(checkpoint_text(checkpoint),
            std::string(kOrigin) + "\n7\n" + root + "\nnote: opening day\n");
  EXPECT_EQ(parse_checkpoint_text(*checkpoint_text(checkpoint)), checkpoint);
  const Checkpoint empty{"e", TreeHead{0, merkle_empty_root()}, {}};
  EXPECT_EQ(checkpoint_text(empty), "e\n0\n47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=\n");
  for (const Checkpoint& bad : {Checkpoint{"", empty.tree, {}}, Checkpoint{"a\nb", empty.tree, {}},
                                Checkpoint{"a", empty.tree, {""}}}) {
    EXPECT_EQ(error_of(checkpoint_text(bad)).kind(), ErrorKind::kInvalidArgument);
  }
}

TEST(CheckpointText, RefusesTextsOutOfFormSayingWhy) {
  const std::string root = base64_encode(leaves(1)[0]);
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "the origin is empty"},
      {"\n1\n" + root + "\n", "the origin is empty"},
      {"o\n", "no tree size"},
      {"o\n1\n", "no root"},
      {"o\n1\n" + root, "the last line does not end with a line feed"},
      {"o\n01\n" + root + "\n", "the tree size is not a decimal number without leading zeros"},
      {"o\n00\n" + root + "\n", "the tree size is not a decimal number without leading zeros"},
      {"o\n+1\n" + root + "\n", "the tree size is not a decimal number without leading zeros"},
      {"o\n\n" + root + "\n", "the tree size is not a decimal number without leading zeros"},
      {"o\n1 \n" + root + "\n", "the tree size is not a decimal number without leading zeros"},
      {"o\n18446744073709551616\n" + root + "\n",
       "the tree size is not a decimal number without leading zeros"},
      {"o\n1\nnot base64\n", "the root is not base64"},
      {"o\n1\n" + root.substr(0, 40) + "\n", "the root is not 32 bytes but 30"},
      {"o\n1\n" + base64_encode(std::vector<std::uint8_t>(33, 1)) + "\n",
       "the root is not 32 bytes but 33"},
      {"o\n1\n" + root + "\n\n", "an extension line is empty"},
      {"o\n1\n" + root + "\n\bx\n", "line 4 holds a control character"},
      {"o\r\n1\n" + root + "\n", "line 1 holds a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(parse_checkpoint_text(c.text)), Error(ErrorKind::kMalformed, c.message));
  }
  EXPECT_TRUE(parse_checkpoint_text("o\n18446744073709551615\n" + root + "\n").has_value());
}

class SignedCheckpoint : public ::testing::Test {
 protected:
  // The keys are made here, not as the fixture is made, so that a build without Ed25519 skips.
  void SetUp() override {
    if (!note_signatures_available()) GTEST_SKIP() << "no Ed25519 in this build";
    keys_.push_back(*NoteSigner::from_seed(std::string(kOrigin), {7}));
    keys_.push_back(*NoteSigner::from_seed("head-office.example/witness", {8}));
  }
  const NoteSigner& shop() const { return keys_[0]; }
  const NoteSigner& office() const { return keys_[1]; }
  std::vector<NoteSigner> keys_;
  const std::vector<MerkleHash> log_ = leaves(9);
};

TEST_F(SignedCheckpoint, OpensWithTheShopsKeyAndItsOrigin) {
  const Checkpoint checkpoint = checkpoint_of(log_, 9);
  const Result<std::string> note = sign_checkpoint(checkpoint, shop());
  ASSERT_TRUE(note.has_value()) << note.error();
  const std::vector trusted{shop().verifier()};
  EXPECT_EQ(open_checkpoint(*note, trusted, {.origin = std::string(kOrigin)}), checkpoint);
  EXPECT_EQ(open_checkpoint(*note, trusted), checkpoint);
  EXPECT_EQ(error_of(open_checkpoint(*note, trusted, {.origin = "shop.example/branch_del_01"})),
            Error(ErrorKind::kUntrusted,
                  "a checkpoint of shop.example/branch_mum_01, not of shop.example/branch_del_01"));
  EXPECT_EQ(error_of(open_checkpoint(*note, std::vector{office().verifier()})).kind(),
            ErrorKind::kUntrusted);
  // All of two keys, or one of two.
  const std::vector both{shop().verifier(), office().verifier()};
  EXPECT_EQ(error_of(open_checkpoint(*note, both, {.origin = "", .required = 2})).kind(),
            ErrorKind::kUntrusted);
  const Result<std::string> cosigned = add_note_signature(*note, office());
  EXPECT_EQ(open_checkpoint(*cosigned, both, {.origin = "", .required = 2}), checkpoint);
}

// A signed note whose text is out of form is still refused as a checkpoint.
TEST_F(SignedCheckpoint, ASignedTextOutOfFormIsNoCheckpoint) {
  const std::string root = base64_encode(log_[0]);
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {std::string(kOrigin) + "\n0009\n" + root + "\n",
       "the tree size is not a decimal number without leading zeros"},
      {std::string(kOrigin) + "\n9\n" + base64_encode(std::vector<std::uint8_t>(31, 1)) + "\n",
       "the root is not 32 bytes but 31"},
      {std::string(kOrigin) + "\n9\n", "no root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<std::string> note = sign_note(c.text, shop());
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(error_of(open_checkpoint(*note, std::vector{shop().verifier()})),
              Error(ErrorKind::kMalformed, c.message));
  }
}

TEST(CheckpointExtension, HoldsWithTheConsistencyProofAlone) {
  const std::vector<MerkleHash> log = leaves(9);
  const Checkpoint earlier = checkpoint_of(log, 4);
  const Checkpoint later = checkpoint_of(log, 9);
  const std::vector<MerkleHash> path = *merkle_consistency_proof(log, 4, 9);
  EXPECT_TRUE(verify_checkpoint_extends(earlier, later, path).has_value());
  EXPECT_TRUE(verify_checkpoint_extends(later, later, {}).has_value());
  std::vector<MerkleHash> spoiled = path;
  spoiled[0][0] ^= 1;
  EXPECT_EQ(error_of(verify_checkpoint_extends(earlier, later, spoiled)).kind(),
            ErrorKind::kProofRejected);
  EXPECT_EQ(error_of(verify_checkpoint_extends(later, earlier, path)),
            Error(ErrorKind::kProofRejected,
                  "the tree of 4 leaves is smaller than the tree of 9 leaves it should extend"));
  EXPECT_EQ(
      error_of(verify_checkpoint_extends(checkpoint_of(log, 4, "other.example/log"), later, path))
          .kind(),
      ErrorKind::kUntrusted);
}

TEST(CheckpointFork, IsShownOnlyWhereTheTwoCannotBothHold) {
  const std::vector<MerkleHash> log = leaves(9);
  const std::vector<MerkleHash> other = [&] {  // the same first 3 leaves, then others
    std::vector<MerkleHash> rewritten = leaves(9, 100);
    std::copy(log.begin(), log.begin() + 3, rewritten.begin());
    return rewritten;
  }();
  const Checkpoint at5 = checkpoint_of(log, 5);
  const Checkpoint at9 = checkpoint_of(log, 9);
  const Checkpoint other5 = checkpoint_of(other, 5);
  const Checkpoint other9 = checkpoint_of(other, 9);
  struct Case {
    const char* name;
    Checkpoint a;
    Checkpoint b;
    std::optional<ConsistencyProof> proof;
    bool fork;
  };
  const Case cases[] = {
      {"one checkpoint twice", at9, at9, {}, false},
      {"same size, another root", at9, other9, {}, true},
      {"a prefix, with its proof", at5, at9, proof_between(log, 5, 9), false},
      {"either order", at9, at5, proof_between(log, 5, 9), false},
      {"a smaller tree that is no prefix", other5, at9, proof_between(log, 5, 9), true},
      {"a larger tree of which it is no prefix", at5, other9, proof_between(other, 5, 9), true},
      {"the common prefix of both logs", checkpoint_of(log, 3), other9, proof_between(other, 3, 9),
       false},
      {"the empty tree", checkpoint_of(log, 0), at9, {}, false},
      {"size 0 with another root",
       Checkpoint{std::string(kOrigin), TreeHead{0, log[0]}, {}},
       at9,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<CheckpointComparison> compared = compare_checkpoints(c.a, c.b, c.proof);
    ASSERT_TRUE(compared.has_value()) << compared.error();
    EXPECT_EQ(compared->fork, c.fork) << compared->explanation;
  }
  EXPECT_EQ(compare_checkpoints(other5, at9, proof_between(log, 5, 9))->explanation,
            "the tree of 9 leaves with root " + merkle_hash_text(at9.tree.root) +
                " has, at 5 leaves, the root " + merkle_hash_text(at5.tree.root) +
                ", not the root " + merkle_hash_text(other5.tree.root) + " signed for that size");
}

TEST(CheckpointFork, RefusesToJudgeWithoutAProofThatHolds) {
  const std::vector<MerkleHash> log = leaves(9);
  const Checkpoint at5 = checkpoint_of(log, 5);
  const Checkpoint at9 = checkpoint_of(log, 9);
  ConsistencyProof spoiled = proof_between(log, 5, 9);
  spoiled.path[1][3] ^= 0x40;
  ConsistencyProof elsewhere = proof_between(leaves(9, 50), 5, 9);
  struct Case {
    const char* name;
    Checkpoint a;
    std::optional<ConsistencyProof> proof;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"no proof", at5, {}, ErrorKind::kInvalidArgument},
      {"a proof of other sizes", at5, proof_between(log, 4, 9), ErrorKind::kInvalidArgument},
      {"a proof to another root", at5, elsewhere, ErrorKind::kInvalidArgument},
      {"a proof that does not hold", at5, spoiled, ErrorKind::kProofRejected},
      {"another log", checkpoint_of(log, 5, "other.example/log"), {}, ErrorKind::kUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<CheckpointComparison> compared = compare_checkpoints(c.a, at9, c.proof);
    ASSERT_FALSE(compared.has_value());
    EXPECT_EQ(compared.error().kind(), c.kind) << compared.error();
  }
}

}  // namespace
}  // namespace halvercott
