#include "halvercott/spine/audit_spine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chain_support.hpp"
#include "platform/sha256.hpp"
#include "test_clock.hpp"

namespace halvercott {
namespace {

using test_support::forged_leaf;
using test_support::hex;
using test_support::scripted_clock;

constexpr std::string_view kFinancialsJson =
    R"({"FinancialsUpdated":{"cash_in_bank_paisa":150000,"receivables_paisa":0,"payables_paisa":2500}})";
constexpr std::string_view kAgentActionJson =
    R"({"AgentActionDispatched":{"agent_id":"agent_inv_01","action_name":"rebalance","payload_json":"{\"sku\":\"A1\",\"qty\":5}"}})";

// Upper-case digits fail here on purpose: the hash is compared as text, so "AB" and "ab" would be
// two different hashes to the next leaf's link.
bool is_lower_hex_hash(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

TEST(AuditSpine, ReproducesTheWorkedExample) {
  // Two appends take the two scripted times in order, so leaf 1 is stamped 1700000000000 and leaf
  // 2 1700000000250.
  AuditSpine spine(scripted_clock({1700000000000, 1700000000250}));
  spine.append_leaf(kFinancialsJson);
  spine.append_leaf(kAgentActionJson);

  const std::vector<AuditLeaf> leaves = spine.leaves();
  ASSERT_EQ(leaves.size(), 2u);
  // These digests are written out, not computed by the library, so a change to the hashed bytes or
  // their order fails here even if appending and verifying change together.
  EXPECT_EQ(leaves[0].leaf_hash,
            "b17238ef35c162d2df91833d75e4bf0b402388703540bd7bc182eaf4dcadd122");
  EXPECT_EQ(leaves[1].leaf_hash,
            "525e0eff951ea8cb50f8a29b0f60c67234725fccf1061e60a67d26bdfa7742ee");
  EXPECT_EQ(leaves[0].prev_hash, kGenesisHash);
  EXPECT_EQ(leaves[1].prev_hash, leaves[0].leaf_hash);
  EXPECT_EQ(leaves[0].event_json, kFinancialsJson);
  EXPECT_EQ(leaves[1].timestamp_ms, 1700000000250);
  EXPECT_EQ(spine.leaf_count(), 2u);
  EXPECT_EQ(spine.head_hash(), leaves[1].leaf_hash);
}

TEST(AuditSpine, EmptySpineReadsEmptyNotGenesis) {
  AuditSpine spine(scripted_clock({0}));
  // With no leaf the head reads "EMPTY", while the first leaf's prev_hash is kGenesisHash; the two
  // values must not be mixed up by a caller who compares heads.
  EXPECT_EQ(spine.head_hash(), "EMPTY");
  EXPECT_EQ(spine.leaf_count(), 0u);
  EXPECT_TRUE(spine.leaves().empty());
}

TEST(AuditSpine, ChainsEveryLeafToItsPredecessor) {
  AuditSpine spine(scripted_clock({5}));  // every leaf in the same millisecond
  for (int i = 0; i < 20; ++i) spine.append_leaf("{}");

  const std::vector<AuditLeaf> leaves = spine.leaves();
  ASSERT_EQ(leaves.size(), 20u);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    SCOPED_TRACE(i);
    // Leaf indexes count from 1 and vector positions from 0, so leaves[0] has index 1 and
    // leaves[19] has index 20.
    EXPECT_EQ(leaves[i].index, i + 1);
    EXPECT_TRUE(is_lower_hex_hash(leaves[i].leaf_hash)) << leaves[i].leaf_hash;
    EXPECT_EQ(leaves[i].prev_hash, i == 0 ? std::string(kGenesisHash) : leaves[i - 1].leaf_hash);
    // The hash is computed again from the leaf's own fields, which shows that a reader holding
    // just the leaf can check it.
    EXPECT_EQ(leaves[i].leaf_hash, leaf_hash_of(leaves[i].prev_hash, leaves[i].index,
                                                leaves[i].timestamp_ms, leaves[i].event_json));
  }
  // The same text in the same millisecond still hashes differently.
  EXPECT_NE(leaves[0].leaf_hash, leaves[1].leaf_hash);
  EXPECT_TRUE(verify(leaves).has_value());
}

