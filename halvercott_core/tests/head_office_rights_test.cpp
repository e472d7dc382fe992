// What a branch's role can do at head office, decided by the server: no function of head
// office's runs for it, directly or through a trigger of its own, and only a role with no right
// above its own rows registers as a branch's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "head_office_support.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::Branch;
using test_support::HeadOfficeTest;
using test_support::origin_of;

// Every function of the schema, as "name|is a trigger function", by name.
std::vector<std::string> schema_functions(HeadOfficeTest& test) {
  // The whole list comes back as one text, since scalar hands over a single value. Joined with ||,
  // a boolean turns into the word true or false, which is why the caller looks for "|true", while
  // a bare boolean result elsewhere in these tests reads "t" or "f".
  const std::string listed = test.scalar(
      "SELECT string_agg(p.proname || '|' || (p.prorettype = 'trigger'::regtype), ' ' "
      "ORDER BY p.proname) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
      "p.pronamespace WHERE n.nspname = 'halvercott'");
  std::vector<std::string> out;
  // Splits on single spaces. For "a|true b|false" the first space is at 6, giving "a|true", and
  // the next part starts at 7. There no space is left: substr stops at the end of the text, and
  // setting the position to the size ends the loop. An empty list gives an empty vector.
  for (std::size_t at = 0; at < listed.size();) {
    const std::size_t space = listed.find(' ', at);
    out.push_back(listed.substr(at, space - at));
    at = space == std::string::npos ? listed.size() : space + 1;
  }
  return out;
}

