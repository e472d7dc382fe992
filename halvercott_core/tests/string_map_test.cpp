#include "common/string_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace halvercott {
namespace {

// The reference vectors published with SipHash-2-4: key 00 01 .. 0f, message 00 01 .. (n - 1).
TEST(SipHash, MatchesThePublishedReferenceVectors) {
  const SipKey key{0x0706050403020100, 0x0F0E0D0C0B0A0908};
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0x726FDB47DD0E0E31},
      {1, 0x74F839C593DC67FD},
      {2, 0x0D6C8009D9A94F5A},
      {3, 0x85676696D7FB7E2D},
      {4, 0xCF2794E0277187B7},
      {5, 0x18765564CD99A68D},
      {6, 0xCBC9466E58FEE3CE},
      {7, 0xAB0200F58B01D137},
      {8, 0x93F5F5799A932462},
      {9, 0x9E0082DF0BA9E4B0},
      {10, 0x7A5DBBC594DDB9F3},
      {11, 0xF4B32F46226BADA7},
      {12, 0x751E8FBC860EE5FB},
      {13, 0x14EA5627C0843D90},
      {14, 0xF723CA908E7AF2EE},
      {15, 0xA129CA6149BE45E5},
      {63, 0x958A324CEB064572},
      // Longer messages (bytes counting on past ff from 00), whose length byte is the length
      // modulo 256: worked out with a separate implementation of the published algorithm that
      // reproduces the vectors above.
      {127, 0x9E7DB1BA81DC7E3A},
      {128, 0xDEB79E256C8736AE},
      {129, 0x10498D0645502CF8},
      {255, 0xA9C169FEC74DB21A},
      {256, 0x999D0526D2A7BFD7},
      {300, 0x4B0B710DB6117839},
      {1000, 0xDB9B3ED69E31C9A6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string message;
    for (std::size_t i = 0; i < c.length; ++i) message += static_cast<char>(i);
    EXPECT_EQ(siphash24(key, message), c.hash);
  }
}

TEST(SipHash, AnotherKeyGivesAnotherHashForTheSameId) {
  const SipKey first{0x0706050403020100, 0x0F0E0D0C0B0A0908};
  for (const SipKey other :
       {SipKey{first.k0 ^ 1, first.k1}, SipKey{first.k0, first.k1 ^ 1}, process_sip_key()}) {
    for (const char* id : {"", "cash_01", "apex_debtor", "deal_enterprise_01"}) {
      SCOPED_TRACE(id);
      EXPECT_NE(siphash24(first, id), siphash24(other, id));
    }
  }
}

// The process key is 128 random bits: its two halves are drawn apart (equal halves would leave
// 64 bits; this fails by chance once in 2^64 runs).
TEST(SipHash, TheProcessKeysHalvesDiffer) { EXPECT_NE(process_sip_key().k0, process_sip_key().k1); }

TEST(StringMap, HashesWithTheProcessKeyAndComparesByteForByte) {
  EXPECT_EQ(StringHash{}("cash_01"), siphash24(process_sip_key(), "cash_01"));
  StringMap<int> map;
  map.emplace("cash_01", 1);
  map.emplace("Cash_01", 2);
  EXPECT_EQ(map.find(std::string_view("cash_01"))->second, 1);
  EXPECT_EQ(map.find(std::string_view("Cash_01"))->second, 2);
  EXPECT_EQ(map.find(std::string_view("cash_01 ")), map.end());
  EXPECT_EQ(map.find(std::string_view("cash_01\0", 8)), map.end());
}

}  // namespace
}  // namespace halvercott
