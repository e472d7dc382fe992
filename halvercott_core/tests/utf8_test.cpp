#include "halvercott/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halvercott/spine/business_event.hpp"

namespace halvercott {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::u16string utf16;  // what the console conversion makes of the bytes
};

const Utf8Case kUtf8Cases[] = {
    {"empty", "", true, u""},
    {"ASCII with DEL", "abc\x7F", true, u"abc\x7F"},
    {"smallest two-byte", "\xC2\x80", true, u"\u0080"},
    {"bullet", "\xE2\x80\xA2", true, u"\u2022"},
    {"rupee", "\xE2\x82\xB9", true, u"\u20B9"},
    {"smallest three-byte", "\xE0\xA0\x80", true, u"\u0800"},
    {"last before surrogates", "\xED\x9F\xBF", true, u"\uD7FF"},
    {"first after surrogates", "\xEE\x80\x80", true, u"\uE000"},
    {"smallest four-byte", "\xF0\x90\x80\x80", true, u"\U00010000"},
    {"crown, a surrogate pair", "\xF0\x9F\x91\x91", true, u"\U0001F451"},
    {"largest code point", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
    {"last of the first plane, one UTF-16 unit", "\xEF\xBF\xBF", true, u"\uFFFF"},
    {"lone continuation byte", "\x80", false, u"\uFFFD"},
    {"overlong two-byte", "\xC0\xAF", false, u"\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x9F\xBF", false, u"\uFFFD\uFFFD\uFFFD"},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid lead F5", "\xF5\x80\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"bad third byte", "\xE2\x82\x41", false, u"\uFFFD\uFFFDA"},
    {"bad fourth byte", "\xF0\x9F\x91\xC0", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"truncated at the end", "a\xE2\x82", false, u"a\uFFFD\uFFFD"},
    {"ASCII where a continuation belongs",
     "\xE2"
     "A\xB9",
     false, u"\uFFFDA\uFFFD"},
};

// What to_json writes for a payload that needs no escaping.
std::string payload_json(const std::string& payload) {
  return R"({"AgentActionDispatched":{"agent_id":"","action_name":"","payload_json":")" + payload +
         R"("}})";
}

TEST(Utf8, ValidatesDecodesAndConvertsEachCase) {
  // More plain ASCII than one 16-byte block, the most any fast path skips at once.
  const std::string pad = "padding, padding!";
  for (const Utf8Case& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_to_utf16(c.bytes), c.utf16);
    // Alone, and behind and before a run of ASCII long enough for the many-bytes-at-a-time paths.
    for (const std::string& text : {c.bytes, pad + c.bytes + pad}) {
      EXPECT_EQ(is_valid_utf8(text), c.valid) << text.size();
      const Result<std::string> json = to_json(AgentActionDispatched{"", "", text});
      if (c.valid) {
        EXPECT_EQ(json, Result<std::string>(payload_json(text)));
      } else {
        EXPECT_EQ(json, Result<std::string>(
                            fail(ErrorKind::kInvalidText,
                                 "AgentActionDispatched.payload_json is not valid UTF-8")));
      }
    }
  }
}

TEST(Utf8, DecodesTheFirstSequenceOnly) {
  struct Case {
    const char* name;
    std::string text;
    char32_t code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"empty text", "", 0, 0},
      {"ASCII", "ab", U'a', 1},
      {"crown then more", "\xF0\x9F\x91\x91x", U'\U0001F451', 4},
      {"bad lead",
       "\xFF"
       "a",
       0, 0},
      {"cut-off sequence", "\xF0\x9F\x91", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Sequence decoded = decode_utf8(c.text);
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(decoded.code_point, c.code_point);
  }
}

// A view that ends inside a sequence holds a cut-off sequence, whatever bytes follow it in
// memory: the decoder and the validator look at the view alone.
TEST(Utf8, ReadsNothingPastTheEndOfTheView) {
  const std::string crown = "\xF0\x9F\x91\x91";
  for (std::size_t cut = 1; cut < crown.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string_view view(crown.data(), cut);
    EXPECT_EQ(decode_utf8(view).length, 0u);
    EXPECT_FALSE(is_valid_utf8(view));
    EXPECT_EQ(utf8_to_utf16(view), std::u16string(cut, u'\uFFFD'));
  }
}

}  // namespace
}  // namespace halvercott