TEST_F(HeadOfficeTest, NoFunctionOfHeadOfficesRunsForABranch) {
  Branch delhi(dir_.path(), "branch_del_01", 3);
  // Two branches are needed: the attempts below run in Mumbai's role but carry a row that names
  // Delhi, so a function that did run could move another branch's money.
  Branch mumbai(dir_.path(), "branch_mum_01", 3);
  register_branch("branch_del_01", delhi.signer());
  register_branch("branch_mum_01", mumbai.signer());
  ASSERT_OK(push(delhi));
  ASSERT_OK(push(mumbai));
  // Taken before any attempt and compared after all of them.
  const std::string delhi_balances = scalar(
      "SELECT string_agg(account_id || '=' || balance_paisa, ' ' ORDER BY account_id) "
      "FROM halvercott.balances WHERE branch_id = 'branch_del_01'");

  // A function made later by head office's owner starts closed too.
  ASSERT_EQ(db_.psql("postgres",
                     "CREATE FUNCTION halvercott.added_later() RETURNS int LANGUAGE sql "
                     "AS $$ SELECT 1 $$"),
            0);
  // Listed only after added_later exists, so the loop tries that function as well.
  const std::vector<std::string> functions = schema_functions(*this);
  // The test itself names six functions: current_branch, the four trigger functions below and
  // added_later. Without this floor, a short or empty list would let the loop pass having tried
  // almost nothing.
  ASSERT_GE(functions.size(), 6u);
  const std::string role = role_of("branch_mum_01");
  for (const std::string& function : functions) {
    const std::string name = function.substr(0, function.find('|'));
    const bool trigger = function.ends_with("|true");
    SCOPED_TRACE(name);
    // Only the function the policies call as the branch itself stays open to it.
    EXPECT_EQ(scalar("SELECT has_function_privilege('" + role + "', 'halvercott." + name +
                     "()', 'EXECUTE')"),
              name == "current_branch" ? "t" : "f");
    // Its execution is granted to the branch, so an attempt on it would not meet the refusal
    // expected below.
    if (name == "current_branch") continue;
    // Run directly, or attached as a trigger to a table of the branch's own.
    const std::string attempt =
        trigger ? "CREATE TEMP TABLE t (LIKE halvercott.voucher_lines);\n"
                  "CREATE TRIGGER evil AFTER INSERT ON pg_temp.t REFERENCING NEW TABLE AS "
                  "new_lines FOR EACH STATEMENT EXECUTE FUNCTION halvercott." +
                      name +
                      "();\n"
                      "INSERT INTO pg_temp.t VALUES ('branch_del_01', 1, 0, 'cash_01', "
                      "100000000, true, NULL, NULL, 0);"
                : "SELECT halvercott." + name + "();";
    // A failed exit alone could come from a mistake in the attempt's own SQL. The text has to show
    // that the missing right to execute is what stopped it.
    std::string out;
    EXPECT_NE(db_.psql(role, attempt, &out), 0);
    EXPECT_NE(out.find("permission denied for function"), std::string::npos) << out;
  }
  // Each attempt on a trigger function would have inserted a debit of 100000000 paisa to Delhi's
  // cash_01. Unchanged balances show that none of it arrived.
  EXPECT_EQ(scalar("SELECT string_agg(account_id || '=' || balance_paisa, ' ' ORDER BY "
                   "account_id) FROM halvercott.balances WHERE branch_id = 'branch_del_01'"),
            delhi_balances);

  // Each trigger function refuses to run for any table but its own, even for head office.
  struct Trigger {
    const char* function;
    const char* table;
    const char* timing;
    // The clause that names the new rows for a statement trigger. PostgreSQL offers such
    // transition tables to AFTER triggers only, so the BEFORE entry goes without one.
    const char* transition;
  };
  const Trigger triggers[] = {
      {"check_new_leaves", "leaves", "AFTER", "REFERENCING NEW TABLE AS new_leaves"},
      {"add_line_balances", "voucher_lines", "AFTER", "REFERENCING NEW TABLE AS new_lines"},
      {"take_back_replaced", "book_changes", "AFTER", "REFERENCING NEW TABLE AS new_changes"},
      {"check_new_checkpoint", "checkpoints", "BEFORE", ""},
  };
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.function);
    // A trigger with a transition table sees the statement's rows together, so it runs once per
    // statement; the one without is fired for each row. That one therefore needs the pushes above
    // to have left a row in its table to copy.
    const std::string each = std::string(t.transition).empty() ? "ROW" : "STATEMENT";
    std::string out;
    // Run as the owner, who is not held back by the closed rights, on a table with the same
    // columns as the real one. What is left to refuse is the function's own test of the table it
    // was fired for.
    EXPECT_NE(db_.psql("postgres",
                       std::string("CREATE TABLE public.copy (LIKE halvercott.") + t.table +
                           ");\nCREATE TRIGGER copied " + t.timing + " INSERT ON public.copy " +
                           t.transition + " FOR EACH " + each + " EXECUTE FUNCTION halvercott." +
                           t.function + "();\nINSERT INTO public.copy SELECT * FROM halvercott." +
                           t.table + " LIMIT 1;",
                       &out),
              0);
    EXPECT_NE(out.find(std::string(t.function) + " runs for halvercott." + t.table + " alone"),
              std::string::npos)
        << out;
    // The next entry creates public.copy again. IF EXISTS covers both outcomes of the failed
    // script, whether or not it left the table behind.
    ASSERT_EQ(db_.psql("postgres", "DROP TABLE IF EXISTS public.copy"), 0);
  }
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(HeadOfficeTest, ASchemaOfTheFirstVersionIsClosedByItsUpgrade) {
  // The first version left every function open to PUBLIC.
  ASSERT_EQ(db_.psql("postgres",
                     "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA halvercott TO PUBLIC;\n"
                     "UPDATE halvercott.schema_version SET version = 1;"),
            0);
  // Shows that the grant took hold. Without this, the "f" after the upgrade could be true of a
  // schema that was never open.
  EXPECT_EQ(scalar("SELECT has_function_privilege('halvercott_branch', "
                   "'halvercott.add_line_balances()', 'EXECUTE')"),
            "t");
  // The tables are already there; the recorded version of 1 makes this call an upgrade instead of
  // a refusal.
  ASSERT_OK(office_->create_schema());
  EXPECT_EQ(scalar("SELECT version FROM halvercott.schema_version"), "2");
  EXPECT_EQ(scalar("SELECT has_function_privilege('halvercott_branch', "
                   "'halvercott.add_line_balances()', 'EXECUTE')"),
            "f");
  // At the current version there is nothing to upgrade, and the call reports kAlreadyExists rather
  // than success, so a caller that repeats it must expect that error.
  const Status again = office_->create_schema();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind(), ErrorKind::kAlreadyExists);
}