// Some 6 MB of leaves first, so that the log's chunks have reached 2 MiB and the next one is
// allocated ahead; then a leaf larger than any chunk, which must get a block of its own (written
// into the block allocated ahead, it would overrun it: the log stops the process then, in every
// build, and AddressSanitizer would too).
TEST(AuditSpine, KeepsLeavesOfEverySizeAcrossItsStorageChunks) {
  AuditSpine spine(scripted_clock({7}));
  std::vector<std::string> texts;
  // Text lengths run from 0 to 299 and start over, so empty texts occur too, at i = 0, 300, 600
  // and so on. The letter changes with a period of 26, so neighbouring texts differ in content as
  // well as in length.
  for (int i = 0; i < 30000; ++i)
    texts.push_back(
        std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26)));
  texts.push_back(std::string(std::size_t{3} << 20, 'z'));  // larger than any chunk
  // A small leaf after the huge one shows that ordinary appending goes on once a leaf has had a
  // block of its own.
  texts.push_back("{}");
  for (const std::string& text : texts) spine.append_leaf(text);

  const std::vector<AuditLeaf> leaves = spine.leaves();
  ASSERT_EQ(leaves.size(), texts.size());
  // ASSERT stops at the first wrong text; with EXPECT one misplaced chunk could print thousands of
  // failures.
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(leaves[i].event_json, texts[i]) << i;
  EXPECT_TRUE(verify(leaves).has_value());
  EXPECT_EQ(spine.head_hash(), leaves.back().leaf_hash);
}

// A spine whose texts are kept elsewhere holds their digests, and reads the texts back to give
// its leaves: each checked against its leaf's digest, so a text changed where it is kept, a leaf
// skipped, or the store's failure is an error and never a leaf with another text.
TEST(AuditSpine, TextsKeptElsewhereAreReadBackAndChecked) {
  std::vector<std::string> kept;  // where the texts are kept, as a store keeps them
  std::optional<Error> failing;
  AuditSpine spine(scripted_clock({7, 8, 9}));
  ASSERT_TRUE(spine.keep_texts_elsewhere(
      [&](std::uint64_t first, std::uint64_t last, const auto& visit) -> Status {
        if (failing) return std::unexpected(*failing);
        for (std::uint64_t i = first; i <= last && i <= kept.size(); ++i) visit(i, kept[i - 1]);
        return {};
      }));
  AuditSpine in_memory(scripted_clock({7, 8, 9}));
  for (const char* text : {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}) {
    kept.emplace_back(text);
    spine.append_leaf(text);
    in_memory.append_leaf(text);
  }
  EXPECT_EQ(spine.read_leaves(), Result<std::vector<AuditLeaf>>(in_memory.leaves()));
  EXPECT_EQ(spine.leaves(), in_memory.leaves());
  for (std::uint64_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(spine.read_leaf(i), Result<AuditLeaf>(in_memory.leaves()[i - 1]));
  }
  EXPECT_EQ(spine.keep_texts_elsewhere(nullptr),
            fail(ErrorKind::kInvalidArgument,
                 "the texts of a spine's leaves can be kept elsewhere only before its first leaf"));

  struct Case {
    const char* what;
    std::function<void()> change;
    Error expected;
    std::uint64_t leaf;  // the leaf that, read alone, fails the same way
  };
  const Error wrong_second(ErrorKind::kInconsistent,
                           "leaf 2: its text read back is not the leaf's");
  const Case cases[] = {
      {"a text changed", [&] { kept[1] = "{\"b\":3}"; }, wrong_second, 2},
      {"a leaf missing", [&] { kept.erase(kept.begin() + 1); }, wrong_second, 2},
      {"the last leaf missing", [&] { kept.pop_back(); },
       Error(ErrorKind::kInconsistent, "leaf 3: its text read back is not the leaf's"), 3},
      {"the texts unreadable", [&] { failing = Error(ErrorKind::kIoError, "disk gone"); },
       Error(ErrorKind::kIoError, "disk gone"), 1},
  };
  const std::vector<std::string> good = kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kept = good;
    failing.reset();
    c.change();
    const Result<std::vector<AuditLeaf>> read = spine.read_leaves();
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.expected);
    EXPECT_EQ(spine.read_leaf(c.leaf), Result<AuditLeaf>(std::unexpected(c.expected)));
  }
}

