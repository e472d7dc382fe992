// The people who sign in to the desk: each a name, a role and a password kept as a salted
// memory-hard hash (scrypt, RFC 7914, through OpenSSL's libcrypto, or libgcrypt on Windows: the
// same bytes from both), never the password itself. The store keeps them beside the books, not
// in their chain: who may sign in is not part of the accounts.
//
// Roles, each with what the one below it may do:
//   counter     sales, receipts, printing invoices, reading the day book and stock
//   accountant  every entry, alteration, cancellation, closing, report and GST file
//   owner       everything: users, settings, backups
//
// A hash is written as "$scrypt$ln=15,r=8,p=1$SALT$HASH", SALT (16 bytes) and HASH (32) in
// base64 (RFC 4648), ln the power of two of the cost.
//
// Example:
//   Result<std::string> kept = hash_password("a long pass phrase");
//   Result<bool> right = password_matches("a long pass phrase", *kept);  // true
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott {

enum class Role : std::uint8_t { kCounter = 1, kAccountant = 2, kOwner = 3 };

// "counter", "accountant", "owner"; and the role of such a text, or nothing.
[[nodiscard]] std::string_view role_text(Role role) noexcept;
[[nodiscard]] std::optional<Role> role_named(std::string_view text) noexcept;

// Whether a user of `role` may do what `needed` may.
[[nodiscard]] constexpr bool role_allows(Role role, Role needed) noexcept {
  return static_cast<std::uint8_t>(role) >= static_cast<std::uint8_t>(needed);
}

struct BookUser {
  std::string name;
  Role role = Role::kCounter;
  friend bool operator==(const BookUser&, const BookUser&) = default;
};

// Whether `name` may name a user: 1 to 32 letters, digits, '.', '-' or '_'. Fails with
// kInvalidArgument saying so.
[[nodiscard]] Status check_user_name(std::string_view name);

// Whether `password` may be one: 8 to 1024 bytes. Fails with kInvalidArgument saying so.
[[nodiscard]] Status check_password(std::string_view password);

// The hash of `password` with a fresh random salt, at cost 2^`log_cost`. Fails with
// kInvalidArgument for a cost outside 1 to 20, and kUnavailable when the library cannot
// derive it.
[[nodiscard]] Result<std::string> hash_password(std::string_view password, int log_cost = 15);

// Whether `password` is the one `stored` (hash_password's text) was made from, compared in
// constant time. Fails with kMalformed when `stored` is not such a text.
[[nodiscard]] Result<bool> password_matches(std::string_view password, std::string_view stored);

}  // namespace halvercott
