#include "halvercott/spine/audit_export.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "chain_support.hpp"
#include "halvercott/spine/event_bus.hpp"
#include "spine/export_scan.hpp"
#include "spine/merkle_tree.hpp"

namespace halvercott {

namespace {

// What checking an export says, as halvercott-verify says it: its status and its line.
struct ExportCheck {
  int status = 0;
  std::string message;

  friend bool operator==(const ExportCheck&, const ExportCheck&) = default;
  friend void PrintTo(const ExportCheck& check, std::ostream* out) {
    *out << "status " << check.status << ": " << check.message;
  }
};

using test_support::worked_leaves;
const std::string& kFirstHash = test_support::kWorkedFirstHash;
const std::string& kSecondHash = test_support::kWorkedSecondHash;

// The export of those two leaves, byte for byte (docs/audit-export.md shows the same).
const std::string kWorkedExport =
    "{\"format\":\"halvercott-audit-export\",\"version\":1}\n"
    "{\"index\":1,\"timestamp_ms\":1700000000000,\"prev_hash\":\"GENESIS_LEAF_"
    "0000000000000000000000000000000000000000000000000000000000000000\",\"leaf_hash\":\"" +
    kFirstHash +
    "\",\"event_json\":\"{\\\"FinancialsUpdated\\\":{\\\"cash_in_bank_paisa\\\":150000,"
    "\\\"receivables_paisa\\\":0,\\\"payables_paisa\\\":2500}}\"}\n"
    "{\"index\":2,\"timestamp_ms\":1700000000250,\"prev_hash\":\"" +
    kFirstHash + "\",\"leaf_hash\":\"" + kSecondHash +
    "\",\"event_json\":\"{\\\"AgentActionDispatched\\\":{\\\"agent_id\\\":\\\"agent_inv_01\\\","
    "\\\"action_name\\\":\\\"rebalance\\\",\\\"payload_json\\\":"
    "\\\"{\\\\\\\"sku\\\\\\\":\\\\\\\"A1\\\\\\\",\\\\\\\"qty\\\\\\\":5}\\\"}}\"}\n";

// The same two leaves in the version written now: the header says 2, and the tree head follows.
// The root, worked out by hand on the format page: SHA-256(01 || L1 || L2), where L1 and L2 are
// SHA-256(00 || digest) of the two leaves' digests.
const std::string kWorkedRoot = "1143defa935f9ec661a895a8d797c02aaef4ae82527cd9e5fe610268be5d0e56";
const std::string kWorkedExportV2 = "{\"format\":\"halvercott-audit-export\",\"version\":2}\n" +
                                    kWorkedExport.substr(kWorkedExport.find('\n') + 1) +
                                    "{\"tree_size\":2,\"tree_root\":\"" + kWorkedRoot + "\"}\n";

std::string export_of(std::span<const AuditLeaf> leaves) {
  std::ostringstream out;
  EXPECT_TRUE(write_audit_export(out, leaves).has_value());
  return out.str();
}

Result<ExportSummary> check_result(const std::string& text,
                                   std::optional<SpineAnchor> anchor = std::nullopt) {
  std::istringstream in(text);
  return check_audit_export(in, anchor);
}

ExportCheck check(const std::string& text, std::optional<SpineAnchor> anchor = std::nullopt) {
  const Result<ExportSummary> result = check_result(text, std::move(anchor));
  if (!result)
    return ExportCheck{export_check_status(result), std::string(result.error().message())};
  return ExportCheck{0, "verified " + std::to_string(result->leaf_count) + " leaves, head " +
                            result->head_hash + ", root " + merkle_hash_text(result->tree.root)};
}

std::vector<AuditLeaf> read_all(const std::string& text) {
  std::istringstream in(text);
  AuditExportReader reader(in);
  std::vector<AuditLeaf> leaves;
  for (;;) {
    Result<std::optional<AuditLeaf>> next = reader.next();
    EXPECT_TRUE(next.has_value()) << next.error();
    if (!next || !*next) return leaves;
    leaves.push_back(std::move(**next));
  }
}

// The export's lines, and a way to put them back together.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(AuditExport, WritesTheWorkedExampleByteForByte) {
  const std::vector<AuditLeaf> leaves = worked_leaves();
  ASSERT_EQ(leaves.back().leaf_hash, kSecondHash);
  EXPECT_EQ(export_of(leaves), kWorkedExportV2);
  EXPECT_EQ(export_of({}),
            "{\"format\":\"halvercott-audit-export\",\"version\":2}\n"
            "{\"tree_size\":0,\"tree_root\":"
            "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"}\n");
}

TEST(AuditExport, ReadsBothVersionsAndChecksTheTreeHead) {
  const TreeHead worked{2, *parse_merkle_hash(kWorkedRoot)};
  EXPECT_EQ(check_result(kWorkedExport), (ExportSummary{2, kSecondHash, worked}));
  EXPECT_EQ(check_result(kWorkedExportV2), (ExportSummary{2, kSecondHash, worked}));
  std::istringstream in(kWorkedExportV2);
  AuditExportReader reader(in);
  EXPECT_EQ(reader.tree_head(), std::nullopt);
  while (reader.next().value()) {
  }
  EXPECT_EQ(reader.version(), 2u);
  EXPECT_EQ(reader.tree_head(), worked);

  const std::vector<std::string> lines = lines_of(kWorkedExportV2);
  const std::string root_zero = R"({"tree_size":2,"tree_root":")" + std::string(64, '0') + "\"}";
  const std::string size_three = R"({"tree_size":3,"tree_root":")" + kWorkedRoot + "\"}";
  const struct {
    const char* name;
    std::string text;
    ExportCheck outcome;
  } cases[] = {
      {"a tree head of another size",
       joined({lines[0], lines[1], lines[2], size_three}),
       {1, "tree head: tree_size 3 is not the number of leaves, 2"}},
      {"a tree head of another root",
       joined({lines[0], lines[1], lines[2], root_zero}),
       {1, "tree head: tree_root does not match the leaves"}},
      {"no tree head",
       joined({lines[0], lines[1], lines[2]}),
       {2, "line 3: the export ends without its tree head"}},
      {"a line after the tree head",
       joined({lines[0], lines[1], lines[2], lines[3], lines[1]}),
       {2, "line 5: a line after the tree head"}},
      {"a tree head in version 1",
       joined({lines_of(kWorkedExport)[0], lines[1], lines[3]}),
       {2, R"(line 3: unknown field "tree_size")"}},
      {"a root in upper case",
       joined({lines[0], R"({"tree_size":0,"tree_root":")" + std::string(64, 'E') + "\"}"}),
       {2, R"(line 2: field "tree_root" is not 64 lower-case hexadecimal digits)"}},
      {"version 0",
       joined({R"({"format":"halvercott-audit-export","version":0})"}),
       {2, "line 1: version 0 is not supported (this reader reads versions 1 to 2)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.text), c.outcome);
  }
}