// One leaf read alone is the leaf the whole copy holds, wherever it falls among the log's marks,
// and a position the chain does not have is refused.
TEST(AuditSpine, ALeafReadAloneIsTheLeafOfTheWholeChain) {
  AuditSpine spine(scripted_clock({5, 6}));
  for (int i = 0; i < 200; ++i) spine.append_leaf("{\"n\":" + std::to_string(i) + "}");
  const std::vector<AuditLeaf> all = spine.leaves();
  for (const std::uint64_t i : {1u, 2u, 63u, 64u, 65u, 66u, 128u, 129u, 199u, 200u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(spine.read_leaf(i), Result<AuditLeaf>(all[i - 1]));
  }
  for (const std::uint64_t i : {0u, 201u}) {
    EXPECT_EQ(spine.read_leaf(i),
              Result<AuditLeaf>(fail(ErrorKind::kNotFound,
                                     "no leaf " + std::to_string(i) + " in a chain of 200")));
  }
}

// Threads appending texts of many lengths (some past a 4 KiB page) while others read: every text
// is chained once, each thread's texts in the order it appended them, and the chain holds.
TEST(AuditSpine, ConcurrentAppendsOfEveryLengthKeepEachThreadsOrder) {
  constexpr int kAppenders = 4;
  constexpr int kPerAppender = 400;
  AuditSpine spine(scripted_clock({11}));
  const auto text_of = [](int thread, int i) {
    // Every fiftieth text is 5000 characters, which is 8 of each thread's 400; the others have i %
    // 300, so i = 301 gives a single x.
    const std::size_t length = i % 50 == 0 ? 5000 : static_cast<std::size_t>(i % 300);
    return std::to_string(thread) + ":" + std::to_string(i) + ":" + std::string(length, 'x');
  };
  std::atomic<int> appenders_done{0};
  {
    // The jthreads join when this vector is destroyed at the end of the block, so the leaves are
    // read below only after the last append.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kAppenders; ++t) {
      // The thread number t is captured by value because the loop goes on changing its variable;
      // the rest is shared by reference and outlives the threads.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerAppender; ++i) spine.append_leaf(text_of(t, i));
        ++appenders_done;
      });
    }
    threads.emplace_back([&] {
      // The reader compares each anchor with the one before: a leaf count that went backwards
      // would mean it had seen a half-published append.
      std::uint64_t last = 0;
      while (appenders_done.load() < kAppenders) {
        const SpineAnchor anchor = spine.anchor();
        EXPECT_GE(anchor.leaf_count, last);
        last = anchor.leaf_count;
      }
    });
  }

  const std::vector<AuditLeaf> leaves = spine.leaves();
  ASSERT_EQ(leaves.size(), std::size_t{kAppenders * kPerAppender});
  std::array<int, kAppenders> next{};
  for (const AuditLeaf& leaf : leaves) {
    // The text begins with the thread's number, as in "2:17:xxx", and one character is enough to
    // read it because there are fewer than ten appenders.
    const int thread = leaf.event_json[0] - '0';
    ASSERT_TRUE(thread >= 0 && thread < kAppenders) << leaf.event_json.substr(0, 20);
    // This is the number of the text due next from that thread. A lost, repeated or reordered text
    // differs from the one rebuilt by text_of, while texts of other threads may come in between.
    int& expected = next.at(static_cast<std::size_t>(thread));
    ASSERT_EQ(leaf.event_json, text_of(thread, expected));
    ++expected;
  }
  EXPECT_TRUE(verify(leaves).has_value());
}

TEST(AuditSpine, NegativeTimestampsAreHashedAsTwosComplement) {
  // Not reachable through the clock (which stops before 1970), but the leaf format allows it.
  const std::string genesis(kGenesisHash);
  // Hashing the magnitude alone would make -1 and 1 collide; the sign has to reach the digest.
  EXPECT_NE(leaf_hash_of(genesis, 1, -1, "{}"), leaf_hash_of(genesis, 1, 1, "{}"));
}

TEST(AuditSpineDeathTest, ClockBeforeEpochStopsTheProgram) {
  AuditSpine spine(scripted_clock({-1}));
  // EXPECT_EXIT runs the append in a child process and matches its standard error, where the
  // anchors of the pattern leave no room for other output.
  EXPECT_EXIT(spine.append_leaf("{}"), ::testing::ExitedWithCode(EXIT_FAILURE),
              "^system time before Unix epoch\n$");
}

