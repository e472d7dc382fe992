#include "halvercott/ledger/book_dates.hpp"

#include <charconv>
#include <cstdio>

namespace halvercott {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

BookDay civil_from_days(std::int64_t days) noexcept {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  return BookDay{static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m),
                 static_cast<std::uint8_t>(d)};
}

// Floor division, so that instants before 1970 fall on the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::optional<BookDay> parse_day(std::string_view text) noexcept {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&text](std::size_t at, std::size_t length, unsigned& out) {
    const char* first = text.data() + at;
    const auto [end, ec] = std::from_chars(first, first + length, out);
    return ec == std::errc() && end == first + length;
  };
  unsigned y = 0;
  unsigned m = 0;
  unsigned d = 0;
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return std::nullopt;
  return BookDay{static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m),
                 static_cast<std::uint8_t>(d)};
}

std::optional<BookDay> read_day(std::string_view text) noexcept {
  if (std::optional<BookDay> day = parse_day(text)) return day;
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  char iso[10];
  text.substr(6, 4).copy(iso, 4);
  iso[4] = '-';
  text.substr(3, 2).copy(iso + 5, 2);
  iso[7] = '-';
  text.substr(0, 2).copy(iso + 8, 2);
  return parse_day(std::string_view(iso, sizeof iso));
}

std::string indian_day_text(BookDay day) {
  char text[24];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(day.day),
                static_cast<unsigned>(day.month), static_cast<int>(day.year));
  return text;
}

std::string day_text(BookDay day) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year),
                static_cast<unsigned>(day.month), static_cast<unsigned>(day.day));
  return text;
}

BookDay day_of(std::int64_t ms) noexcept {
  // Without adding the offset to `ms`, which could overflow at the ends of the range.
  std::int64_t days = floor_div(ms, kDayMs);
  if (ms - days * kDayMs >= kDayMs - kIstOffsetMs) ++days;
  return civil_from_days(days);
}

std::int64_t first_ms(BookDay day) noexcept {
  return days_from_civil(day.year, day.month, day.day) * kDayMs - kIstOffsetMs;
}

std::int64_t last_ms(BookDay day) noexcept { return first_ms(day) + kDayMs - 1; }

std::int64_t last_ms_of_month(BookDay day) noexcept {
  const BookDay next = day.month == 12
                           ? BookDay{day.year + 1, 1, 1}
                           : BookDay{day.year, static_cast<std::uint8_t>(day.month + 1), 1};
  return first_ms(next) - 1;
}

BookDay financial_year_start(BookDay day) noexcept {
  return BookDay{day.month >= 4 ? day.year : day.year - 1, 4, 1};
}

std::string ist_minute_text(std::int64_t ms) {
  const BookDay day = day_of(ms);
  const std::int64_t in_day = ms - first_ms(day);
  char text[40];
  std::snprintf(text, sizeof text, "%s %02lld:%02lld", day_text(day).c_str(),
                static_cast<long long>(in_day / 3'600'000),
                static_cast<long long>(in_day / 60'000 % 60));
  return text;
}

std::string month_period_text(int year, int month) {
  return (month < 10 ? "0" : "") + std::to_string(month) + std::to_string(year);
}

}  // namespace halvercott