TEST(AuditExport, RoundTripsAPublishedChain) {
  EventBus bus = EventBus::create(fixed_wall_clock(1765000000123));
  for (int i = 0; i < 50; ++i) {
    (void)bus.publish(AgentActionDispatched{"agent_\u20B9_" + std::to_string(i), "say",
                                            "line\none \"quoted\" \\ \x01 \U0001F451"});
  }
  const std::vector<AuditLeaf> leaves = bus.spine().leaves();
  const std::string text = export_of(leaves);
  const std::vector<AuditLeaf> back = read_all(text);
  EXPECT_EQ(back, leaves);
  EXPECT_TRUE(verify_anchor(back, bus.spine().anchor()).has_value());
  EXPECT_EQ(export_of(back), text);
  EXPECT_EQ(check(text, bus.spine().anchor()),
            (ExportCheck{0, "verified 50 leaves, head " + bus.head_hash() + ", root " +
                                merkle_hash_text(bus.spine().tree_head().root)}));
}

TEST(AuditExport, RefusesInputThatIsNotAnExport) {
  const std::vector<std::string> good = lines_of(kWorkedExport);
  const std::string header = good[0] + "\n";
  const std::string leaf_start =
      R"({"index":1,"timestamp_ms":1700000000000,"prev_hash":"p","leaf_hash":"h")";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"empty input", "", "line 1: no header: the input is empty"},
      {"another format",
       R"({"format":"csv","version":1})"
       "\n",
       R"(line 1: not a halvercott-audit-export (format "csv"))"},
      {"a later version",
       R"({"format":"halvercott-audit-export","version":3})"
       "\n",
       "line 1: version 3 is not supported (this reader reads versions 1 to 2)"},
      {"header without version",
       R"({"format":"halvercott-audit-export"})"
       "\n",
       R"(line 1: missing field "version")"},
      {"header is a leaf", good[1] + "\n", R"(line 1: unknown field "index")"},
      {"not JSON", header + "{\"index\":1,\n", "line 2: not JSON (syntax error at byte 12)"},
      {"an empty line", header + "\n", "line 2: not JSON (syntax error at byte 1)"},
      {"a line of white space", header + " \t\r\n", "line 2: not JSON (syntax error at byte 4)"},
      {"a byte-order mark before a leaf", header + "\xEF\xBB\xBF" + good[1] + "\n",
       "line 2: not JSON (a byte-order mark, allowed only before the header)"},
      {"version minus zero",
       R"({"format":"halvercott-audit-export","version":-0})"
       "\n",
       "line 1: version 0 is not supported (this reader reads versions 1 to 2)"},
      {"an array", header + "[1,2]\n", "line 2: not a JSON object"},
      {"a number", header + "7\n", "line 2: not a JSON object"},
      {"trailing text", header + good[1] + " x\n", "line 2: not JSON (syntax error at byte 332)"},
      {"not UTF-8", header + leaf_start + ",\"event_json\":\"\xC3\"}\n",
       "line 2: text is not UTF-8"},
      {"missing field", header + leaf_start + "}\n", R"(line 2: missing field "event_json")"},
      {"extra field",
       header + leaf_start +
           R"(,"event_json":"","note":1})"
           "\n",
       R"(line 2: unknown field "note")"},
      {"field twice",
       header + leaf_start +
           R"(,"event_json":"","index":1})"
           "\n",
       R"(line 2: field "index" appears twice)"},
      {"index as text",
       header + R"({"index":"1","timestamp_ms":0,"prev_hash":"","leaf_hash":"","event_json":""})"
                "\n",
       R"(line 2: field "index" is not an integer)"},
      {"index with a fraction",
       header + R"({"index":1.5,"timestamp_ms":0,"prev_hash":"","leaf_hash":"","event_json":""})"
                "\n",
       R"(line 2: field "index" is not an integer)"},
      {"negative index",
       header + R"({"index":-1,"timestamp_ms":0,"prev_hash":"","leaf_hash":"","event_json":""})"
                "\n",
       R"(line 2: field "index" is out of range)"},
      {"index past 64 bits",
       header +
           R"({"index":18446744073709551616,"timestamp_ms":0,"prev_hash":"","leaf_hash":"","event_json":""})"
           "\n",
       R"(line 2: field "index" is out of range)"},
      {"a number past what a double holds",
       header + R"({"index":1e400,"timestamp_ms":0,"prev_hash":"","leaf_hash":"","event_json":""})"
                "\n",
       R"(line 2: field "index" is out of range)"},
      {"an integer of 309 digits",
       header + R"({"index":1,"timestamp_ms":)" + std::string(309, '9') +
           R"(,"prev_hash":"","leaf_hash":"","event_json":""})"
           "\n",
       R"(line 2: field "timestamp_ms" is out of range)"},
      {"time past 63 bits",
       header +
           R"({"index":1,"timestamp_ms":9223372036854775808,"prev_hash":"","leaf_hash":"","event_json":""})"
           "\n",
       R"(line 2: field "timestamp_ms" is out of range)"},
      {"hash as a number",
       header + R"({"index":1,"timestamp_ms":0,"prev_hash":"","leaf_hash":5,"event_json":""})"
                "\n",
       R"(line 2: field "leaf_hash" is not a string)"},
      {"event as an object",
       header +
           R"({"index":1,"timestamp_ms":0,"prev_hash":"","leaf_hash":"","event_json":{"a":[1]}})"
           "\n",
       R"(line 2: field "event_json" is not a string)"},
      {"bad line after good ones", joined({good[0], good[1], good[2], "null"}),
       "line 4: not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.text), (ExportCheck{2, c.message}));
  }
}