// A known-good chain of six leaves and small helpers to damage it.
class ChainTampering : public ::testing::Test {
 protected:
  void SetUp() override {
    // Six times for six appends: leaf k is stamped 1700000000000 + 100 * (k - 1) and holds k as
    // its cash amount, so no two leaves have the same text.
    AuditSpine spine(scripted_clock({1700000000000, 1700000000100, 1700000000200, 1700000000300,
                                     1700000000400, 1700000000500}));
    for (int i = 1; i <= 6; ++i) {
      spine.append_leaf(R"({"FinancialsUpdated":{"cash_in_bank_paisa":)" + std::to_string(i) +
                        R"(,"receivables_paisa":0,"payables_paisa":0}})");
    }
    // The spine ends with SetUp, so the tests damage this list and never a live log.
    chain_ = spine.leaves();
    anchor_ = spine.anchor();
  }

  std::vector<AuditLeaf> chain_;
  SpineAnchor anchor_;
};

TEST_F(ChainTampering, GoodChainPassesBothChecks) {
  EXPECT_TRUE(verify(chain_).has_value());
  EXPECT_TRUE(verify_anchor(chain_, anchor_).has_value());
  EXPECT_EQ(anchor_.leaf_count, 6u);
  EXPECT_EQ(anchor_.head_hash, chain_.back().leaf_hash);
}

// The faults verification names, with their kinds.
const Error kBadIndex(ErrorKind::kChainBroken, "index is not the leaf's position");
// The text check is separate from the digest check, so a hash in the wrong letter case or length
// is named as such and not as changed bytes.
const Error kBadHashText(ErrorKind::kChainBroken,
                         "leaf_hash is not 64 lower-case hexadecimal digits");
const Error kBadLink(ErrorKind::kChainBroken, "prev_hash does not link to the previous leaf");
const Error kBadDigest(ErrorKind::kChainBroken, "leaf_hash does not match the leaf's bytes");
const Error kEndsEarly(ErrorKind::kAnchorMismatch, "chain ends before the anchored leaf");
const Error kAnchorDiffers(ErrorKind::kAnchorMismatch, "anchored leaf has a different hash");

TEST_F(ChainTampering, EveryTamperingIsCaughtAtItsPosition) {
  using Leaves = std::vector<AuditLeaf>;
  struct Case {
    const char* name;
    std::function<void(Leaves&)> tamper;
    std::uint64_t position;
    Error fault;
  };
  // Positions count from 1 and name the first leaf that fails, not always the one touched. With
  // leaf 5 removed, the old leaf 6 stands at position 5 with index 6. After the insertion, the new
  // leaf 3 is sound in itself and the old leaf 3, now fourth, is the one reported.
  const Case cases[] = {
      {"one byte of leaf 3's JSON", [](Leaves& l) { l[2].event_json[30] ^= 0x01; }, 3, kBadDigest},
      {"leaf 4's timestamp", [](Leaves& l) { l[3].timestamp_ms += 1; }, 4, kBadDigest},
      {"leaf 2's index", [](Leaves& l) { l[1].index = 7; }, 2, kBadIndex},
      {"leaves 3 and 4 swapped", [](Leaves& l) { std::swap(l[2], l[3]); }, 3, kBadIndex},
      {"leaf 5 removed", [](Leaves& l) { l.erase(l.begin() + 4); }, 5, kBadIndex},
      {"leaf inserted after leaf 2",
       [](Leaves& l) { l.insert(l.begin() + 2, forged_leaf(l[1].leaf_hash, 3)); }, 4, kBadIndex},
      {"leaf 3's prev_hash in upper case",
       [](Leaves& l) {
         // The link is compared as text, so the same hash in capitals does not link, and this is
         // reported before the digest is.
         std::transform(l[2].prev_hash.begin(), l[2].prev_hash.end(), l[2].prev_hash.begin(),
                        [](char c) { return static_cast<char>(std::toupper(c)); });
       },
       3, kBadLink},
      {"leaf 6's hash in upper case",
       [](Leaves& l) {
         std::transform(l[5].leaf_hash.begin(), l[5].leaf_hash.end(), l[5].leaf_hash.begin(),
                        [](char c) { return static_cast<char>(std::toupper(c)); });
       },
       6, kBadHashText},
      {"leaf 6's hash with a 65th digit", [](Leaves& l) { l[5].leaf_hash += '0'; }, 6,
       kBadHashText},
      {"leaf 2's hash one digit short", [](Leaves& l) { l[1].leaf_hash.pop_back(); }, 2,
       kBadHashText},
      {"leaf 1 relinked away from genesis",
       [](Leaves& l) { l[0].prev_hash = std::string(64, '0'); }, 1, kBadLink},
      {"leaf 2 rewritten with its hash recomputed",
       [](Leaves& l) { l[1] = forged_leaf(l[0].leaf_hash, 2); }, 3, kBadLink},
      {"tail cut after leaf 4", [](Leaves& l) { l.resize(4); }, 5, kEndsEarly},
      {"rolled back to nothing", [](Leaves& l) { l.clear(); }, 1, kEndsEarly},
      {"suffix from leaf 5 rewritten and rechained",
       [](Leaves& l) {
         // Leaves 5 and 6 are rebuilt with proper links, so the chain alone holds. The fault is at
         // 6, not 5, because the anchor knows the hash of its own leaf only.
         l.resize(4);
         l.push_back(forged_leaf(l[3].leaf_hash, 5));
         l.push_back(forged_leaf(l[4].leaf_hash, 6));
       },
       6, kAnchorDiffers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so one case's damage never reaches the next.
    Leaves leaves = chain_;
    c.tamper(leaves);
    const auto result = verify_anchor(leaves, anchor_);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (ChainFault{c.position, c.fault}));
  }
}

