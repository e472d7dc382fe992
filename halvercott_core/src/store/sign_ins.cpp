/*
 * Keeps the desk's sign-ins in memory: a one-use link token, the open sessions by id and the
 * failed tries by name. A session starts from the link or from a password the store accepts, and
 * both ways end in the same step that makes its tokens. Later requests find the session by its id,
 * which renews its idle time, until it idles out or is signed out. One mutex guards the sessions,
 * the failures and the link's used flag.
 */
#include "halvercott/store/sign_ins.hpp"

#include <utility>

#include "common/sync.hpp"
#include "platform/random.hpp"

namespace halvercott {

namespace {

// Gives 64 hex digits, two for each of the 32 random bytes.
std::string random_token() { return random_hex(32); }

struct Session {
  SignedIn signed_in;
  std::int64_t last_ms = 0;
};

// The count returns to zero when a lock is set, so a name whose lock has run out has its full
// number of tries again.
struct Failures {
  int in_a_row = 0;
  std::int64_t locked_until_ms = 0;
};

}  // namespace

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  platform::random_bytes(raw.data(), raw.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : raw) {
    // A plain char may be signed, and shifting a negative one would index before the digits. Byte
    // 0xAF gives "af".
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool same_secret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  // Runs to the end even after a difference, so the time taken does not tell how many leading
  // characters matched.
  for (std::size_t i = 0; i < secret.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return differ == 0;
}

struct SignIns::State {
  WallClock clock;
  BookUser opener;
  std::string link = random_token();
  Mutex mutex;
  bool link_used HALVERCOTT_GUARDED_BY(mutex) = false;
  std::map<std::string, Session, std::less<>> sessions HALVERCOTT_GUARDED_BY(mutex);
  std::map<std::string, Failures, std::less<>> failures HALVERCOTT_GUARDED_BY(mutex);

  std::int64_t now() const { return unix_millis(clock()); }

  SignedIn begin(BookUser user) HALVERCOTT_REQUIRES(mutex) {
    SignedIn made{random_token(), random_token(), std::move(user)};
    sessions.insert_or_assign(made.session, Session{made, now()});
    return made;
  }
};

SignIns::SignIns(WallClock clock, BookUser opener)
    : state_(std::make_unique<State>(std::move(clock), std::move(opener))) {}

SignIns::~SignIns() = default;

const std::string& SignIns::link_token() const { return state_->link; }

Result<SignedIn> SignIns::open_link(std::string_view token) {
  State& s = *state_;
  MutexLock lock(s.mutex);
  // Compared before the used flag, so a wrong token gets the same answer whether or not the link
  // was used.
  if (!same_secret(token, s.link)) {
    return fail(ErrorKind::kPermissionDenied, "not the desk's link");
  }
  if (s.link_used) {
    return fail(ErrorKind::kPermissionDenied,
                "the desk's link has been used: sign in with your name and password");
  }
  // Set under the same lock as the check above, so two requests at once cannot both open the link.
  s.link_used = true;
  return s.begin(s.opener);
}

Result<SignedIn> SignIns::sign_in(const BookStore& store, std::string_view name,
                                  std::string_view password) {
  State& s = *state_;
  {
    MutexLock lock(s.mutex);
    const auto found = s.failures.find(name);
    if (found != s.failures.end() && found->second.locked_until_ms > s.now()) {
      return fail(ErrorKind::kUnavailable,
                  std::string(name) + " is locked for a minute after five failed sign-ins");
    }
  }
  // Checked outside the lock: a hash takes a while, and others sign in meanwhile.
  Result<BookUser> user = store.sign_in(name, password);
  MutexLock lock(s.mutex);
  if (!user) {
    Failures& failed = s.failures[std::string(name)];
    if (++failed.in_a_row >= kTries) {
      failed.in_a_row = 0;
      failed.locked_until_ms = s.now() + kLockMs;
    }
    return std::unexpected(std::move(user.error()));
  }
  // A success forgets earlier failures, so only those in a row add up to a lock.
  s.failures.erase(std::string(name));
  return s.begin(std::move(*user));
}

std::optional<SignedIn> SignIns::session(std::string_view id) {
  State& s = *state_;
  MutexLock lock(s.mutex);
  const auto found = s.sessions.find(id);
  if (found == s.sessions.end() || !same_secret(id, found->first)) return std::nullopt;
  const std::int64_t now = s.now();
  // Idle sessions are dropped here, when next asked for, as no timer removes them.
  if (now - found->second.last_ms >= kIdleMs) {
    s.sessions.erase(found);
    return std::nullopt;
  }
  found->second.last_ms = now;
  return found->second.signed_in;
}

void SignIns::sign_out(std::string_view id) {
  MutexLock lock(state_->mutex);
  if (const auto found = state_->sessions.find(id); found != state_->sessions.end()) {
    state_->sessions.erase(found);
  }
}

void SignIns::sign_out_user(std::string_view name) {
  MutexLock lock(state_->mutex);
  std::erase_if(state_->sessions,
                [&](const auto& entry) { return entry.second.signed_in.user.name == name; });
}

}  // namespace halvercott
