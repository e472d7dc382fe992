#include "halvercott/spine/business_event.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace halvercott {
namespace {

struct JsonCase {
  const char* name;
  BusinessEvent event;
  std::string json;
};

TEST(ToJson, WritesTheCanonicalCompactText) {
  const JsonCase cases[] = {
      {"deal won without GSTIN",
       DealWon{"deal_demo_07", "Demo Customer", std::nullopt, 1250000, "Annual support"},
       R"({"DealWon":{"deal_id":"deal_demo_07","customer_name":"Demo Customer","customer_gstin":null,"amount_paisa":1250000,"description":"Annual support"}})"},
      {"deal won with GSTIN",
       DealWon{"deal_demo_07", "Demo Customer", "27AABCA1234F1Z5", 1250000, "Annual support"},
       R"({"DealWon":{"deal_id":"deal_demo_07","customer_name":"Demo Customer","customer_gstin":"27AABCA1234F1Z5","amount_paisa":1250000,"description":"Annual support"}})"},
      {"voucher created on an empty spine", VoucherCreated{"VCH-DEMO-1", "F8", 50000000, "EMPTY"},
       R"({"VoucherCreated":{"voucher_id":"VCH-DEMO-1","voucher_type":"F8","total_paisa":50000000,"merkle_hash":"EMPTY"}})"},
      {"financials updated", FinancialsUpdated{150000, 0, 2500},
       R"({"FinancialsUpdated":{"cash_in_bank_paisa":150000,"receivables_paisa":0,"payables_paisa":2500}})"},
      {"agent action with a JSON payload",
       AgentActionDispatched{"agent_inv_01", "rebalance", R"({"sku":"A1","qty":5})"},
       R"({"AgentActionDispatched":{"agent_id":"agent_inv_01","action_name":"rebalance","payload_json":"{\"sku\":\"A1\",\"qty\":5}"}})"},
      {"empty texts and the largest amount", AgentActionDispatched{"", "", ""},
       R"({"AgentActionDispatched":{"agent_id":"","action_name":"","payload_json":""}})"},
      {"largest and smallest amounts",
       FinancialsUpdated{std::numeric_limits<std::uint64_t>::max(), 0, 1},
       R"({"FinancialsUpdated":{"cash_in_bank_paisa":18446744073709551615,"receivables_paisa":0,"payables_paisa":1}})"},
      {"empty GSTIN is present, not null", DealWon{"d", "c", "", 0, ""},
       R"({"DealWon":{"deal_id":"d","customer_name":"c","customer_gstin":"","amount_paisa":0,"description":""}})"},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> json = to_json(c.event);
    ASSERT_TRUE(json.has_value()) << json.error();
    EXPECT_EQ(*json, c.json);
  }
}

// The description field of a DealWon shows how one text is escaped.
std::string escaped_description(std::string text) {
  const std::string prefix =
      R"({"DealWon":{"deal_id":"","customer_name":"","customer_gstin":null,"amount_paisa":0,"description":)";
  const Result<std::string> json = to_json(DealWon{"", "", std::nullopt, 0, std::move(text)});
  if (!json) return "error: " + std::string(json.error().message());
  if (json->rfind(prefix, 0) != 0 || !json->ends_with("}}")) return "malformed: " + *json;
  return json->substr(prefix.size(), json->size() - prefix.size() - 2);
}

TEST(ToJson, EscapesByteByByte) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"worked example", "Line1\n\t\"\\\x01/\u20B9", R"("Line1\n\t\"\\\u0001/₹")"},
      {"named escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"NUL", std::string(1, '\0'), R"("\u0000")"},
      {"escape and unit separator in lower-case hex", "\x1B\x1F", R"("\u001b\u001f")"},
      {"slash and DEL unchanged", "/\x7F", "\"/\x7F\""},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"non-ASCII as raw UTF-8", "\u0928\u092E\u0938\u094D\u0924\u0947 \U0001F451",
       "\"\u0928\u092E\u0938\u094D\u0924\u0947 \U0001F451\""},
      {"single quote and ampersand", "'&<>", "\"'&<>\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped_description(c.text), c.written);
  }
}

TEST(ToJson, RefusesTextThatIsNotUtf8AndNamesTheField) {
  struct Case {
    const char* name;
    BusinessEvent event;
    std::string message;
  };
  const std::string bad = "ok\xC3";  // a lead byte with its continuation cut off
  const Case cases[] = {
      {"deal id", DealWon{bad, "c", std::nullopt, 1, "d"}, "DealWon.deal_id is not valid UTF-8"},
      {"GSTIN", DealWon{"d", "c", bad, 1, "d"}, "DealWon.customer_gstin is not valid UTF-8"},
      {"first bad field wins", DealWon{"d", bad, std::nullopt, 1, bad},
       "DealWon.customer_name is not valid UTF-8"},
      {"merkle hash", VoucherCreated{"v", "F8", 1, bad},
       "VoucherCreated.merkle_hash is not valid UTF-8"},
      {"payload", AgentActionDispatched{"a", "b", bad},
       "AgentActionDispatched.payload_json is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> json = to_json(c.event);
    ASSERT_FALSE(json.has_value()) << *json;
    EXPECT_EQ(json.error(), Error(ErrorKind::kInvalidText, c.message));
  }
}

// Every ASCII byte, at every position of texts shorter than, as long as and longer than the
// writer's 16-byte blocks (with a tail it reads overlapping the block before), against the
// escaping table written out by hand; a second byte to escape at the end, and a bad UTF-8 byte,
// must be found wherever the first one stands.
TEST(ToJson, EscapesEveryAsciiByteAtEveryPosition) {
  const auto escape = [](unsigned char byte) -> std::string {
    switch (byte) {
      case '"': return R"(\")";
      case '\\': return R"(\\)";
      case 0x08: return R"(\b)";
      case 0x09: return R"(\t)";
      case 0x0A: return R"(\n)";
      case 0x0C: return R"(\f)";
      case 0x0D: return R"(\r)";
      default: break;
    }
    if (byte >= 0x20) return std::string(1, static_cast<char>(byte));
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("\\u00") + kHex[byte >> 4] + kHex[byte & 0x0F];
  };
  for (const std::size_t length :
       {std::size_t{7}, std::size_t{16}, std::size_t{19}, std::size_t{35}}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (unsigned byte = 0; byte < 0x80; ++byte) {
        SCOPED_TRACE(::testing::Message()
                     << "length " << length << ", byte " << byte << " at " << at);
        std::string text(length, 'a');
        text[at] = static_cast<char>(byte);
        const std::string expected = '"' + std::string(at, 'a') +
                                     escape(static_cast<unsigned char>(byte)) +
                                     std::string(length - at - 1, 'a') + '"';
        ASSERT_EQ(escaped_description(text), expected);
      }
      SCOPED_TRACE(::testing::Message() << "length " << length << ", at " << at);
      std::string two(length, 'a');
      two[at] = '\n';
      two.back() = '"';
      const std::string expected_two =
          at + 1 == length ? R"(\")" : R"(\n)" + std::string(length - at - 2, 'a') + R"(\")";
      EXPECT_EQ(escaped_description(two), '"' + std::string(at, 'a') + expected_two + '"');
      std::string bad(length, 'a');
      bad[at] = '\xFF';
      EXPECT_EQ(escaped_description(bad), "error: DealWon.description is not valid UTF-8");
    }
  }
}

}  // namespace
}  // namespace halvercott