TEST_F(ChainTampering, ChainAloneCannotSeeACutTail) {
  chain_.resize(3);
  // The first three leaves of a good chain are a good chain themselves; just the anchor's count of
  // 6 shows that something was cut.
  EXPECT_TRUE(verify(chain_).has_value());
  EXPECT_FALSE(verify_anchor(chain_, anchor_).has_value());
}

TEST_F(ChainTampering, AnAnchorStillHoldsAfterTheChainGrows) {
  // The new leaf stands behind the anchored one, and the anchor speaks for leaf 6, so growth does
  // not disturb it.
  const AuditLeaf next = forged_leaf(chain_.back().leaf_hash, 7);
  chain_.push_back(next);
  EXPECT_TRUE(verify_anchor(chain_, anchor_).has_value());
}

TEST_F(ChainTampering, TheEmptyAnchorHoldsForEveryChain) {
  const SpineAnchor empty;  // 0 leaves, "EMPTY"
  EXPECT_EQ(empty.head_hash, kEmptyHead);
  EXPECT_TRUE(verify_anchor(std::vector<AuditLeaf>{}, empty).has_value());
  EXPECT_TRUE(verify_anchor(chain_, empty).has_value());
  // A count of 0 goes with the head "EMPTY" and nothing else; another hash beside it is reported
  // at position 0, before the first leaf.
  EXPECT_EQ(verify_anchor(chain_, SpineAnchor{0, std::string(kGenesisHash)}),
            (std::expected<void, ChainFault>(std::unexpected(ChainFault{0, kAnchorDiffers}))));
}

// What leaf_hash_of hashes, for previous-hash texts of every length (the spine writes 64 or 77
// characters; verifying leaves from elsewhere may bring any): the text, the index, then the time.
TEST(LeafHash, CoversPrevHashIndexAndTimeInOrderForAnyPrevLength) {
  const std::string json = R"({"a":1})";
  // All sixteen bytes of the index and the time differ, so swapping the two fields or reversing
  // their byte order changes the expected digest.
  const std::uint64_t index = 0x0102030405060708;
  const std::int64_t timestamp_ms = 0x1112131415161718;
  const std::string be_index("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  const std::string be_time("\x11\x12\x13\x14\x15\x16\x17\x18", 8);
  // SHA-256 works on blocks of 64 bytes; lengths 0 to 200 put the field boundaries at every offset
  // within a block and spread the input over several of them.
  for (std::size_t length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    const std::string prev(length, 'p');
    EXPECT_EQ(leaf_hash_of(prev, index, timestamp_ms, json),
              hex(platform::Sha256::of(prev + be_index + be_time + json)));
  }
}

}  // namespace
}  // namespace halvercott
