// Money as an Indian shop reads it: rupees with the Indian grouping, 12,34,567.89.
#pragma once

#include <cstdint>
#include <string>

namespace halvercott {

// Paisa as rupees with the Indian grouping: the last three digits, then pairs.
[[nodiscard]] inline std::string indian_rupees(std::uint64_t paisa) {
  const std::string whole = std::to_string(paisa / 100);
  std::string grouped;
  const std::size_t n = whole.size();
  for (std::size_t i = 0; i < n; ++i) {
    grouped += whole[i];
    const std::size_t left = n - i - 1;
    if (left >= 3 && (left - 3) % 2 == 0) grouped += ',';
  }
  const auto cents = static_cast<unsigned>(paisa % 100);
  return grouped + '.' + static_cast<char>('0' + cents / 10) + static_cast<char>('0' + cents % 10);
}

}  // namespace halvercott
