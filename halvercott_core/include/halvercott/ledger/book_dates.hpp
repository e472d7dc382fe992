// The days books are kept by: calendar days in Indian Standard Time (UTC+05:30, no summer time),
// financial years from 1 April to 31 March, and the text "YYYY-MM-DD" days are given and shown in.
//
// A voucher's `timestamp_ms` (milliseconds since 1970 UTC) is its accounting date: it falls on
// the day `day_of(timestamp_ms)`. A range of days covers [first_ms(from), last_ms(to)].
//
// Example:
//   std::optional<BookDay> day = parse_day("2026-03-31");
//   std::int64_t end = last_ms(*day);                 // 2026-03-31 23:59:59.999 IST
//   BookDay year = financial_year_start(*day);        // 2025-04-01
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvercott {

inline constexpr std::int64_t kIstOffsetMs = (5 * 60 + 30) * 60 * 1000;
inline constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

// A day of the proleptic Gregorian calendar.
struct BookDay {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1 to 12
  std::uint8_t day = 1;    // 1 to the month's last

  friend auto operator<=>(const BookDay&, const BookDay&) = default;
};

// "YYYY-MM-DD" as a day, or nothing when it is not exactly that form or no such day exists.
[[nodiscard]] std::optional<BookDay> parse_day(std::string_view text) noexcept;

// A day as a person types it: "YYYY-MM-DD", or "DD-MM-YYYY" as an Indian shop writes it
// ("04-01-2027" is 4 January); nothing when it is neither or no such day exists.
[[nodiscard]] std::optional<BookDay> read_day(std::string_view text) noexcept;

// The day as "YYYY-MM-DD" (years 0 to 9999; others are written with their sign and digits).
[[nodiscard]] std::string day_text(BookDay day);

// The day as "DD-MM-YYYY", as an Indian shop reads it.
[[nodiscard]] std::string indian_day_text(BookDay day);

// The day on which the instant `ms` falls in Indian Standard Time.
[[nodiscard]] BookDay day_of(std::int64_t ms) noexcept;

// The first and the last millisecond of the day in Indian Standard Time.
[[nodiscard]] std::int64_t first_ms(BookDay day) noexcept;
[[nodiscard]] std::int64_t last_ms(BookDay day) noexcept;

// The last millisecond of the month `day` is in (a return's period ends there).
[[nodiscard]] std::int64_t last_ms_of_month(BookDay day) noexcept;

// The 1 April on which the financial year holding `day` begins.
[[nodiscard]] BookDay financial_year_start(BookDay day) noexcept;

// Month `month` of `year` as the GST returns name a period, MMYYYY: "122026".
[[nodiscard]] std::string month_period_text(int year, int month);

// The instant `ms` as "YYYY-MM-DD HH:MM" in Indian Standard Time.
[[nodiscard]] std::string ist_minute_text(std::int64_t ms);

}  // namespace halvercott
