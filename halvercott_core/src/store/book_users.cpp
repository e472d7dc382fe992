/*
 * Turns passwords into scrypt texts and checks them, and holds the rules for the names of users
 * and roles. A stored text carries its own cost and salt, so password_matches can derive the hash
 * again from the text alone, and texts made at different costs work side by side. A text that
 * cannot be read is an error, while a wrong password is a plain false.
 */
#include "halvercott/store/book_users.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "platform/random.hpp"
#include "platform/scrypt.hpp"
#include "text/base64.hpp"

namespace halvercott {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// hash_password writes it and password_matches demands it, so changing it makes the texts already
// kept unreadable.
constexpr std::string_view kPrefix = "$scrypt$ln=";

std::unexpected<Error> not_a_hash() {
  return fail(ErrorKind::kMalformed, "not a password hash the books write");
}

// Equal, reading every byte whatever the first difference: the time says nothing of where.
bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t differ = 0;
  // A differing bit stays once it is or-ed in: 0x41 against 0x43 leaves 0x02, and no later byte
  // can clear it.
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace

std::string_view role_text(Role role) noexcept {
  switch (role) {
    case Role::kCounter: return "counter";
    case Role::kAccountant: return "accountant";
    case Role::kOwner: return "owner";
  }
  return "";
}

std::optional<Role> role_named(std::string_view text) noexcept {
  // A new role must be added here as well as in role_text, or its name is not recognized.
  for (const Role role : {Role::kCounter, Role::kAccountant, Role::kOwner}) {
    if (role_text(role) == text) return role;
  }
  return std::nullopt;
}

Status check_user_name(std::string_view name) {
  const bool shaped = !name.empty() && name.size() <= 32 &&
                      name.find_first_not_of(
                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                          "0123456789.-_") == std::string_view::npos;
  if (!shaped) {
    return fail(ErrorKind::kInvalidArgument,
                "a user's name is 1 to 32 letters, digits, '.', '-' or '_'");
  }
  return {};
}

Status check_password(std::string_view password) {
  if (password.size() < 8 || password.size() > 1024) {
    return fail(ErrorKind::kInvalidArgument, "a password is 8 to 1024 characters long");
  }
  return {};
}

Result<std::string> hash_password(std::string_view password, int log_cost) {
  // At 20, with the r=8 written in the text, scrypt needs 128 * 8 * 2^20 bytes, which is 1 GiB.
  if (log_cost < 1 || log_cost > 20) {
    return fail(ErrorKind::kInvalidArgument, "a password's cost is 2^1 to 2^20");
  }
  // The salt is drawn anew for each call, so two users with one password get different texts.
  std::array<std::uint8_t, kSaltBytes> salt{};
  platform::random_bytes(salt.data(), salt.size());
  std::array<std::uint8_t, kHashBytes> hash{};
  if (Status derived = platform::scrypt(password, salt, std::uint64_t{1} << log_cost, 1, hash);
      !derived) {
    return std::unexpected(std::move(derived.error()));
  }
  return std::string(kPrefix) + std::to_string(log_cost) + ",r=8,p=1$" + base64_encode(salt) + "$" +
         base64_encode(hash);
}

Result<bool> password_matches(std::string_view password, std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return not_a_hash();
  std::string_view rest = stored.substr(kPrefix.size());
  int log_cost = 0;
  // from_chars stops at the first character that is not a digit: "15,r=8,p=1$" gives 15 and leaves
  // `end` at the comma. The range is tested before the value is used as a shift.
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), log_cost);
  if (error != std::errc() || log_cost < 1 || log_cost > 20) return not_a_hash();
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  if (!rest.starts_with(",r=8,p=1$")) return not_a_hash();
  // 9 is the length of the ",r=8,p=1$" just matched.
  rest.remove_prefix(9);
  const std::size_t dollar = rest.find('$');
  if (dollar == std::string_view::npos) return not_a_hash();
  const std::optional<std::vector<std::uint8_t>> salt = base64_decode(rest.substr(0, dollar));
  const std::optional<std::vector<std::uint8_t>> hash = base64_decode(rest.substr(dollar + 1));
  if (!salt || !hash || salt->size() != kSaltBytes || hash->size() != kHashBytes) {
    return not_a_hash();
  }
  std::array<std::uint8_t, kHashBytes> derived{};
  if (Status made = platform::scrypt(password, *salt, std::uint64_t{1} << log_cost, 1, derived);
      !made) {
    return std::unexpected(std::move(made.error()));
  }
  return same_bytes(derived, *hash);
}

}  // namespace halvercott
