// Bank statements read from MT940: a statement of the test's own read field by field (a booking
// day in the next year, a reversal, a funds code, a blank entry date, references, narration over
// lines), every published sample in ../shared/bank-formats/mt940 (when the folder is there) read
// whole with each statement's lines taking its opening balance to its closing one, and a table
// of malformed inputs, each refused naming what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "halvercott/bank/bank_statement.hpp"
#include "halvercott/utf8.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

constexpr const char* kStatement =
    "{1:F01BANKINBBAXXX0000000000}{2:I940BANKINBBXXXXN}{4:\r\n"
    ":20:STMT-2612\r\n"
    ":25:50100012345678\r\n"
    ":28C:00012/001\r\n"
    ":60F:C261230INR125000,00\r\n"
    ":61:2612310102CR50000,NTRFNEFT0042//HDFCN26365\r\n"
    "BY TRANSFER APEX TRADERS\r\n"
    ":86:NEFT-HDFC0000001-APEX TRADERS-INV-7 PAYMENT AGAINST BILL NO 7 DT 03-12-2\r\n"
    "026\r\n"
    ":61:261231D1180,5NCHK000123\r\n"
    ":86:CHQ PAID 000123 KARNATAKA MOTORS\r\n"
    ":61:261231    RD250,00NMSCNONREF//REV-9\r\n"
    ":86:REVERSAL OF CHARGES\r\n"
    "\r\n"
    ":62F:C261231INR174069,50\r\n"
    "-}\r\n";