// Checking a line for a repeated member takes time linear in the line, whatever it holds. A
// million distinct members (12 MB): compared pairwise, that is 5 * 10^11 comparisons, hours, far
// past the test's time limit; as it is, about a second.
TEST(AuditExport, ReadsALineOfAMillionMembersInLinearTime) {
  std::string line = "{";
  for (int i = 0; i < 1'000'000; ++i) line += "\"k" + std::to_string(i) + "\":0,";
  line.back() = '}';
  ASSERT_LT(line.size(), kAuditExportMaxLine);
  const std::string header = lines_of(kWorkedExport)[0];
  EXPECT_EQ(check(joined({header, line})), (ExportCheck{2, R"(line 2: unknown field "k0")"}));
  line.insert(line.size() - 1, ",\"k999999\":1");
  EXPECT_EQ(check(joined({header, line})),
            (ExportCheck{2, R"(line 2: field "k999999" appears twice)"}));
}

// Leaf lines written as the writer writes them are read without the general JSON parser; every
// such line must read as the general parser reads it, and anything else must be left to it.
TEST(AuditExport, ReadsLeafLinesAsWrittenLikeTheGeneralParser) {
  const std::string head = R"({"index":7,"timestamp_ms":)";
  const std::string hashes = R"(,"prev_hash":"p","leaf_hash":"h","event_json":")";
  const struct {
    const char* name;
    std::string line;
    bool quick;  // read without the general parser
  } cases[] = {
      {"the worked example's first leaf", lines_of(kWorkedExport)[1], true},
      {"the worked example's second leaf", lines_of(kWorkedExport)[2], true},
      {"every simple escape", head + "0" + hashes + R"(\"\\\/\b\f\n\r\t"})", true},
      {"unicode escapes of one to three bytes", head + "0" + hashes + R"(\u0000\u00e9\u20B9"})",
       true},
      {"the largest index", R"({"index":18446744073709551615,"timestamp_ms":0)" + hashes + R"("})",
       true},
      {"the earliest time", head + "-9223372036854775808" + hashes + R"("})", true},
      {"the latest time", head + "9223372036854775807" + hashes + R"("})", true},
      {"a surrogate pair", head + "1" + hashes + R"(\ud83d\udc51"})", false},
      {"a lone surrogate", head + "1" + hashes + R"(\ud83d"})", false},
      {"an index with a leading zero", R"({"index":07,"timestamp_ms":1)" + hashes + R"("})", false},
      {"an index past 64 bits",
       R"({"index":18446744073709551616,"timestamp_ms":1)" + hashes + R"("})", false},
      {"minus zero", head + "-0" + hashes + R"("})", false},
      {"a time before the earliest", head + "-9223372036854775809" + hashes + R"("})", false},
      {"a time past the latest", head + "9223372036854775808" + hashes + R"("})", false},
      {"a fraction", head + "1.0" + hashes + R"("})", false},
      {"a control character", head + "1" + hashes + "\x01\"}", false},
      {"a bad escape", head + "1" + hashes + R"(\x"})", false},
      {"a space", R"({"index": 7,"timestamp_ms":1)" + hashes + R"("})", false},
      {"another order", R"({"timestamp_ms":1,"index":7)" + hashes + R"("})", false},
      {"text after the object", head + "1" + hashes + R"("} )", false},
      {"no closing brace", head + "1" + hashes + R"(")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AuditLeaf> quick = read_leaf_line_as_written(c.line);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
      EXPECT_EQ(read_leaf_line(c.line), Result<AuditLeaf>(*quick));
    }
  }
}

