/*
 * Sets up head office's PostgreSQL schema and registers the branches that push to it. A HeadOffice
 * comes from connect, which puts one open connection in a State beside a lock; the calls that use
 * the connection hold that lock until they return. The schema must be made before a branch is
 * registered or statistics are gathered. Multi-step writes run in one transaction and are rolled
 * back on failure, which leaves the connection fit for the next call.
 */
#include "halvercott/head_office/head_office.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "head_office/office_state.hpp"
#include "head_office/schema.hpp"

namespace halvercott {

using postgres::Params;

// State holds a mutex, which cannot move, so it sits behind a pointer and moving a HeadOffice
// moves only that pointer. A moved-from HeadOffice has no state, and its database calls must not
// be used.
HeadOffice::HeadOffice(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defaulted here, where office_state.hpp has made State a
// complete type; unique_ptr needs that to delete it.
HeadOffice::HeadOffice(HeadOffice&&) noexcept = default;
HeadOffice& HeadOffice::operator=(HeadOffice&&) noexcept = default;
HeadOffice::~HeadOffice() = default;

Result<HeadOffice> HeadOffice::connect(const std::string& conninfo) {
  Result<postgres::Connection> connection = postgres::Connection::open(conninfo);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return HeadOffice(std::make_unique<State>(std::move(*connection)));
}

Status HeadOffice::create_schema() {
  const std::unique_lock lock(state_->lock);
  postgres::Connection& db = state_->db;
  Result<postgres::Rows> found =
      db.run("looking for the schema",
             "SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = 'halvercott')");
  if (!found) return std::unexpected(std::move(found.error()));
  // A schema that exists is left as it is, whichever error follows. A newer version has an error
  // kind of its own; an older, equal or unreadable one gives kAlreadyExists.
  if (found->boolean(0, 0)) {
    Result<postgres::Rows> version = db.run("reading the schema's version",
                                            "SELECT max(version) FROM halvercott.schema_version");
    if (version && version->integer(0, 0) > kHeadOfficeSchemaVersion) {
      return std::unexpected(
          Error(ErrorKind::kUnsupportedVersion,
                "head office's schema is of version " + std::to_string(version->integer(0, 0)) +
                    ", newer than this program's " + std::to_string(kHeadOfficeSchemaVersion)));
    }
    return std::unexpected(Error(ErrorKind::kAlreadyExists, "head office's schema exists already"));
  }
  // One transaction holds the whole script, so a statement failing halfway leaves no part of the
  // schema. The session then sits in an aborted transaction, where PostgreSQL refuses further work
  // until the ROLLBACK.
  if (Status made = db.script("making head office's schema",
                              "BEGIN;\n" + head_office::schema_sql() + "\nCOMMIT;");
      !made) {
    (void)db.script("giving up", "ROLLBACK");
    return made;
  }
  return {};
}

// Checks the arguments before taking the lock, then the database, and writes last. CREATE ROLE and
// GRANT are transactional in PostgreSQL, so a failed insert into branches also takes back the role
// made for it.
Status HeadOffice::register_branch(const BranchRegistration& branch) {
  for (const auto& [what, value] :
       {std::pair{"id", &branch.id}, std::pair{"name", &branch.name},
        std::pair{"origin", &branch.origin}, std::pair{"role", &branch.role}}) {
    if (value->empty()) {
      return std::unexpected(
          Error(ErrorKind::kInvalidArgument, std::string("a branch's ") + what + " is empty"));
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
  // Quoting keeps the name's case, so the role created matches the plain text compared with
  // rolname.
  Result<std::string> role = db.identifier(branch.role);
  if (!role) return std::unexpected(std::move(role.error()));
  Result<postgres::Rows> taken =
      db.run("looking for the branch",
             "SELECT branch_id FROM halvercott.branches WHERE branch_id = $1 OR origin = $2 OR "
             "role_name = $3",
             Params().add(branch.id).add(branch.origin).add(branch.role));
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (taken->count() > 0) {
    return std::unexpected(Error(
        ErrorKind::kAlreadyExists,
        "branch " + taken->text(0, 0) + " is registered with that id, origin or role already"));
  }
  Result<postgres::Rows> exists =
      db.run("looking for the role",
             "SELECT rolsuper OR rolbypassrls OR pg_has_role(rolname, "
             "(SELECT nspowner FROM pg_namespace WHERE nspname = 'halvercott'), 'MEMBER') "
             "FROM pg_roles WHERE rolname = $1",
             Params().add(branch.role));
  if (!exists) return std::unexpected(std::move(exists.error()));
  // A role above row-level security, or head office's own, would not be kept to its branch.
  if (exists->count() > 0 && exists->boolean(0, 0)) {
    return std::unexpected(Error(ErrorKind::kInvalidArgument,
                                 "role " + branch.role +
                                     " is a superuser, bypasses row-level security or is head "
                                     "office's: a branch needs a role of its own"));
  }
  // Role names cannot be parameters: the name is quoted by libpq as an identifier.
  std::string sql = "BEGIN;\n";
  // A role that exists already is used as it stands and only gains membership of
  // halvercott_branch.
  if (exists->count() == 0) sql += "CREATE ROLE " + *role + " LOGIN;\n";
  sql += "GRANT halvercott_branch TO " + *role + ";\n";
  if (Status made = db.script("making the branch's role", sql); !made) {
    (void)db.script("giving up", "ROLLBACK");
    return made;
  }
  // The script above left its transaction open on this connection, so the insert belongs to it and
  // the COMMIT below covers both.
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
  return db.script("registering the branch", "COMMIT");
}

// ANALYZE refreshes the figures the query planner works from and changes no rows of the books.
Status HeadOffice::refresh_statistics() {
  const std::unique_lock lock(state_->lock);
  return state_->db.script("gathering statistics",
                           "ANALYZE halvercott.leaves, halvercott.accounts, halvercott.vouchers, "
                           "halvercott.voucher_lines, halvercott.book_changes, "
                           "halvercott.balances");
}

}  // namespace halvercott
