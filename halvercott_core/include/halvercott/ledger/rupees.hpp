// Money as an Indian shop reads it: rupees with the Indian grouping, 12,34,567.89.
#pragma once

#include <cstdint>
#include <string>

#include "halvercott/common.hpp"

namespace halvercott {

// A whole number with the Indian grouping: the last three digits, then pairs (4,500; 12,34,567).
[[nodiscard]] inline std::string indian_grouping(std::uint64_t whole) {
  const std::string digits = std::to_string(whole);
  std::string grouped;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    grouped += digits[i];
    const std::size_t left = n - i - 1;
    if (left >= 3 && (left - 3) % 2 == 0) grouped += ',';
  }
  return grouped;
}

// Paisa as rupees with the Indian grouping: 12,34,567.89.
[[nodiscard]] inline std::string indian_rupees(std::uint64_t paisa) {
  const auto cents = static_cast<unsigned>(paisa % 100);
  return indian_grouping(paisa / 100) + '.' + static_cast<char>('0' + cents / 10) +
         static_cast<char>('0' + cents % 10);
}

// The same of a signed amount, a minus before it below zero: -1,180.50.
[[nodiscard]] inline std::string indian_rupees_signed(BalancePaisa paisa) {
  const std::uint64_t size =
      paisa < 0 ? 0 - static_cast<std::uint64_t>(paisa) : static_cast<std::uint64_t>(paisa);
  return (paisa < 0 ? "-" : "") + indian_rupees(size);
}

}  // namespace halvercott