TEST(AuditExport, TakesALineUpToTheLimitAndRefusesALongerOne) {
  const std::string header = lines_of(kWorkedExport)[0];
  // {"x":"aaa…"} of exactly the limit: read, then refused for its member, not for its length.
  std::string line = R"({"x":")" + std::string(kAuditExportMaxLine - 8, 'a') + R"("})";
  ASSERT_EQ(line.size(), kAuditExportMaxLine);
  EXPECT_EQ(check(joined({header, line})), (ExportCheck{2, R"(line 2: unknown field "x")"}));
  line.insert(6, "a");
  EXPECT_EQ(check(joined({header, line})), (ExportCheck{2, "line 2: longer than 16777216 bytes"}));
  // A carriage return before the line feed is part of the line, and counts.
  line.erase(6, 2);
  EXPECT_EQ(check(joined({header, line + "\r"})), (ExportCheck{2, R"(line 2: unknown field "x")"}));
  EXPECT_EQ(check(joined({header, line + " \r"})),
            (ExportCheck{2, "line 2: longer than 16777216 bytes"}));
}

TEST(AuditExport, ReadsALastLineWithoutItsLineFeed) {
  std::string text = kWorkedExportV2;
  text.pop_back();
  EXPECT_EQ(check(text).status, 0);
  text = kWorkedExport;
  text.pop_back();
  EXPECT_EQ(read_all(text), worked_leaves());
}

// A stream that hands out `good` bytes and then fails, as a disk read error does.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string good) : good_(std::move(good)) {
    setg(good_.data(), good_.data(), good_.data() + good_.size());
  }

 protected:
  int_type underflow() override { throw std::ios_base::failure("read error"); }

 private:
  std::string good_;
};

TEST(AuditExport, ReportsAReadErrorInsteadOfTakingItForTheEnd) {
  FailingBuffer buffer(kWorkedExportV2.substr(0, kWorkedExportV2.find('\n') + 1));
  std::istream in(&buffer);
  const Result<ExportSummary> result = check_audit_export(in, std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), Error(ErrorKind::kIoError, "line 1: cannot read the input"));
}

TEST(AuditExport, WritesNoLineForALeafItCannotWrite) {
  std::vector<AuditLeaf> leaves = worked_leaves();
  leaves[1].event_json += "\xFF";
  std::ostringstream out;
  EXPECT_EQ(write_audit_export(out, leaves),
            Status(fail(ErrorKind::kInvalidText, "leaf 2: event_json is not valid UTF-8")));
  EXPECT_EQ(out.str(), joined({lines_of(kWorkedExportV2)[0], lines_of(kWorkedExportV2)[1]}));
}

