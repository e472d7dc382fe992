// What the store's writing and its reading back share of its rows: what a leaf announces of the
// rows kept beside the chain, what SQLite's integers hold, and how an inconsistent row is named.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::store {

// What a leaf's event announces, of what the store keeps beside the chain.
enum class Announces : std::uint8_t { kNothing, kPosting, kWin };

inline Announces announcement_of(std::string_view event_json) {
  if (event_json.starts_with(R"({"VoucherCreated":)")) return Announces::kPosting;
  if (event_json.starts_with(R"({"DealWon":)")) return Announces::kWin;
  return Announces::kNothing;
}

// Whether SQLite's integers, signed 64-bit, hold `value`.
constexpr bool storable(std::uint64_t value) {
  return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

inline std::unexpected<Error> inconsistent(std::string what) {
  return fail(ErrorKind::kInconsistent, std::move(what));
}

}  // namespace halvercott::store