TEST(Mt940, AStatementIsReadFieldByField) {
  const Result<std::vector<BankStatement>> read = read_mt940(kStatement);
  ASSERT_OK(read);
  ASSERT_EQ(read->size(), 1u);
  const BankStatement& s = read->front();
  EXPECT_EQ((std::vector<std::string>{s.reference, s.account, s.number}),
            (std::vector<std::string>{"STMT-2612", "50100012345678", "00012/001"}));
  EXPECT_EQ(s.opening, (BankBalance{*parse_day("2026-12-30"), "INR", 125000'00}));
  EXPECT_EQ(s.closing, (BankBalance{*parse_day("2026-12-31"), "INR", 174069'50}));
  ASSERT_EQ(s.lines.size(), 3u);
  // A deposit valued on 31 December and booked on 2 January: the next year's; CR is C and the
  // funds code R; 50000, is Rs 50,000.00; the narration's two lines joined where they were cut.
  EXPECT_EQ(s.lines[0],
            (BankStatementLine{*parse_day("2026-12-31"), *parse_day("2027-01-02"), 50000'00, false,
                               "NTRF", "NEFT0042", "HDFCN26365", "BY TRANSFER APEX TRADERS",
                               "NEFT-HDFC0000001-APEX TRADERS-INV-7 PAYMENT AGAINST "
                               "BILL NO 7 DT 03-12-2026"}));
  // A cheque paid out, 1180,5 (Rs 1,180.50), no entry date.
  EXPECT_EQ((std::tuple{s.lines[1].amount_paisa, s.lines[1].reference, s.lines[1].entry_day}),
            (std::tuple{BalancePaisa{-1180'50}, std::string("000123"), *parse_day("2026-12-31")}));
  // A reversal of a debit brings the money back; its entry date left blank.
  EXPECT_EQ((std::tuple{s.lines[2].amount_paisa, s.lines[2].reversal, s.lines[2].bank_reference}),
            (std::tuple{BalancePaisa{250'00}, true, std::string("REV-9")}));
  EXPECT_OK(check_balances(s));
}

TEST(Mt940, EveryPublishedSampleReadsWholeAndBalances) {
#if defined(HALVERCOTT_SOURCE_DIR)
  const std::filesystem::path folder = std::filesystem::path(HALVERCOTT_SOURCE_DIR).parent_path() /
                                       "shared" / "bank-formats" / "mt940";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << folder << " is not there";
  // The statements whose published figures do not add up (test fixtures cut short), each
  // worked by hand: abnamro's first, 3,236.28 less 321.44 of lines is 2,914.84 where it closes
  // at 876.84, and its second; ing's, 0.00 and -45.59 against 3.47; triodos's, 4,975.09 less
  // 715.70 against 4,370.79; rabobank's of 15 June, 473.17 less 1,213.28 against 395.82, and of
  // 17 June, 1,295.82 less 281.51 against 1,250.87; postfinance's second, 229.20 less 69.80
  // against 159.60; betterplace-sepa_snippet's second, -19,70,431.87 and -25,01,917.30
  // against -44,72,049.09; raiffeisen-hu's, 2,51,70,637.10 less 10,12,213.50 against
  // 2,52,81,687.60. Every other statement of the samples balances.
  const std::set<std::string> unbalanced = {
      "abnamro.sta ABN AMRO BANK NV 19321/1",
      "abnamro.sta ABN AMRO BANK NV 19322/1",
      "ing.sta MPBZ 000",
      "triodos.sta 1308728725026/1 1",
      "rabobank.sta 940A110615 00000/00",
      "rabobank.sta 940A110617 00000/00",
      "postfinance.sta 2014040708285928 999/2",
      "betterplace-sepa_snippet.sta T089414096000001 00004/00001",
      "raiffeisen-hu.sta STARTUMS 0072"};
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Result<std::vector<BankStatement>> read = read_mt940(text.str());
    ASSERT_TRUE(read.has_value()) << entry.path() << ": " << read.error().message();
    std::size_t lines = 0;
    for (const BankStatement& statement : *read) {
      const Status balanced = check_balances(statement);
      const bool published_so = unbalanced.contains(entry.path().filename().string() + " " +
                                                    statement.reference + " " + statement.number);
      EXPECT_EQ(balanced.has_value(), !published_so)
          << entry.path() << ": " << (balanced ? "" : balanced.error().message());
      lines += statement.lines.size();
      for (const BankStatementLine& line : statement.lines) {
        EXPECT_TRUE(is_valid_utf8(line.narration)) << entry.path();
      }
    }
    // Every :61: of the file is a line read.
    std::size_t tagged = 0;
    for (std::size_t at = text.str().find(":61:"); at != std::string::npos;
         at = text.str().find(":61:", at + 1)) {
      ++tagged;
    }
    EXPECT_EQ(lines, tagged) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 10u);
#else
  GTEST_SKIP() << "no source folder";
#endif
}

TEST(Mt940, WhatCannotBeReadIsNamed) {
  const auto with = [](std::string_view from, std::string_view to) {
    std::string text = kStatement;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    ErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {"", ErrorKind::kMalformed, "no statement (no :20:)"},
      {"ABNANL2A\n940\n", ErrorKind::kMalformed, "no statement (no :20:)"},
      {with(":60F:C261230INR125000,00\r\n", ""), ErrorKind::kMalformed,
       "statement 1: a :61: line before the opening balance"},
      {with(":62F:C261231INR174069,50\r\n", ""), ErrorKind::kMalformed,
       "statement 1: no :62F: or :62M: closing balance"},
      {with("D1180,5NCHK", "X1180,5NCHK"), ErrorKind::kMalformed,
       "statement 1: :61: 261231X1180,5NCHK000123: the mark is not C, D, RC or RD"},
      {with("D1180,5NCHK", "D1180,505NCHK"), ErrorKind::kMalformed,
       "statement 1: :61: 261231D1180,505NCHK000123: an amount of more than two decimals, or "
       "none"},
      {with("261231D1180", "261331D1180"), ErrorKind::kMalformed,
       "statement 1: :61: 261331D1180,5NCHK000123: the value date is not YYMMDD"},
      {with("C261230INR125000,00", "C261230INR125000"), ErrorKind::kMalformed,
       "statement 1: :60F: C261230INR125000: an amount of more than two decimals, or none"},
      {with("C261231INR174069,50", "X261231INR174069,50"), ErrorKind::kMalformed,
       "statement 1: :62F: X261231INR174069,50: not C or D, a date, a currency and an amount"},
      {with("D1180,5NCHK000123", "D1180,5"), ErrorKind::kMalformed,
       "statement 1: :61: 261231D1180,5: no transaction type"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(read_mt940(c.text)), Error(c.kind, c.message)) << c.message;
  }
  // Read, but its lines do not take the opening to the closing balance.
  const Result<std::vector<BankStatement>> off =
      read_mt940(with("C261231INR174069,50", "C261231INR174079,50"));
  ASSERT_OK(off);
  EXPECT_EQ(error_of(check_balances(off->front())),
            Error(ErrorKind::kInconsistent,
                  "statement 00012/001: the opening balance 1,25,000.00 and its lines 49,069.50 "
                  "make 1,74,069.50, not the closing balance 1,74,079.50"));
}

}  // namespace
}  // namespace halvercott
