/*
 * Checks Merkle hashing, proofs and verification against published values, against the plain
 * recursive model and against deliberately spoiled claims. The Merkle tests start from the leaf
 * hashes of an eight-leaf reference tree and look up its roots by size. The two exhaustive tests
 * take each proof, compare it with the model's, pack it with its roots into a claim, see that
 * accepted, and then expect a refusal for each changed copy. The SpineTree tests grow an audit
 * spine well past eight leaves, where the model gives the expected roots.
 */
#include "halvercott/spine/merkle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "halvercott/spine/audit_spine.hpp"
#include "merkle_model.hpp"
#include "test_clock.hpp"

namespace halvercott {
namespace {

using test_support::Bytes;
using test_support::bytes_of_hex;
using test_support::hash_of;
using test_support::model_consistency;
using test_support::model_path;
using test_support::model_root;
using Hashes = std::vector<MerkleHash>;

// The RFC's reference tree: eight leaves and the roots of its first 0 to 8 leaves.
const char* const kReferenceLeaves[] = {
    "",
    "00",
    "10",
    "2021",
    "3031",
    "40414243",
    "5051525354555657",
    "606162636465666768696a6b6c6d6e6f",
};
// Indexed by tree size, not by leaf, so there is one entry more than there are leaves: entry 0
// belongs to the empty tree and entry 8 to the full one.
const char* const kReferenceRoots[] = {
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d",
    "fac54203e7cc696cf0dfcb42c92a1d9dbaf70ad9e621f4bd8d98662f00e3c125",
    "aeb6bcfe274b70a14fb067a5e5578264db0fa9b51af5e0ba159158f329e06e77",
    "d37ee418976dd95753c1c73862b9398fa2a2cf9b4ff0fdfe8b30cd95209614b7",
    "4e3bbb1f7b478dcfe71fb631631519a3bca12c9aefca1612bfce4c13a86264d4",
    "76e67dadbcdf1e10e1b74ddc608abd2f98dfb16fbce75277b5232a127f2087ef",
    "ddb89be403809e325750d3d263cd78929c2942b7942a34b77e122c9594a74c8c",
    "5dc9da79a70659a9ad559cb701ded9a2ab9d823aad2f4960cfe370eff4604328",
};

// Gives leaf hashes rather than leaf data, because the root, proof and verify functions tested
// here all take leaves already hashed. The order is that of the table, so position i is tree leaf
// i.
Hashes reference_leaf_hashes() {
  Hashes leaves;
  for (const char* data : kReferenceLeaves) leaves.push_back(merkle_leaf_hash(bytes_of_hex(data)));
  return leaves;
}

// The size must be from 0 to 8; nothing here checks it.
MerkleHash reference_root(std::size_t size) { return hash_of(kReferenceRoots[size]); }

Hashes hashes_of(std::initializer_list<const char*> texts) {
  Hashes hashes;
  for (const char* text : texts) hashes.push_back(hash_of(text));
  return hashes;
}

TEST(Merkle, HashesAsTheRfcDefines) {
  EXPECT_EQ(merkle_hash_text(merkle_empty_root()), kReferenceRoots[0]);
  // A tree holding one empty leaf is not the empty tree: this hash differs from the one above, and
  // it equals kReferenceRoots[1], since the root of a one-leaf tree is its leaf hash.
  EXPECT_EQ(merkle_hash_text(merkle_leaf_hash(Bytes{})),
            "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
  const std::string l123456 = "L123456";
  EXPECT_EQ(merkle_hash_text(merkle_leaf_hash(Bytes(l123456.begin(), l123456.end()))),
            "395aa064aa4c29f7010acfe3f25db9485bbd4b91897b6ad7ad547639252b4d56");
}

TEST(Merkle, GivesTheReferenceTreesRoots) {
  const Hashes leaves = reference_leaf_hashes();
  for (std::size_t size = 0; size <= leaves.size(); ++size) {
    SCOPED_TRACE(size);
    // At size 0 this is an empty span, which takes both functions through their empty-tree case.
    const std::span<const MerkleHash> first(leaves.data(), size);
    EXPECT_EQ(merkle_root(first), reference_root(size));
    // The model is held to the published roots as well, which is what lets later tests use it as
    // the measure for trees that have no published values.
    EXPECT_EQ(model_root(first), reference_root(size));
  }
}

// Audit paths as published for the reference tree.
TEST(Merkle, GivesAndAcceptsThePublishedProofs) {
  const Hashes leaves = reference_leaf_hashes();
  // Paths are listed from the leaf's sibling upwards. Leaf 2 of 3 has a single hash, because it
  // stands alone on the right and its only sibling is the root of leaves 0 and 1; leaf 0 of 1 has
  // no sibling and so an empty path.
  const struct {
    std::uint64_t index, size;
    Hashes path;
  } inclusions[] = {
      {0, 8,
       hashes_of({"96a296d224f285c67bee93c30f8a309157f0daa35dc5b87e410b78630a09cfc7",
                  "5f083f0a1a33ca076a95279832580db3e0ef4584bdff1f54c8a360f50de3031e",
                  "6b47aaf29ee3c2af9af889bc1fb9254dabd31177f16232dd6aab035ca39bf6e4"})},
      {5, 8,
       hashes_of({"bc1a0643b12e4d2d7c77918f44e0f4f79a838b6cf9ec5b5c283e1f4d88599e6b",
                  "ca854ea128ed050b41b35ffc1b87b8eb2bde461e9e3b5596ece6b9d5975a0ae0",
                  "d37ee418976dd95753c1c73862b9398fa2a2cf9b4ff0fdfe8b30cd95209614b7"})},
      {2, 3, hashes_of({"fac54203e7cc696cf0dfcb42c92a1d9dbaf70ad9e621f4bd8d98662f00e3c125"})},
      {1, 5,
       hashes_of({"6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d",
                  "5f083f0a1a33ca076a95279832580db3e0ef4584bdff1f54c8a360f50de3031e",
                  "bc1a0643b12e4d2d7c77918f44e0f4f79a838b6cf9ec5b5c283e1f4d88599e6b"})},
      {0, 1, {}},
  };
  for (const auto& c : inclusions) {
    SCOPED_TRACE(testing::Message() << "leaf " << c.index << " of " << c.size);
    EXPECT_EQ(merkle_inclusion_proof(leaves, c.index, c.size), Result<Hashes>(c.path));
    // The root is that of the first c.size leaves, not of all eight: a path belongs to one tree
    // size and leads to that size's root only.
    EXPECT_TRUE(verify_inclusion(leaves[c.index], c.index, c.size, c.path, reference_root(c.size))
                    .has_value());
  }
  // From 1 to 8 the path equals leaf 0's inclusion path above, as the first root is that leaf's
  // hash. From 6 to 8 it opens with the root of leaves 4 and 5, because six leaves do not form one
  // whole subtree of the larger tree. Equal sizes and a first size of 0 need no hashes.
  const struct {
    std::uint64_t first, second;
    Hashes path;
  } consistencies[] = {
      {1, 8,
       hashes_of({"96a296d224f285c67bee93c30f8a309157f0daa35dc5b87e410b78630a09cfc7",
                  "5f083f0a1a33ca076a95279832580db3e0ef4584bdff1f54c8a360f50de3031e",
                  "6b47aaf29ee3c2af9af889bc1fb9254dabd31177f16232dd6aab035ca39bf6e4"})},
      {6, 8,
       hashes_of({"0ebc5d3437fbe2db158b9f126a1d118e308181031d0a949f8dededebc558ef6a",
                  "ca854ea128ed050b41b35ffc1b87b8eb2bde461e9e3b5596ece6b9d5975a0ae0",
                  "d37ee418976dd95753c1c73862b9398fa2a2cf9b4ff0fdfe8b30cd95209614b7"})},
      {2, 5,
       hashes_of({"5f083f0a1a33ca076a95279832580db3e0ef4584bdff1f54c8a360f50de3031e",
                  "bc1a0643b12e4d2d7c77918f44e0f4f79a838b6cf9ec5b5c283e1f4d88599e6b"})},
      {8, 8, {}},
      {0, 8, {}},
  };
  for (const auto& c : consistencies) {
    SCOPED_TRACE(testing::Message() << c.first << " to " << c.second);
    EXPECT_EQ(merkle_consistency_proof(leaves, c.first, c.second), Result<Hashes>(c.path));
    EXPECT_TRUE(verify_consistency(c.first, c.second, reference_root(c.first),
                                   reference_root(c.second), c.path)
                    .has_value());
  }
}

// One inclusion claim: the leaf, where it is, the tree and the path.
struct Inclusion {
  MerkleHash leaf;
  std::uint64_t index;
  std::uint64_t size;
  Hashes path;
  MerkleHash root;
};

// Each way of spoiling a true claim, as a name and a change.
std::vector<std::pair<std::string, std::function<void(Inclusion&)>>> inclusion_spoilers(
    const Inclusion& claim) {
  // Some of these leave the valid range: index 0 less one wraps to the largest 64-bit value, the
  // last index plus one equals the size, and size 1 halved is 0. The verifier may then refuse the
  // arguments before it looks at the path.
  std::vector<std::pair<std::string, std::function<void(Inclusion&)>>> spoilers = {
      {"index - 1", [](Inclusion& c) { --c.index; }},
      {"index + 1", [](Inclusion& c) { ++c.index; }},
      {"index ^ 2", [](Inclusion& c) { c.index ^= 2; }},
      {"size * 2", [](Inclusion& c) { c.size *= 2; }},
      {"size / 2", [](Inclusion& c) { c.size /= 2; }},
      {"another leaf", [](Inclusion& c) { c.leaf[0] ^= 1; }},
      {"the empty root", [](Inclusion& c) { c.root = merkle_empty_root(); }},
      {"a hash added at the end", [](Inclusion& c) { c.path.push_back(c.root); }},
      {"a hash added in front", [](Inclusion& c) { c.path.insert(c.path.begin(), c.root); }},
  };
  for (std::size_t i = 0; i < claim.path.size(); ++i) {
    // The lambda captures i by value because it runs after this loop has ended. It changes a copy
    // of the claim, whose path has the same length, so the position stays in range.
    spoilers.emplace_back("bit 3 of hash " + std::to_string(i),
                          [i](Inclusion& c) { c.path[i][0] ^= 8; });
  }
  // A one-leaf tree has an empty path, and removing a hash from an empty vector is undefined
  // behaviour.
  if (!claim.path.empty()) {
    spoilers.emplace_back("the last hash removed", [](Inclusion& c) { c.path.pop_back(); });
    spoilers.emplace_back("the first hash removed",
                          [](Inclusion& c) { c.path.erase(c.path.begin()); });
  }
  if (claim.path.size() > 1) {
    spoilers.emplace_back("two hashes swapped",
                          [](Inclusion& c) { std::swap(c.path[0], c.path[1]); });
  }
  return spoilers;
}

// Overloaded with the one for Consistency below, so both exhaustive tests judge their claims in
// the same way.
Status check(const Inclusion& c) {
  return verify_inclusion(c.leaf, c.index, c.size, c.path, c.root);
}

TEST(Merkle, EveryInclusionProofOfTheReferenceTreeHoldsAndNoSpoiledOneDoes) {
  const Hashes leaves = reference_leaf_hashes();
  for (std::uint64_t size = 1; size <= leaves.size(); ++size) {
    // Covers 36 claims, one for each leaf of each size from 1 to 8. Size 0 is left out because it
    // has no leaf to prove.
    for (std::uint64_t index = 0; index < size; ++index) {
      SCOPED_TRACE(testing::Message() << "leaf " << index << " of " << size);
      const Result<Hashes> path = merkle_inclusion_proof(leaves, index, size);
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(*path, model_path(leaves, index, size));
      const Inclusion claim{leaves[index], index, size, *path, reference_root(size)};
      // The true claim must hold first; otherwise the refusals below would say nothing about the
      // spoiling.
      ASSERT_TRUE(check(claim).has_value()) << check(claim).error();
      for (const auto& [name, spoil] : inclusion_spoilers(claim)) {
        SCOPED_TRACE(name);
        // Each change starts from a fresh copy, so it must be caught alone and cannot hide behind
        // an earlier one.
        Inclusion spoiled = claim;
        spoil(spoiled);
        const Status refused = check(spoiled);
        ASSERT_FALSE(refused.has_value());
        // Two kinds are accepted because a spoiled index or size can fall outside the tree, while
        // the other changes give a well-formed claim that does not prove its root.
        EXPECT_TRUE(refused.error().kind() == ErrorKind::kProofRejected ||
                    refused.error().kind() == ErrorKind::kInvalidArgument)
            << refused.error();
      }
    }
  }
}

struct Consistency {
  // Each size goes with the root of the same name, and first is the older, smaller tree.
  std::uint64_t first, second;
  MerkleHash first_root, second_root;
  Hashes path;
};

Status check(const Consistency& c) {
  return verify_consistency(c.first, c.second, c.first_root, c.second_root, c.path);
}

TEST(Merkle, EveryConsistencyProofOfTheReferenceTreeHoldsAndNoSpoiledOneDoes) {
  const Hashes leaves = reference_leaf_hashes();
  for (std::uint64_t second = 1; second <= leaves.size(); ++second) {
    // Stays strictly between 0 and second, where a proof has at least one hash. With an empty
    // proof, removing the last hash would be undefined behaviour and clearing the path would
    // change nothing, leaving a true claim to be refused. That makes 28 pairs.
    for (std::uint64_t first = 1; first < second; ++first) {
      SCOPED_TRACE(testing::Message() << first << " to " << second);
      const Result<Hashes> path = merkle_consistency_proof(leaves, first, second);
      ASSERT_TRUE(path.has_value());
      // Comparing the hashes themselves pins their order and number, which acceptance by the
      // verifier alone would not show.
      EXPECT_EQ(*path, model_consistency(leaves, first, second));
      const Consistency claim{first, second, reference_root(first), reference_root(second), *path};
      ASSERT_TRUE(check(claim).has_value()) << check(claim).error();

      // (A size alone is not bound by the proof: the same path can hold for a second size whose
      // tree has the same shape along it. The roots bind the trees; the sizes come with them.)
      std::vector<std::pair<std::string, std::function<void(Consistency&)>>> spoilers = {
          {"first + 1", [](Consistency& c) { ++c.first; }},
          {"first - 1", [](Consistency& c) { --c.first; }},
          {"second * 2", [](Consistency& c) { c.second *= 2; }},
          {"roots swapped", [](Consistency& c) { std::swap(c.first_root, c.second_root); }},
          {"another first root", [](Consistency& c) { c.first_root[31] ^= 1; }},
          {"another second root", [](Consistency& c) { c.second_root[0] ^= 1; }},
          {"a hash added at the end", [](Consistency& c) { c.path.push_back(c.first_root); }},
          {"the last hash removed", [](Consistency& c) { c.path.pop_back(); }},
          {"no hashes", [](Consistency& c) { c.path.clear(); }},
      };
      for (std::size_t i = 0; i < path->size(); ++i) {
        // Flips one bit in byte 5 of one hash, for each hash in turn, so a verifier that ignored
        // part of the path would be found out. As above, i is captured by value because the lambda
        // runs later.
        spoilers.emplace_back("bit 0 of hash " + std::to_string(i),
                              [i](Consistency& c) { c.path[i][5] ^= 1; });
      }
      for (const auto& [name, spoil] : spoilers) {
        SCOPED_TRACE(name);
        Consistency spoiled = claim;
        spoil(spoiled);
        // Only the refusal matters here, not its kind. Changed sizes reach different checks: for 7
        // to 8, first + 1 makes the sizes equal, while for 1 to 2, first - 1 claims to start from
        // the empty tree.
        EXPECT_FALSE(check(spoiled).has_value());
      }
    }
  }
}

TEST(Merkle, RefusesClaimsOutsideTheTreeWithAReason) {
  const Hashes leaves = reference_leaf_hashes();
  const MerkleHash root = reference_root(8);
  // The calls run while the table is built, so each row holds a finished status next to the error
  // expected for it. In the first row both the index and the path are wrong for the tree, and the
  // expected message names the index: the range is judged before the path.
  const struct {
    const char* name;
    Status result;
    Error error;
  } cases[] = {
      {"leaf index at the size", verify_inclusion(leaves[0], 8, 8, {}, root),
       Error(ErrorKind::kInvalidArgument, "leaf index 8 is not below the tree size 8")},
      {"an empty tree", verify_inclusion(leaves[0], 0, 0, {}, merkle_empty_root()),
       Error(ErrorKind::kInvalidArgument, "leaf index 0 is not below the tree size 0")},
      {"a one-leaf tree with a path", verify_inclusion(leaves[0], 0, 1, Hashes{root}, leaves[0]),
       Error(ErrorKind::kProofRejected, "the proof has more hashes than the tree has levels")},
      {"a path too short", verify_inclusion(leaves[0], 0, 8, Hashes{leaves[1]}, root),
       Error(ErrorKind::kProofRejected, "the proof has fewer hashes than the tree has levels")},
      {"the second size below the first", verify_consistency(5, 4, root, root, {}),
       Error(ErrorKind::kInvalidArgument, "the first size 5 is larger than the second, 4")},
      {"equal sizes, other roots", verify_consistency(4, 4, reference_root(4), root, {}),
       Error(ErrorKind::kProofRejected, "the two roots of one size differ")},
      {"equal sizes with a path", verify_consistency(8, 8, root, root, Hashes{root}),
       Error(ErrorKind::kProofRejected, "the proof must be empty for these sizes")},
      {"from the empty tree with a wrong root", verify_consistency(0, 8, root, root, {}),
       Error(ErrorKind::kProofRejected, "the first root is not the empty tree's")},
      {"no path between different sizes", verify_consistency(4, 8, reference_root(4), root, {}),
       Error(ErrorKind::kProofRejected, "the proof is empty")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares whole statuses, so a claim that was accepted fails here as well.
    EXPECT_EQ(c.result, Status(std::unexpected(c.error)));
  }
  // The provers hold the leaves, so they can also refuse a size past the eight they were given, as
  // here and for the second size below. The verifiers see only the claimed sizes and have no such
  // bound.
  EXPECT_EQ(merkle_inclusion_proof(leaves, 3, 9).error().kind(), ErrorKind::kInvalidArgument);
  EXPECT_EQ(merkle_inclusion_proof(leaves, 3, 3).error().kind(), ErrorKind::kInvalidArgument);
  EXPECT_EQ(merkle_consistency_proof(leaves, 4, 9).error().kind(), ErrorKind::kInvalidArgument);
  EXPECT_EQ(merkle_consistency_proof(leaves, 5, 4).error().kind(), ErrorKind::kInvalidArgument);
}

TEST(Merkle, ReadsHashTextsOfExactlyThirtyTwoBytes) {
  const std::string text = kReferenceRoots[8];
  // Reading and writing again must give the same lower-case text.
  EXPECT_EQ(merkle_hash_text(*parse_merkle_hash(text)), text);
  std::string upper = text;
  // The cast to unsigned char is needed because std::toupper is undefined for a negative char
  // value. Decimal digits pass through unchanged.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(parse_merkle_hash(upper), parse_merkle_hash(text));
  // Dropping two digits takes away one whole byte, so the length is wrong while every digit is
  // still valid; the next case adds a byte in the same way.
  EXPECT_EQ(
      parse_merkle_hash(text.substr(2)),
      Result<MerkleHash>(fail(ErrorKind::kInvalidArgument, "not a 32-byte hash (62 digits)")));
  EXPECT_EQ(
      parse_merkle_hash(text + "00"),
      Result<MerkleHash>(fail(ErrorKind::kInvalidArgument, "not a 32-byte hash (66 digits)")));
  // One character is replaced rather than added, which keeps the length at 64 so that the digits
  // themselves are what is refused.
  EXPECT_EQ(parse_merkle_hash("g" + text.substr(1)),
            Result<MerkleHash>(fail(ErrorKind::kInvalidArgument, "not hexadecimal")));
}

// The spine's tree against the definition: for chains of many sizes, the tree head equals the
// plain recursive root of the chain leaves' digests, and every proof the spine gives verifies.
TEST(SpineTree, MatchesTheDefinitionAndItsProofsVerify) {
  // The fixed seed makes the same sizes and indexes come up on every run, so a failure can be
  // repeated.
  std::mt19937_64 random(7);
  AuditSpine spine(test_support::scripted_clock({1765000000000}));
  Hashes leaves;  // the model: tree leaf i is the hash of chain leaf i + 1's digest
  EXPECT_EQ(spine.tree_head(), (TreeHead{0, merkle_empty_root()}));
  // Several sizes lie at a power of two or next to one, such as 7, 8 and 9 or 64 and 65, where the
  // split point of the tree moves. One spine grows through them all, so its answers are checked
  // after further appends and not just on a fresh tree.
  for (const std::uint64_t grow_to : {1U, 2U, 3U, 7U, 8U, 9U, 64U, 65U, 100U, 513U, 1500U, 2049U}) {
    // Counting goes on from the leaves already there, so each step appends only the difference and
    // each text carries its own number.
    for (std::uint64_t n = spine.leaf_count(); n < grow_to; ++n) {
      spine.append_leaf("{\"n\":" + std::to_string(n) + "}");
    }
    leaves.clear();
    for (const AuditLeaf& leaf : spine.leaves()) {
      // The chain digest is parsed back to its 32 bytes before hashing; hashing its hexadecimal
      // text would give another tree.
      leaves.push_back(merkle_leaf_hash(*parse_merkle_hash(leaf.leaf_hash)));
    }
    SCOPED_TRACE(grow_to);
    const TreeHead head = spine.tree_head();
    ASSERT_EQ(head, (TreeHead{grow_to, model_root(leaves)}));
    for (int round = 0; round < 20; ++round) {
      // Size is drawn first because the other two depend on it. It is at least 1, which keeps the
      // remainder below defined; index is then below size, and first runs from 0 up to size
      // itself, so empty and equal first trees come up too.
      const std::uint64_t size = 1 + random() % grow_to;
      const std::uint64_t index = random() % size;
      const std::uint64_t first = random() % (size + 1);
      // Asks for the root at an earlier size, not the current head: the spine must still answer
      // for trees it has outgrown.
      const MerkleHash root = spine.tree_head(size)->root;
      ASSERT_EQ(root, model_root(std::span<const MerkleHash>(leaves.data(), size)));
      const Result<Hashes> path = spine.inclusion_proof(index, size);
      ASSERT_TRUE(path.has_value());
      // The model cuts the leaves down to size itself, so it takes the full list.
      EXPECT_EQ(*path, model_path(leaves, index, size));
      EXPECT_TRUE(verify_inclusion(leaves[index], index, size, *path, root).has_value());
      const Result<Hashes> consistency = spine.consistency_proof(first, size);
      ASSERT_TRUE(consistency.has_value());
      // Checked by verification alone, since first can be 0 here and model_consistency needs at
      // least 1.
      EXPECT_TRUE(verify_consistency(first, size, spine.tree_head(first)->root, root, *consistency)
                      .has_value());
    }
  }
}

TEST(SpineTree, RefusesSizesPastItsLeaves) {
  AuditSpine spine(test_support::scripted_clock({1765000000000}));
  // The leaf texts are all the same, as only their number matters in this test.
  for (int i = 0; i < 5; ++i) spine.append_leaf("{}");
  EXPECT_EQ(spine.tree_head(6), Result<TreeHead>(fail(ErrorKind::kInvalidArgument,
                                                      "tree size 6 is past the 5 leaves")));
  EXPECT_EQ(spine.inclusion_proof(0, 6).error().kind(), ErrorKind::kInvalidArgument);
  // Size 5 is allowed, so this refusal is about the index alone: the last leaf of five has index
  // 4.
  EXPECT_EQ(spine.inclusion_proof(5, 5),
            Result<Hashes>(
                fail(ErrorKind::kInvalidArgument, "leaf index 5 is not below the tree size 5")));
  EXPECT_EQ(spine.consistency_proof(2, 6).error().kind(), ErrorKind::kInvalidArgument);
  EXPECT_EQ(spine.consistency_proof(4, 3).error().kind(), ErrorKind::kInvalidArgument);
  // Size 0 is within bounds even when the spine has leaves, and gives the empty tree's head rather
  // than an error.
  EXPECT_EQ(spine.tree_head(0), Result<TreeHead>(TreeHead{0, merkle_empty_root()}));
}

}  // namespace
}  // namespace halvercott