TEST_F(HeadOfficeTest, ARoleWithARightAboveItsOwnRowsIsNoBranchs) {
  Branch mumbai(dir_.path(), "branch_mum_01", 1);
  // Registered first because one case below needs the role of a branch that head office already
  // knows.
  register_branch("branch_mum_01", mumbai.signer());
  // Every registration below offers this same key. The last one succeeds with it, so a repeated
  // key is not what the refused ones fail on.
  const std::string key = mumbai.signer().verifier().text();
  struct Case {
    const char* what;
    const char* made;  // after CREATE ROLE {role}
    const char* reason;
  };
  const Case refused[] = {
      {"a superuser", "SUPERUSER", "it is a superuser"},
      {"one that makes roles", "CREATEROLE", "it has CREATEROLE"},
      {"one that makes databases", "CREATEDB", "it has CREATEDB"},
      {"one above row-level security", "BYPASSRLS", "it bypasses row-level security"},
      {"one that replicates", "REPLICATION", "it has REPLICATION"},
      {"a reader of all data", "IN ROLE pg_read_all_data",
       "it is a member of pg_read_all_data, which reads or writes all data"},
      {"a writer of all data", "IN ROLE pg_write_all_data",
       "it is a member of pg_write_all_data, which reads or writes all data"},
      {"a member of head office's owner", "IN ROLE postgres",
       "it is a member of postgres, which is a superuser"},
      {"a member of a role that makes roles", "IN ROLE {maker}", "which has CREATEROLE"},
      {"a member of another branch's role", "IN ROLE {mumbai}", "which is another branch's"},
  };
  // CREATEROLE is not inherited through membership in PostgreSQL, but a member can take the right
  // up with SET ROLE, so a role's memberships count as well as its own attributes.
  const std::string maker = role_of("maker");
  ASSERT_EQ(db_.psql("postgres", "CREATE ROLE \"" + maker + "\" CREATEROLE"), 0);
  int n = 0;
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string id = "branch_bad_" + std::to_string(++n);
    const std::string role = role_of(id);
    std::string made = c.made;
    // The table of cases holds fixed text, while these role names are known only at run time. "IN
    // ROLE {maker}" becomes IN ROLE followed by the name in double quotes. Only the first
    // occurrence is replaced, which is enough as no case repeats a mark.
    for (const auto& [name, value] :
         {std::pair{std::string("{maker}"), '"' + maker + '"'},
          std::pair{std::string("{mumbai}"), '"' + role_of("branch_mum_01") + '"'}}) {
      if (const std::size_t at = made.find(name); at != std::string::npos) {
        made.replace(at, name.size(), value);
      }
    }
    // The role exists before the registration, so what is judged is a role made by someone else,
    // with the rights it already has.
    ASSERT_EQ(db_.psql("postgres", "CREATE ROLE \"" + role + "\" " + made), 0);
    const Status registered = office_->register_branch({id, "Showroom", origin_of(id), key, role});
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error().kind(), ErrorKind::kInvalidArgument);
    EXPECT_NE(registered.error().message().find(c.reason), std::string::npos) << registered.error();
    // A refusal must leave no row for the branch behind.
    EXPECT_EQ(scalar("SELECT count(*) FROM halvercott.branches WHERE branch_id = '" + id + "'"),
              "0");
  }

  // Names PostgreSQL would cut short: two such ids would end as one role.
  const std::string long_id = std::string(64, 'b');
  for (const auto& [id, role, what] :
       {std::tuple{long_id, std::string("short_role"), "id"},
        std::tuple{std::string("branch_short"), std::string(64, 'r'), "role"}}) {
    // Only one of the two names is 64 bytes long in each round, so the message has to name the
    // right one.
    const Status registered = office_->register_branch({id, "Showroom", origin_of(id), key, role});
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error().kind(), ErrorKind::kInvalidArgument);
    EXPECT_EQ(registered.error().message(),
              std::string("a branch's ") + what +
                  " is over 63 bytes, the longest name PostgreSQL keeps whole");
  }
  // A name of 63 bytes is kept whole, and registers.
  const std::string longest = role_of("x") + std::string(63 - role_of("x").size(), 'y');
  ASSERT_OK(office_->register_branch({longest, "Showroom", origin_of(longest), key, longest}));
  // The test did not create this role, so finding it under its full name shows that registering
  // made it and that nothing was cut off.
  EXPECT_EQ(scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" + longest + "'"), "1");
}

}  // namespace
}  // namespace halvercott