// A chain of six leaves exported, then damaged as text.
class TamperedExport : public ::testing::Test {
 protected:
  void SetUp() override {
    EventBus bus = EventBus::create(fixed_wall_clock(1765000000000));
    for (Paisa i = 1; i <= 6; ++i) (void)bus.publish(FinancialsUpdated{i, 0, 0});
    leaves_ = bus.spine().leaves();
    anchor_ = bus.spine().anchor();
    lines_ = lines_of(export_of(leaves_));  // lines_[n] is leaf n
  }

  // The export with leaf `n` replaced by `leaf`, written as the library writes it.
  std::string with_leaf(std::size_t n, const AuditLeaf& leaf) const {
    std::vector<std::string> lines = lines_;
    lines[n] = lines_of(export_of(std::vector<AuditLeaf>{leaf}))[1];
    return joined(lines);
  }

  std::vector<AuditLeaf> leaves_;
  SpineAnchor anchor_;
  std::vector<std::string> lines_;
};

TEST_F(TamperedExport, EachTamperingIsFoundAtItsLeaf) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    std::string message;
  };
  const Case cases[] = {
      {"one byte of leaf 3's event",
       [&] {
         std::vector<std::string> lines = lines_;
         lines[3].replace(lines[3].find("\\\"cash_in_bank_paisa\\\":3"), 25,
                          "\\\"cash_in_bank_paisa\\\":4");
         return joined(lines);
       },
       "leaf 3: leaf_hash does not match the leaf's bytes"},
      {"leaf 4's time",
       [&] {
         AuditLeaf leaf = leaves_[3];
         ++leaf.timestamp_ms;
         return with_leaf(4, leaf);
       },
       "leaf 4: leaf_hash does not match the leaf's bytes"},
      {"leaf 2's index",
       [&] {
         AuditLeaf leaf = leaves_[1];
         leaf.index = 9;
         return with_leaf(2, leaf);
       },
       "leaf 2: index is not the leaf's position"},
      {"leaf 5's line removed",
       [&] {
         std::vector<std::string> lines = lines_;
         lines.erase(lines.begin() + 5);
         return joined(lines);
       },
       "leaf 5: index is not the leaf's position"},
      {"lines of leaves 2 and 3 swapped",
       [&] {
         std::vector<std::string> lines = lines_;
         std::swap(lines[2], lines[3]);
         return joined(lines);
       },
       "leaf 2: index is not the leaf's position"},
      {"tail cut after leaf 4, with the tree head of four leaves",
       [&] { return export_of(std::vector<AuditLeaf>(leaves_.begin(), leaves_.begin() + 4)); },
       "leaf 5: chain ends before the anchored leaf"},
      {"suffix from leaf 5 rewritten and rechained",
       [&] {
         std::vector<AuditLeaf> leaves(leaves_.begin(), leaves_.begin() + 4);
         leaves.push_back(test_support::forged_leaf(leaves[3].leaf_hash, 5));
         leaves.push_back(test_support::forged_leaf(leaves[4].leaf_hash, 6));
         return export_of(leaves);
       },
       "leaf 6: anchored leaf has a different hash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.text(), anchor_), (ExportCheck{1, c.message}));
  }
  EXPECT_EQ(check(joined(lines_), anchor_).status, 0);
}

