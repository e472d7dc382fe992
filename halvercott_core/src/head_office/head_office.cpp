/*
 * Makes or upgrades head office's schema, registers branches with a database role each, and
 * refreshes the planner's statistics. connect comes first and yields the object that owns the one
 * connection; the schema must exist before a branch can be registered, because registration reads
 * and writes its tables. The methods after connect hold the state's lock for their whole run, so a
 * transaction spread over several database calls cannot take in another caller's statements.
 * Database failures come back as error values, after a ROLLBACK where a transaction may still be
 * open.
 */
#include "halvercott/head_office/head_office.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "head_office/office_state.hpp"
#include "head_office/schema.hpp"

namespace halvercott {

using postgres::Params;

namespace {

// The longest name PostgreSQL keeps (NAMEDATALEN - 1).
constexpr std::size_t kMaxRoleBytes = 63;

}  // namespace

// The constructor, moves and destructor are defined here because State is a complete type here,
// which destroying the unique_ptr to it requires. A moved-from HeadOffice holds no state, so it
// may only be assigned to or destroyed.
HeadOffice::HeadOffice(std::unique_ptr<State> state) : state_(std::move(state)) {}
HeadOffice::HeadOffice(HeadOffice&&) noexcept = default;
HeadOffice& HeadOffice::operator=(HeadOffice&&) noexcept = default;
HeadOffice::~HeadOffice() = default;

Result<HeadOffice> HeadOffice::connect(const std::string& conninfo) {
  Result<postgres::Connection> connection = postgres::Connection::open(conninfo);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return HeadOffice(std::make_unique<State>(std::move(*connection)));
}

// Looks the schema up in the catalog first, since reading schema_version would fail if the schema
// were missing. A missing schema is made whole, an older one is upgraded when upgrade_sql has a
// script for its version, and a current one gives kAlreadyExists, which a caller that only wants
// the schema present must expect.
Status HeadOffice::create_schema() {
  const std::unique_lock lock(state_->lock);
  postgres::Connection& db = state_->db;
  Result<postgres::Rows> found =
      db.run("looking for the schema",
             "SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = 'halvercott')");
  if (!found) return std::unexpected(std::move(found.error()));
  if (found->boolean(0, 0)) {
    Result<postgres::Rows> version = db.run("reading the schema's version",
                                            "SELECT max(version) FROM halvercott.schema_version");
    if (!version) return std::unexpected(std::move(version.error()));
    // max() over an empty table is one NULL row, which integer reads as version 0.
    const std::int64_t held = version->integer(0, 0);
    // This test stays ahead of the upgrade: a schema from a newer program is refused before
    // anything is written to it.
    if (held > kHeadOfficeSchemaVersion) {
      return std::unexpected(Error(ErrorKind::kUnsupportedVersion,
                                   "head office's schema is of version " + std::to_string(held) +
                                       ", newer than this program's " +
                                       std::to_string(kHeadOfficeSchemaVersion)));
    }
    const std::string& upgrade = head_office::upgrade_sql(static_cast<int>(held));
    if (held == kHeadOfficeSchemaVersion || upgrade.empty()) {
      return std::unexpected(
          Error(ErrorKind::kAlreadyExists, "head office's schema exists already"));
    }
    // The script carries its own BEGIN and COMMIT, so the upgrade lands whole or not at all. When
    // a statement fails, the COMMIT after it is not run and the session stays in an aborted
    // transaction; without the ROLLBACK every later call on this connection would be refused.
    if (Status made =
            db.script("upgrading head office's schema", "BEGIN;\n" + upgrade + "\nCOMMIT;");
        !made) {
      (void)db.script("giving up", "ROLLBACK");
      return made;
    }
    return {};
  }
  if (Status made = db.script("making head office's schema",
                              "BEGIN;\n" + head_office::schema_sql() + "\nCOMMIT;");
      !made) {
    (void)db.script("giving up", "ROLLBACK");
    return made;
  }
  return {};
}

// Checks the arguments before taking the lock, then looks for a clash with a registered branch,
// then examines the role, and only then writes. The role, its grant and the branch's row share one
// transaction, so a failed registration leaves no stray role behind: PostgreSQL rolls CREATE ROLE
// back like any other change.
Status HeadOffice::register_branch(const BranchRegistration& branch) {
  for (const auto& [what, value] :
       {std::pair{"id", &branch.id}, std::pair{"name", &branch.name},
        std::pair{"origin", &branch.origin}, std::pair{"role", &branch.role}}) {
    if (value->empty()) {
      return std::unexpected(
          Error(ErrorKind::kInvalidArgument, std::string("a branch's ") + what + " is empty"));
    }
  }
  // PostgreSQL cuts longer names to their first 63 bytes, where two would end as one role.
  for (const auto& [what, value] : {std::pair{"id", &branch.id}, std::pair{"role", &branch.role}}) {
    if (value->size() > kMaxRoleBytes) {
      return std::unexpected(Error(ErrorKind::kInvalidArgument,
                                   std::string("a branch's ") + what + " is over " +
                                       std::to_string(kMaxRoleBytes) +
                                       " bytes, the longest name PostgreSQL keeps whole"));
    }
  }
  Result<NoteVerifier> key = NoteVerifier::parse(branch.verifier_key);
  if (!key) {
    return std::unexpected(Error(ErrorKind::kInvalidArgument,
                                 "branch " + branch.id + "'s verifier key does not parse: " +
                                     std::string(key.error().message())));
  }
  const std::unique_lock lock(state_->lock);
  postgres::Connection& db = state_->db;
  // Quoting keeps the name's case, so the role made is the one that the lookup by rolname and the
  // stored role_name refer to; unquoted, Mum would become mum. It needs the connection, hence its
  // place after the lock.
  Result<std::string> role = db.identifier(branch.role);
  if (!role) return std::unexpected(std::move(role.error()));
  Result<postgres::Rows> taken =
      db.run("looking for the branch",
             "SELECT branch_id FROM halvercott.branches WHERE branch_id = $1 OR origin = $2 OR "
             "role_name = $3",
             Params().add(branch.id).add(branch.origin).add(branch.role));
  if (!taken) return std::unexpected(std::move(taken.error()));
  // Up to three different branches can match, one each by id, origin and role; the message names
  // the first row's.
  if (taken->count() > 0) {
    return std::unexpected(Error(
        ErrorKind::kAlreadyExists,
        "branch " + taken->text(0, 0) + " is registered with that id, origin or role already"));
  }
  // A role with a right above its own rows, by itself or through a role it belongs to, would
  // not be kept to its branch: a superuser; one that makes roles, databases or replicas, or
  // bypasses row-level security; one that reads or writes all data or the server's files; head
  // office's own; another branch's.
  Result<postgres::Rows> exists = db.run(
      "looking for the role",
      "SELECT r.oid, (SELECT string_agg(CASE WHEN g.oid = r.oid THEN 'it ' ELSE 'it is a member "
      "of ' || g.rolname || ', which ' END || f.what, '; ' ORDER BY g.rolname, f.what) "
      "FROM pg_roles g CROSS JOIN LATERAL (VALUES "
      "(g.rolsuper, 'is a superuser'), (g.rolcreaterole, 'has CREATEROLE'), "
      "(g.rolcreatedb, 'has CREATEDB'), (g.rolbypassrls, 'bypasses row-level security'), "
      "(g.rolreplication, 'has REPLICATION'), "
      "(g.rolname IN ('pg_read_all_data', 'pg_write_all_data', 'pg_read_server_files', "
      "'pg_write_server_files', 'pg_execute_server_program'), 'reads or writes all data'), "
      "(g.rolname = 'pg_database_owner' OR g.oid IN ((SELECT nspowner FROM pg_namespace WHERE "
      "nspname = 'halvercott'), (SELECT datdba FROM pg_database WHERE datname = "
      "current_database())), 'is head office''s'), "
      "(g.rolname IN (SELECT role_name FROM halvercott.branches), 'is another branch''s')) "
      "f(bad, what) WHERE f.bad AND pg_has_role(r.oid, g.oid, 'MEMBER')) "
      "FROM pg_roles r WHERE r.rolname = $1",
      Params().add(branch.role));
  if (!exists) return std::unexpected(std::move(exists.error()));
  // No row means that the role does not exist yet. One row with NULL means that it exists and none
  // of the tests held, since string_agg over nothing is NULL. Otherwise the text lists the
  // reasons, such as "it is a member of ops, which has CREATEROLE".
  if (exists->count() > 0 && !exists->is_null(0, 1)) {
    return std::unexpected(Error(ErrorKind::kInvalidArgument,
                                 "role " + branch.role + " cannot be a branch's: " +
                                     exists->text(0, 1) + "; a branch needs a role of its own"));
  }
  // Role names cannot be parameters: the name is quoted by libpq as an identifier.
  std::string sql = "BEGIN;\n";
  // An existing role that passed the tests is reused and only granted membership.
  if (exists->count() == 0) sql += "CREATE ROLE " + *role + " LOGIN;\n";
  sql += "GRANT halvercott_branch TO " + *role + ";\n";
  if (Status made = db.script("making the branch's role", sql); !made) {
    (void)db.script("giving up", "ROLLBACK");
    return made;
  }
  // Runs inside the transaction that the script above began and left open. It is a separate call
  // because script binds no parameters, and these values must be bound.
  Result<postgres::Rows> added =
      db.run("registering the branch",
             "INSERT INTO halvercott.branches (branch_id, name, origin, verifier_key, role_name) "
             "VALUES ($1, $2, $3, $4, $5)",
             Params()
                 .add(branch.id)
                 .add(branch.name)
                 .add(branch.origin)
                 .add(key->text())
                 .add(branch.role));
  if (!added) {
    (void)db.script("giving up", "ROLLBACK");
    return std::unexpected(std::move(added.error()));
  }
  // The registration counts only once this succeeds, so its status is the method's result.
  return db.script("registering the branch", "COMMIT");
}

Status HeadOffice::refresh_statistics() {
  const std::unique_lock lock(state_->lock);
  // ANALYZE changes no rows; it samples the tables so that the planner can choose good plans for
  // the reads.
  return state_->db.script("gathering statistics",
                           "ANALYZE halvercott.leaves, halvercott.accounts, halvercott.vouchers, "
                           "halvercott.voucher_lines, halvercott.book_changes, "
                           "halvercott.balances");
}

}  // namespace halvercott