namespace halvercott {
namespace {

using test_support::Branch;
using test_support::HeadOfficeTest;

// SQL that adds `events` to branch_mum_01's chain after leaf `after` (of hash `head`), each leaf
// linked and hashed as the chain demands, so that only what the records say can refuse them.
std::string chained(std::uint64_t after, const std::string& head,
                    const std::vector<std::string>& events) {
  // Numbers the events from 1 as rows of VALUES. The $j$ quoting lets JSON's quotation marks and
  // backslashes through untouched, so an event must not contain $j$ itself. At least one event is
  // needed, since VALUES with no row is not valid SQL.
  std::string input;
  for (std::size_t k = 0; k < events.size(); ++k) {
    input += (k == 0 ? "(" : ", (") + std::to_string(k + 1) + ", $j$" + events[k] + "$j$)";
  }
  // Both arguments are SQL expressions, not values. The digest covers the previous hash as its hex
  // text, the index and a time of zero as eight bytes each, most significant first, then the JSON.
  // The zero must agree with the 0 inserted in each leaf below.
  const auto hash = [](const std::string& prev, const std::string& index) {
    return "encode(sha256(convert_to(" + prev + ", 'UTF8') || int8send(" + index +
           ") || int8send(0::bigint) || convert_to(n.j, 'UTF8')), 'hex')";
  };
  // The first row hangs on the given head at after + 1, and each further row takes the hash just
  // computed as its previous one. After leaf 5, two events become leaves 6 and 7. One INSERT
  // carries them all, so an event and its record arrive together.
  return "WITH RECURSIVE input(k, j) AS (VALUES " + input +
         "), chain(k, i, prev, h, j) AS (SELECT 1, " + std::to_string(after + 1) + "::bigint, '" +
         head + "'::text, " + hash("'" + head + "'", std::to_string(after + 1) + "::bigint") +
         ", n.j FROM input n WHERE n.k = 1 UNION ALL SELECT c.k + 1, c.i + 1, c.h, " +
         hash("c.h", "c.i + 1") +
         ", n.j FROM chain c JOIN input n ON n.k = c.k + 1) "
         "INSERT INTO halvercott.leaves SELECT 'branch_mum_01', i, 0, prev, h, j FROM chain";
}

// A voucher's record as the books write one, of the lines given.
std::string voucher_record(std::uint64_t leaf, const std::string& lines) {
  // The leaf given is that of the VoucherCreated event announcing the voucher, not the record's
  // own, which is one higher. Texts are put in unescaped.
  return R"({"VoucherRecorded":{"leaf":)" + std::to_string(leaf) +
         R"(,"voucher_id":"F-1","voucher_type":1,"voucher_number":9,"timestamp_ms":0,)"
         R"("narration":"forged","hsn_sac":null,"gst_rate_bps":0,"retry_key":null,"lines":[)" +
         lines + "]}}";
}

std::string line(const std::string& account, int paisa, bool debit) {
  return R"({"ledger_id":")" + account + R"(","amount_paisa":)" + std::to_string(paisa) +
         R"(,"is_debit":)" + (debit ? "true" : "false") + R"(,"line_narration":null,"tax":null})";
}

TEST_F(HeadOfficeTest, TheServerRefusesARecordThatBreaksTheBookRules) {
  Branch mumbai(dir_.path(), "branch_mum_01", 2);
  register_branch("branch_mum_01", mumbai.signer());
  ASSERT_OK(push(mumbai));
  const std::vector<AuditLeaf> leaves = mumbai.store().bus().spine().leaves();
  // Leaves are numbered from 1, so the count is also the index of the last one, and the next free
  // index is one more.
  const std::uint64_t held = leaves.size();
  const std::uint64_t event = held + 1;
  const std::string announced = R"({"VoucherCreated":{"voucher_id":"F-1"}})";
  const std::string cancel = R"({"VoucherCancelled":{"voucher_leaf":)" +
                             std::to_string(mumbai.leaf_of("S-1")) +
                             R"(,"user":"x","retry_key":null,"before":{}}})";
  struct Case {
    const char* what;
    std::vector<std::string> events;
    // A part of the server's message, looked for within the whole output.
    std::string refusal;
  };
  // The voucher with no lines has equal sides, 0 and 0, and is still refused, so comparing sums is
  // not the whole rule. In the double cancellation the refusal names held + 2: the first
  // cancellation is accepted, and the second finds no standing voucher.
  const Case refused[] = {
      {"a voucher that does not balance",
       {announced,
        voucher_record(event, line("cash_01", 100, true) + "," + line("sales_01", 99, false))},
       "leaf " + std::to_string(event) + " of branch branch_mum_01: its voucher does not balance"},
      {"a voucher without a debit",
       {announced, voucher_record(event, "")},
       "its voucher does not balance"},
      {"a line of an account never opened",
       {announced,
        voucher_record(event, line("nobody_01", 100, true) + "," + line("sales_01", 100, false))},
       "a line of account nobody_01, which is not open"},
      {"a voucher cancelled twice",
       {cancel, cancel},
       "leaf " + std::to_string(held + 2) + " of branch branch_mum_01: changes leaf " +
           std::to_string(mumbai.leaf_of("S-1")) + ", which holds no voucher standing"},
      {"a change of a leaf that holds no voucher",
       {R"({"VoucherCancelled":{"voucher_leaf":1,"user":"x","retry_key":null,"before":{}}})"},
       "changes leaf 1, which holds no voucher standing"},
      {"a record that is not JSON",
       {R"({"AccountOpened":{"id":"x",)"},
       "invalid input syntax for type json"},
  };
  // Every case starts again from the same last leaf. That works because a refused INSERT is undone
  // whole, including the leaves before the one at fault.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    std::string out;
    // Sent straight to the server in the branch's own role, without push_books, so the refusal is
    // the server's and owes nothing to checks made on the branch's side.
    EXPECT_NE(
        db_.psql(role_of("branch_mum_01"), chained(held, leaves.back().leaf_hash, c.events), &out),
        0);
    EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
  }
  // A leaf linked to the last one held, but whose hash is not its bytes', is no leaf of the chain.
  {
    std::string out;
    EXPECT_NE(db_.psql(role_of("branch_mum_01"),
                       "INSERT INTO halvercott.leaves VALUES ('branch_mum_01', " +
                           std::to_string(event) + ", 0, '" + leaves.back().leaf_hash + "', '" +
                           std::string(64, 'a') + "', $j$" + announced + "$j$)",
                       &out),
              0);
    EXPECT_NE(out.find("leaf_hash does not match the leaf's bytes"), std::string::npos) << out;
  }
  // A record that keeps the rules is taken, and head office derives its facts: the voucher, its
  // lines and what they move.
  std::string out;
  // Built on the same leaf as the refused attempts. Had any of them left a leaf behind, this index
  // would be taken already.
  ASSERT_EQ(db_.psql(role_of("branch_mum_01"),
                     chained(held, leaves.back().leaf_hash,
                             {announced, voucher_record(event, line("cash_01", 100, true) + "," +
                                                                   line("sales_01", 100, false))}),
                     &out),
            0)
      << out;
  // A first posting is its own posting leaf, so both columns hold the event's index.
  EXPECT_EQ(scalar("SELECT voucher_id || ' ' || posting_leaf FROM halvercott.vouchers "
                   "WHERE leaf_index = " +
                   std::to_string(event)),
            "F-1 " + std::to_string(event));
  // The branch's own store never saw F-1, so head office must stand exactly 100 paisa of debit
  // above it. This relies on cash_01 being the first account of the trial balance.
  EXPECT_EQ(
      scalar("SELECT balance_paisa FROM halvercott.balances WHERE account_id = 'cash_01'"),
      std::to_string(mumbai.store().ledger().trial_balance()->accounts[0].balance_paisa + 100));
}

}  // namespace
}  // namespace halvercott