// Reading stops at the first fault in the export's order of lines: a line that is not a leaf
// (status 2), a leaf that does not hold or, at the anchored leaf, the anchor (status 1); the
// tree head last. Within a leaf, its own four checks come first, in the order the page gives.
TEST_F(TamperedExport, NamesTheFirstFaultInTheExportsOrder) {
  const auto broken = [](AuditLeaf leaf) {
    leaf.event_json += " ";
    return leaf;
  };
  const auto with_line = [&](std::vector<std::string> lines, std::size_t n, std::string line) {
    lines[n] = std::move(line);
    return joined(lines);
  };
  const AuditLeaf forged1 = test_support::forged_leaf(std::string(kGenesisHash), 1);
  const AuditLeaf forged2 = test_support::forged_leaf(forged1.leaf_hash, 2);
  const AuditLeaf forged3 = test_support::forged_leaf(forged2.leaf_hash, 3);
  const std::string genesis(kGenesisHash);
  const SpineAnchor at_leaf_1{1, leaves_[0].leaf_hash};
  const SpineAnchor at_leaf_4{4, leaves_[3].leaf_hash};
  struct Case {
    const char* name;
    std::string text;
    SpineAnchor anchor;
    ExportCheck expected;
  };
  const std::vector<std::string> rechained =
      lines_of(export_of(std::vector<AuditLeaf>{forged1, broken(forged2), forged3}));
  const Case cases[] = {
      {"rechained from leaf 1 against an anchor at 1, leaf 2 broken, a later line not JSON",
       with_line(rechained, 3, "null"),
       at_leaf_1,
       {1, "leaf 1: anchored leaf has a different hash"}},
      {"leaf 2 broken before the anchored leaf 4",
       with_leaf(2, broken(leaves_[1])),
       at_leaf_4,
       {1, "leaf 2: leaf_hash does not match the leaf's bytes"}},
      {"a line that is not a leaf before a broken leaf",
       with_line(lines_of(with_leaf(3, broken(leaves_[2]))), 2, "null"),
       anchor_,
       {2, "line 3: not a JSON object"}},
      {"a broken leaf before a line that is not a leaf",
       with_line(lines_of(with_leaf(2, broken(leaves_[1]))), 3, "null"),
       anchor_,
       {1, "leaf 2: leaf_hash does not match the leaf's bytes"}},
      {"the anchored leaf failing its own checks too",
       with_leaf(4, broken(leaves_[3])),
       at_leaf_4,
       {1, "leaf 4: leaf_hash does not match the leaf's bytes"}},
      {"cut after leaf 4, the tree head of six left: the anchor first",
       [&] {
         std::vector<std::string> lines = lines_;
         lines.erase(lines.begin() + 5, lines.begin() + 7);
         return joined(lines);
       }(),
       anchor_,
       {1, "leaf 5: chain ends before the anchored leaf"}},
      {"the four checks: index first",
       with_leaf(1, AuditLeaf{"x", "e", std::string(64, 'A'), 2, 0}),
       anchor_,
       {1, "leaf 1: index is not the leaf's position"}},
      {"the four checks: then the hash text",
       with_leaf(1, AuditLeaf{"x", "e", std::string(64, 'A'), 1, 0}),
       anchor_,
       {1, "leaf 1: leaf_hash is not 64 lower-case hexadecimal digits"}},
      {"the four checks: then the link",
       with_leaf(1, AuditLeaf{"x", "e", std::string(64, 'a'), 1, 0}),
       anchor_,
       {1, "leaf 1: prev_hash does not link to the previous leaf"}},
      {"the four checks: the digest last",
       with_leaf(1, AuditLeaf{genesis, "e", std::string(64, 'a'), 1, 0}),
       anchor_,
       {1, "leaf 1: leaf_hash does not match the leaf's bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.text, c.anchor), c.expected);
  }
}

// What a checker written from the format page alone must decide, decided as the page says.
TEST(AuditExport, ReadsTheFormatsEdgesAsThePageSays) {
  const std::string genesis(kGenesisHash);
  const std::string empty_root = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const std::string empty = export_of({});
  const AuditLeaf at_zero = test_support::forged_leaf(genesis, 1, 0);
  AuditLeaf not_json = test_support::forged_leaf(genesis, 1);
  not_json.event_json = "not JSON {";
  not_json.leaf_hash = leaf_hash_of(genesis, 1, not_json.timestamp_ms, not_json.event_json);
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  const auto verified = [](const AuditLeaf& last, std::string_view root) {
    return ExportCheck{0,
                       "verified 1 leaves, head " + last.leaf_hash + ", root " + std::string(root)};
  };
  const std::string at_zero_root = merkle_hash_text(tree_leaf_of_chain_hash(at_zero.leaf_hash));
  struct Case {
    const char* name;
    std::string text;
    std::optional<SpineAnchor> anchor;
    ExportCheck expected;
  };
  const Case cases[] = {
      {"the empty chain's head is EMPTY",
       empty,
       SpineAnchor{0, "EMPTY"},
       {0, "verified 0 leaves, head EMPTY, root " + empty_root}},
      {"a tree size of minus zero",
       replaced(empty, "\"tree_size\":0", "\"tree_size\":-0"),
       std::nullopt,
       {0, "verified 0 leaves, head EMPTY, root " + empty_root}},
      {"a byte-order mark before the header",
       "\xEF\xBB\xBF" + kWorkedExportV2,
       std::nullopt,
       {0, "verified 2 leaves, head " + kSecondHash + ", root " + kWorkedRoot}},
      {"carriage returns before the line feeds",
       replaced(kWorkedExportV2, "\n", "\r\n"),
       std::nullopt,
       {0, "verified 2 leaves, head " + kSecondHash + ", root " + kWorkedRoot}},
      {"a time of minus zero is 0",
       replaced(export_of(std::vector<AuditLeaf>{at_zero}), "\"timestamp_ms\":0,",
                "\"timestamp_ms\":-0,"),
       std::nullopt, verified(at_zero, at_zero_root)},
      {"an index of minus zero is 0",
       replaced(export_of(std::vector<AuditLeaf>{at_zero}), "\"index\":1,", "\"index\":-0,"),
       std::nullopt,
       {1, "leaf 1: index is not the leaf's position"}},
      {"an event_json that is not JSON", export_of(std::vector<AuditLeaf>{not_json}), std::nullopt,
       verified(not_json, merkle_hash_text(tree_leaf_of_chain_hash(not_json.leaf_hash)))},
      {"an anchor past the end names the first missing leaf",
       kWorkedExportV2,
       SpineAnchor{5, kSecondHash},
       {1, "leaf 3: chain ends before the anchored leaf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.text, c.anchor), c.expected);
  }
}

TEST(AuditExport, ReadsAnchorsWrittenAsCountAndHash) {
  constexpr ErrorKind kInvalid = ErrorKind::kInvalidArgument;
  struct Case {
    const char* name;
    std::string text;
    Result<SpineAnchor> anchor;
  };
  const Case cases[] = {
      {"two leaves", "2:" + kSecondHash, SpineAnchor{2, kSecondHash}},
      {"the empty chain", "0:EMPTY", SpineAnchor{0, "EMPTY"}},
      {"leading zeros", "002:" + kSecondHash, SpineAnchor{2, kSecondHash}},
      {"the largest count", "18446744073709551615:" + kSecondHash,
       SpineAnchor{18446744073709551615u, kSecondHash}},
      {"a count past 64 bits", "18446744073709551616:" + kSecondHash,
       fail(kInvalid, "the anchor's count is not a whole number")},
      {"a plus sign", "+2:" + kSecondHash,
       fail(kInvalid, "the anchor's count is not a whole number")},
      {"a second colon", "2:" + kSecondHash + ":",
       fail(kInvalid, "the anchor's hash is not 64 lower-case hexadecimal digits")},
      {"no colon", "2", fail(kInvalid, "an anchor is COUNT:HASH")},
      {"no count", ":" + kSecondHash, fail(kInvalid, "the anchor's count is not a whole number")},
      {"negative count", "-1:" + kSecondHash,
       fail(kInvalid, "the anchor's count is not a whole number")},
      {"a count with a letter after it", "2x:" + kSecondHash,
       fail(kInvalid, "the anchor's count is not a whole number")},
      {"upper-case hash", "2:" + std::string(64, 'A'),
       fail(kInvalid, "the anchor's hash is not 64 lower-case hexadecimal digits")},
      {"hash at count 0", "0:" + kSecondHash,
       fail(kInvalid, "the anchor's hash at count 0 is EMPTY")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<SpineAnchor> parsed = parse_anchor(c.text);
    ASSERT_EQ(parsed.has_value(), c.anchor.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->leaf_count, c.anchor->leaf_count);
      EXPECT_EQ(parsed->head_hash, c.anchor->head_hash);
    } else {
      EXPECT_EQ(parsed.error(), c.anchor.error());
    }
  }
}

// A caller tells what went wrong by the kind: input that is not an export, a version it cannot
// read, a chain that does not hold, an anchor it does not reach.
TEST(AuditExport, NamesTheKindOfEachFailure) {
  const std::vector<std::string> good = lines_of(kWorkedExport);
  std::string tampered = kWorkedExport;
  tampered[tampered.rfind("rebalance")] = 'R';
  const struct {
    const char* name;
    std::string text;
    std::optional<SpineAnchor> anchor;
    ErrorKind kind;
  } cases[] = {
      {"not JSON", good[0] + "\n{\n", std::nullopt, ErrorKind::kMalformed},
      {"a newer version",
       R"({"format":"halvercott-audit-export","version":3})"
       "\n",
       std::nullopt, ErrorKind::kUnsupportedVersion},
      {"a leaf's bytes changed", tampered, std::nullopt, ErrorKind::kChainBroken},
      {"the anchor past the end", kWorkedExport, SpineAnchor{3, kSecondHash},
       ErrorKind::kAnchorMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<ExportSummary> result = check_result(c.text, c.anchor);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), c.kind);
  }
  EXPECT_EQ(check_result(kWorkedExport).value().head_hash, kSecondHash);
}

#if defined(HALVERCOTT_VERIFY) && !defined(_WIN32)
// The tool itself, run on files: its output and its exit status.
TEST(HalvercottVerify, ReportsOnAnExportFileWithItsStatus) {
  const std::string path = ::testing::TempDir() + "halvercott_export_" + std::to_string(::getpid());
  const std::string out_path = path + ".out";
  // Runs the tool with `arguments` (a shell's words, "FILE" standing for the file holding
  // `text`) and gives its status and all it printed (or, unless `with_errors`, all it printed
  // on standard output).
  const auto shell = [&](const std::string& text, std::string arguments, bool with_errors = true) {
    std::ofstream(path, std::ios::binary) << text;
    for (std::size_t at; (at = arguments.find("FILE")) != std::string::npos;) {
      arguments.replace(at, 4, path);
    }
    const std::string command = std::string(HALVERCOTT_VERIFY) + " " + arguments + " > " +
                                out_path + (with_errors ? " 2>&1" : " 2>/dev/null");
    const int status = std::system(command.c_str());
    std::ifstream in(out_path);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ExportCheck{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  };
  const auto run = [&](const std::string& text, const std::string& args) {
    return shell(text, args + " FILE");
  };
  std::string tampered = kWorkedExport;
  tampered[tampered.rfind("rebalance")] = 'R';
  EXPECT_EQ(run(kWorkedExport, ""), (ExportCheck{0, "verified 2 leaves, head " + kSecondHash +
                                                        ", root " + kWorkedRoot + "\n"}));
  EXPECT_EQ(run(kWorkedExportV2, "").status, 0);
  EXPECT_EQ(run(kWorkedExport, "--anchor 2:" + kSecondHash).status, 0);
  EXPECT_EQ(run(kWorkedExport, "--anchor 3:" + kSecondHash),
            (ExportCheck{1, "leaf 3: chain ends before the anchored leaf\n"}));
  EXPECT_EQ(run(tampered, ""),
            (ExportCheck{1, "leaf 2: leaf_hash does not match the leaf's bytes\n"}));
  EXPECT_EQ(run("{}\n", ""),
            (ExportCheck{2, "halvercott-verify: line 1: missing field \"format\"\n"}));
  EXPECT_EQ(run(kWorkedExport, "--anchor 2").status, 2);
  // A finding goes to standard output, a problem with the input to standard error.
  EXPECT_EQ(shell(tampered, "FILE", false),
            (ExportCheck{1, "leaf 2: leaf_hash does not match the leaf's bytes\n"}));
  EXPECT_EQ(shell("{}\n", "FILE", false), (ExportCheck{2, ""}));
  EXPECT_EQ(run("", "--version"),
            (ExportCheck{0, std::string("halvercott-verify ") + HALVERCOTT_VERSION + "\n"}));
  const ExportCheck help = run("", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(
      help.message.starts_with("usage: halvercott-verify [--anchor COUNT:HASH] [FILE | -]\n"))
      << help.message;
  EXPECT_EQ(run("", "--unknown").status, 2);
  EXPECT_EQ(shell("", "FILE.missing"),
            (ExportCheck{2, "halvercott-verify: cannot open " + path +
                                ".missing: No such file or directory\n"}));
  // With an anchor at leaf 1 the first fault is there, though leaf 2 and a later line fail too.
  EXPECT_EQ(run(tampered + "null\n", "--anchor 1:" + kSecondHash),
            (ExportCheck{1, "leaf 1: anchored leaf has a different hash\n"}));
  EXPECT_EQ(
      shell(kWorkedExport, "FILE --anchor"),
      (ExportCheck{2, "halvercott-verify: --anchor needs COUNT:HASH\n" +
                          std::string(help.message.substr(0, help.message.find("\n\n") + 1))}));
  EXPECT_EQ(
      shell(kWorkedExportV2, "--anchor 2:" + kSecondHash + " - < FILE"),
      (ExportCheck{0, "verified 2 leaves, head " + kSecondHash + ", root " + kWorkedRoot + "\n"}));
  EXPECT_EQ(shell(kWorkedExportV2, "< FILE").status, 0);

  // Proofs: written from an export, checked on their own.
  const ExportCheck inclusion = run(kWorkedExportV2, "inclusion 2");
  ASSERT_EQ(inclusion.status, 0) << inclusion.message;
  EXPECT_EQ(run(inclusion.message, "proof"),
            (ExportCheck{0, "leaf 2 is in the tree of 2 leaves with root " + kWorkedRoot + "\n"}));
  std::string forged = inclusion.message;
  forged.replace(forged.find("rebalance"), 9, "Rebalance");
  EXPECT_EQ(run(forged, "proof"),
            (ExportCheck{1, "the proof does not hold: the path does not lead to the root\n"}));
  const ExportCheck consistency = run(kWorkedExportV2, "consistency 1");
  ASSERT_EQ(consistency.status, 0) << consistency.message;
  EXPECT_EQ(run(consistency.message, "proof").status, 0);
  EXPECT_EQ(run(kWorkedExportV2, "inclusion 3"),
            (ExportCheck{2, "halvercott-verify: leaf 3 is not in the export of 2 leaves\n"}));
  EXPECT_EQ(run(tampered, "inclusion 1"),
            (ExportCheck{1, "leaf 2: leaf_hash does not match the leaf's bytes\n"}));
  EXPECT_EQ(run(kWorkedExportV2, "inclusion x").status, 2);
  EXPECT_EQ(run(kWorkedExportV2, "consistency -1").status, 2);
  EXPECT_EQ(run(kWorkedExportV2, "proof"),
            (ExportCheck{2, "halvercott-verify: not JSON (syntax error at byte 50)\n"}));
  std::remove(path.c_str());
  std::remove(out_path.c_str());
}
#endif

}  // namespace
}  // namespace halvercott
