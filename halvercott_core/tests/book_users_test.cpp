// The desk's users: scrypt as RFC 7914 gives it (on Linux from libcrypto, on Windows from
// libgcrypt: these tests run on both), passwords kept as salted hashes that a changed byte
// refuses, and the users a store keeps, each with a role, the first its owner.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "chain_support.hpp"
#include "command_support.hpp"
#include "halvercott/store/book_store.hpp"
#include "halvercott/store/book_users.hpp"
#include "halvercott/store/sign_ins.hpp"
#include "platform/scrypt.hpp"
#include "result_support.hpp"
#include "sqlite_support.hpp"
#include "test_directory.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

using test_support::hex;

TEST(Scrypt, GivesTheBytesOfRfc7914) {
  struct Case {
    const char* password;
    const char* salt;
    std::uint64_t n;
    std::uint32_t p;
    const char* derived;  // 64 bytes, RFC 7914 section 12
  };
  const Case cases[] = {
      {"password", "NaCl", 1024, 16,
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
       "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
      {"pleaseletmein", "SodiumChloride", 16384, 1,
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
       "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 64> out{};
    const std::string_view salt = c.salt;
    ASSERT_OK(platform::scrypt(
        c.password, std::span(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()), c.n,
        c.p, out));
    EXPECT_EQ(hex(out), c.derived) << c.password;
  }
  std::array<std::uint8_t, 32> out{};
  EXPECT_EQ(error_of(platform::scrypt("x", {}, 1000, 1, out)).kind(), ErrorKind::kInvalidArgument);
}

TEST(PasswordHash, EachHashHasItsOwnSaltAndAChangedByteIsRefused) {
  const std::string password = "a long pass phrase";
  const Result<std::string> first = hash_password(password, 10);
  const Result<std::string> second = hash_password(password, 10);
  ASSERT_OK(first);
  ASSERT_OK(second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(first->starts_with("$scrypt$ln=10,r=8,p=1$")) << *first;
  EXPECT_EQ(first->find(password), std::string::npos);
  EXPECT_EQ(password_matches(password, *first), Result<bool>(true));
  EXPECT_EQ(password_matches(password, *second), Result<bool>(true));
  EXPECT_EQ(password_matches("a long pass phrasE", *first), Result<bool>(false));
  // A hash another program made (Python's hashlib.scrypt, of "pleaseletmein" with the salt
  // "SodiumChloride" and two zero bytes, cost 16) verifies here: the text is scrypt's bytes.
  EXPECT_EQ(password_matches("pleaseletmein",
                             "$scrypt$ln=4,r=8,p=1$U29kaXVtQ2hsb3JpZGUAAA==$"
                             "69c0qwyTwL2ViMe9DHIN24RLIZPj3vO8g4BEs+TC+rM="),
            Result<bool>(true));
  // Any byte of the hash changed, and the password is refused.
  const std::size_t hash_at = first->rfind('$') + 1;
  for (std::size_t at = hash_at; at + 2 < first->size(); at += 7) {
    std::string changed = *first;
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    const Result<bool> matched = password_matches(password, changed);
    EXPECT_TRUE(!matched || !*matched) << changed;
  }
  for (const char* stored :
       {"", "plain text", "$scrypt$ln=10,r=8,p=1$", "$scrypt$ln=99,r=8,p=1$AAAA$AAAA",
        "$scrypt$ln=10,r=1,p=1$U29kaXVtQ2hsb3JpZGUAAA==$AAAA",
        "$scrypt$ln=10,r=8,p=1$AAAA$69c0qwyTwL2ViMe9DHIN24RLIZPj3vO8g4BEs+TC+rM="}) {
    EXPECT_EQ(error_of(password_matches(password, stored)).kind(), ErrorKind::kMalformed) << stored;
  }
}

class BookUsersTest : public ::testing::Test {
 protected:
  test_support::TestDirectory directory_{"halvercott_users"};
  const std::string path_ = (directory_.path() / "shop.books").string();
};

TEST_F(BookUsersTest, UsersAreKeptAsHashesWithTheirRolesTheFirstAnOwner) {
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_OK(store);
    EXPECT_EQ(error_of(store->add_user("ravi", Role::kCounter, "counter pass 7")).kind(),
              ErrorKind::kInvalidArgument);  // the first is the owner
    ASSERT_OK(store->add_user("meera", Role::kOwner, "a long pass phrase"));
    ASSERT_OK(store->add_user("ravi", Role::kCounter, "counter pass 7"));
    struct Case {
      const char* name;
      const char* password;
      ErrorKind kind;
    };
    for (const Case c : {Case{"ravi", "another pass", ErrorKind::kAlreadyExists},
                         Case{"", "a long pass phrase", ErrorKind::kInvalidArgument},
                         Case{"ravi kumar", "a long pass phrase", ErrorKind::kInvalidArgument},
                         Case{"sita", "short", ErrorKind::kInvalidArgument}}) {
      EXPECT_EQ(error_of(store->add_user(c.name, Role::kAccountant, c.password)).kind(), c.kind)
          << c.name;
    }
    EXPECT_EQ(*store->users(),
              (std::vector<BookUser>{{"meera", Role::kOwner}, {"ravi", Role::kCounter}}));
    EXPECT_EQ(*store->sign_in("ravi", "counter pass 7"), (BookUser{"ravi", Role::kCounter}));
    const Error wrong = error_of(store->sign_in("ravi", "counter pass 8"));
    const Error nobody = error_of(store->sign_in("sita", "counter pass 7"));
    EXPECT_EQ(wrong.kind(), ErrorKind::kPermissionDenied);
    EXPECT_EQ(nobody.kind(), ErrorKind::kPermissionDenied);
    EXPECT_EQ(wrong.message(), nobody.message());  // nothing said of which was wrong
    // The last owner stays while others are there.
    EXPECT_EQ(error_of(store->remove_user("meera")).kind(), ErrorKind::kInvalidArgument);
    EXPECT_EQ(error_of(store->remove_user("sita")).kind(), ErrorKind::kNotFound);
    ASSERT_OK(store->remove_user("ravi"));
    ASSERT_OK(store->add_user("ravi", Role::kAccountant, "counter pass 7"));
  }
  // In the file: the hashes, never the passwords; and read back as they were kept.
  const std::string rows =
      test_support::query_sql(path_, "SELECT name, role, password_hash FROM users ORDER BY name");
  EXPECT_EQ(rows.find("a long pass phrase"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("counter pass 7"), std::string::npos) << rows;
  EXPECT_NE(rows.find("meera|3|$scrypt$ln=15,r=8,p=1$"), std::string::npos) << rows;
  Result<BookStore> again = BookStore::open(path_);
  ASSERT_OK(again);
  EXPECT_EQ(*again->sign_in("ravi", "counter pass 7"), (BookUser{"ravi", Role::kAccountant}));
  // A hash changed in the file refuses the password it was made from.
  again = std::unexpected(Error(ErrorKind::kNotFound, "closed"));
  test_support::run_sql(path_,
                        "UPDATE users SET password_hash = replace(password_hash, '$scrypt$ln=15', "
                        "'$scrypt$ln=14') WHERE name = 'meera'");
  Result<BookStore> changed = BookStore::open(path_);
  ASSERT_OK(changed);
  EXPECT_EQ(error_of(changed->sign_in("meera", "a long pass phrase")).kind(),
            ErrorKind::kPermissionDenied);
}

TEST_F(BookUsersTest, BooksMadeBeforeUsersGainThemWhenOpenedToChange) {
  { ASSERT_OK(BookStore::open(path_)); }
  test_support::run_sql(path_, "DROP TABLE users; PRAGMA user_version = 6");
  {
    StoreOptions reading;
    reading.read_only = true;
    Result<BookStore> read = BookStore::open(path_, std::move(reading));
    ASSERT_OK(read);
    EXPECT_EQ(read->users()->size(), 0u);
    EXPECT_EQ(error_of(read->add_user("meera", Role::kOwner, "a long pass phrase")).kind(),
              ErrorKind::kIoError);
  }
  {
    Result<BookStore> store = BookStore::open(path_);
    ASSERT_OK(store);
    ASSERT_OK(store->add_user("meera", Role::kOwner, "a long pass phrase"));
  }
  EXPECT_EQ(test_support::query_sql(path_, "PRAGMA user_version"), "7\n");
}

// A desk's sign-ins on the test's own clock: the printed link works once; five failures lock a
// name for a minute; an idle hour ends a session, and each request begins the hour again.
TEST_F(BookUsersTest, SignInsLockANameAfterFiveFailuresAndEndAfterAnIdleHour) {
  Result<BookStore> store = BookStore::open(path_);
  ASSERT_OK(store);
  ASSERT_OK(store->add_user("meera", Role::kOwner, "a long pass phrase"));
  ASSERT_OK(store->add_user("ravi", Role::kCounter, "counter pass 7"));
  auto now = std::make_shared<std::int64_t>(1799053200000);
  SignIns sign_ins(
      [now] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(*now)); },
      {"meera", Role::kOwner});

  const Result<SignedIn> opened = sign_ins.open_link(sign_ins.link_token());
  ASSERT_OK(opened);
  EXPECT_EQ(opened->user, (BookUser{"meera", Role::kOwner}));
  EXPECT_EQ(opened->session.size(), 64u);
  EXPECT_NE(opened->form_token, opened->session);
  EXPECT_EQ(error_of(sign_ins.open_link(sign_ins.link_token())).message(),
            "the desk's link has been used: sign in with your name and password");
  EXPECT_EQ(error_of(sign_ins.open_link(std::string(64, '0'))).kind(),
            ErrorKind::kPermissionDenied);

  for (int i = 0; i < SignIns::kTries; ++i) {
    EXPECT_EQ(error_of(sign_ins.sign_in(*store, "ravi", "not his")).kind(),
              ErrorKind::kPermissionDenied);
  }
  // Locked: his own password waits the minute out, others are not held up.
  EXPECT_EQ(error_of(sign_ins.sign_in(*store, "ravi", "counter pass 7")).message(),
            "ravi is locked for a minute after five failed sign-ins");
  EXPECT_OK(sign_ins.sign_in(*store, "meera", "a long pass phrase"));
  *now += SignIns::kLockMs - 1;
  EXPECT_EQ(error_of(sign_ins.sign_in(*store, "ravi", "counter pass 7")).kind(),
            ErrorKind::kUnavailable);
  *now += 1;
  const Result<SignedIn> ravi = sign_ins.sign_in(*store, "ravi", "counter pass 7");
  ASSERT_OK(ravi);
  EXPECT_EQ(ravi->user.role, Role::kCounter);

  // A request within the hour begins it again; an idle hour ends the session.
  *now += SignIns::kIdleMs - 1;
  EXPECT_TRUE(sign_ins.session(ravi->session).has_value());
  *now += SignIns::kIdleMs - 1;
  EXPECT_EQ(sign_ins.session(ravi->session)->user.name, "ravi");
  *now += SignIns::kIdleMs;
  EXPECT_FALSE(sign_ins.session(ravi->session).has_value());
  EXPECT_FALSE(sign_ins.session(ravi->session).has_value());  // ended, not merely idle
  EXPECT_FALSE(sign_ins.session(opened->session).has_value());

  const Result<SignedIn> again = sign_ins.sign_in(*store, "ravi", "counter pass 7");
  ASSERT_OK(again);
  sign_ins.sign_out_user("ravi");
  EXPECT_FALSE(sign_ins.session(again->session).has_value());
  EXPECT_FALSE(sign_ins.session("").has_value());
}

// Through a POSIX shell: the password is piped in.
#if defined(HALVERCOTT_BOOKS) && !defined(_WIN32)
TEST_F(BookUsersTest, TheToolAddsUsersFromStandardInputAndThenNamesOnlyThem) {
  using Ran = std::pair<int, std::string>;
  const auto books = [this](const std::string& arguments) {
    return test_support::run_command(std::string(HALVERCOTT_BOOKS) + " " + path_ + " " + arguments);
  };
  // The tool with `password` on its standard input.
  const auto typed = [this](const std::string& password, const std::string& arguments) {
    return test_support::run_command("printf '%s\\n' '" + password + "' | " +
                                     std::string(HALVERCOTT_BOOKS) + " " + path_ + " " + arguments);
  };
  ASSERT_EQ(books("create").first, 0);
  // Before there are users, any name may make a change; after, only a user's.
  EXPECT_EQ(books("close 2026-03-31 --user anyone").first, 0);
  EXPECT_EQ(books("users add meera --role owner < /dev/null"),
            (Ran{2, "halvercott-books: no password was given on standard input\n"}));
  EXPECT_EQ(typed("a long pass phrase", "users add meera --role owner"),
            (Ran{0, "added user meera (owner)\n"}));
  EXPECT_EQ(typed("x", "users add ravi --role clerk").first, 2);
  EXPECT_EQ(typed("short", "users add ravi --role counter"),
            (Ran{1, "refused: a password is 8 to 1024 characters long\n"}));
  EXPECT_EQ(typed("counter pass 7", "users add ravi --role counter").first, 0);
  EXPECT_EQ(books("users"), (Ran{0,
                                 "User              Role\n"
                                 "meera             owner\n"
                                 "ravi              counter\n"}));
  EXPECT_EQ(typed("counter pass 7", "users sign-in ravi"), (Ran{0, "ravi signs in as counter\n"}));
  EXPECT_EQ(typed("counter pass 8", "users sign-in ravi"),
            (Ran{1, "refused: the name or the password is not right\n"}));
  EXPECT_EQ(
      books("reopen --user anyone"),
      (Ran{2, "halvercott-books: anyone is not a user of these books; `users` lists them\n"}));
  EXPECT_EQ(books("reopen --user ravi").first, 0);
  EXPECT_EQ(books("users remove ravi"), (Ran{0, "removed user ravi\n"}));
}
#endif

}  // namespace
}  // namespace halvercott
