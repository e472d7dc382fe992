#include "head_office/schema.hpp"

namespace halvercott::head_office {

namespace {

// The tables, as version 1 made them.
constexpr const char* kTables = R"sql(
CREATE TABLE schema_version (version integer NOT NULL);
INSERT INTO schema_version VALUES (2);

CREATE TABLE branches (
  branch_id    text PRIMARY KEY,
  name         text NOT NULL,
  origin       text NOT NULL UNIQUE,
  verifier_key text NOT NULL,
  role_name    text NOT NULL UNIQUE
);

-- Every branch's chain, leaf for leaf, as its audit export has it.
CREATE TABLE leaves (
  branch_id    text NOT NULL,
  leaf_index   bigint NOT NULL CHECK (leaf_index >= 1),
  timestamp_ms bigint NOT NULL,
  prev_hash    text NOT NULL,
  leaf_hash    text NOT NULL,
  event_json   text NOT NULL,
  PRIMARY KEY (branch_id, leaf_index)
);

-- The facts the chain's records carry, an index over the leaves. They name their leaves without
-- foreign keys, which would cost a lookup a row: the push checks them against their leaves before
-- it commits, and check checks them again.
CREATE TABLE accounts (
  branch_id     text NOT NULL,
  account_id    text NOT NULL,
  name          text NOT NULL,
  gstin         text,
  account_group integer NOT NULL,
  leaf_index    bigint NOT NULL,
  PRIMARY KEY (branch_id, account_id)
);
-- A voucher's versions: the one posted, under its posting's leaf, and each alteration's, under
-- the alteration's leaf; posting_leaf names the voucher.
CREATE TABLE vouchers (
  branch_id      text NOT NULL,
  leaf_index     bigint NOT NULL,
  posting_leaf   bigint NOT NULL,
  voucher_id     text NOT NULL,
  voucher_type   integer NOT NULL,
  narration      text NOT NULL,
  hsn_sac        text,
  voucher_number bigint NOT NULL,
  date_ms        bigint NOT NULL,
  gst_rate_bps   bigint NOT NULL,
  retry_key      text,
  PRIMARY KEY (branch_id, leaf_index)
);
CREATE INDEX vouchers_by_id ON vouchers (voucher_id);
CREATE TABLE voucher_lines (
  branch_id      text NOT NULL,
  leaf_index     bigint NOT NULL,
  line           integer NOT NULL,
  account_id     text NOT NULL,
  amount_paisa   bigint NOT NULL CHECK (amount_paisa > 0),
  is_debit       boolean NOT NULL,
  line_narration text,
  tax_json       text,
  date_ms        bigint NOT NULL,
  PRIMARY KEY (branch_id, leaf_index, line)
);
CREATE INDEX voucher_lines_by_account ON voucher_lines (account_id, date_ms);
-- Alterations (kind 1), cancellations (2) and closings (3), each under its own leaf.
CREATE TABLE book_changes (
  branch_id      text NOT NULL,
  leaf_index     bigint NOT NULL,
  kind           integer NOT NULL CHECK (kind IN (1, 2, 3)),
  voucher_leaf   bigint,
  closed_through text,
  user_name      text NOT NULL,
  retry_key      text,
  PRIMARY KEY (branch_id, leaf_index)
);
CREATE INDEX book_changes_by_voucher ON book_changes (branch_id, voucher_leaf, leaf_index);
-- Kept by the triggers below, never by a branch: each account's balance in each branch.
CREATE TABLE balances (
  branch_id     text NOT NULL,
  account_id    text NOT NULL,
  balance_paisa bigint NOT NULL,
  PRIMARY KEY (branch_id, account_id)
);
CREATE TABLE checkpoints (
  branch_id text NOT NULL REFERENCES branches,
  tree_size bigint NOT NULL CHECK (tree_size >= 0),
  note      text NOT NULL,
  PRIMARY KEY (branch_id, tree_size)
);
-- What a refused push showed: the checkpoint head office held, and the one it was offered.
CREATE TABLE forks (
  branch_id    text NOT NULL REFERENCES branches,
  found_at     timestamptz NOT NULL DEFAULT now(),
  reason       text NOT NULL,
  held_note    text,
  offered_note text NOT NULL
);

)sql";

// The functions and triggers, and their rights: made anew by an upgrade.
constexpr const char* kFunctions = R"sql(
-- The branch whose role is connected; none for head office's own roles. The policies ask for it
-- as a subquery, worked out once per statement rather than once per row.
CREATE OR REPLACE FUNCTION current_branch() RETURNS text LANGUAGE sql STABLE
  AS $$ SELECT branch_id FROM halvercott.branches WHERE role_name = current_user $$;

-- The triggers run as head office (SECURITY DEFINER), with pg_temp last on their search path,
-- so that no table of a session's own can stand in for head office's. No branch may run them
-- (see the grants below), and each refuses to run for any table but its own.

-- A leaf must continue its branch's chain: the next index, linked to the last leaf's hash, and
-- its hash the SHA-256 of its bytes as the audit export defines them. A posting is one unit:
-- its VoucherCreated event comes in the same statement as the voucher's record, the leaf after
-- it, which names it.
CREATE OR REPLACE FUNCTION check_new_leaves() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = halvercott, pg_catalog, pg_temp SET work_mem = '64MB' AS $$
DECLARE
  bad record;
BEGIN
  IF TG_RELID <> 'halvercott.leaves'::regclass THEN
    RAISE EXCEPTION 'check_new_leaves runs for halvercott.leaves alone';
  END IF;
  -- Each new leaf's previous hash: the new leaf before it, or else looked up by its key (the
  -- leaves held are never scanned). What each leaf is, and its digest, are worked out before
  -- the leaves are put in order, so that only those few columns are sorted.
  SELECT n.branch_id, n.leaf_index,
         CASE
           WHEN n.leaf_index > 1 AND n.held IS NULL
             THEN 'does not follow the last leaf held'
           WHEN n.prev_hash <> coalesce(n.held, 'GENESIS_LEAF_' || repeat('0', 64))
             THEN 'prev_hash does not link to the previous leaf'
           WHEN n.leaf_hash <> n.digest
             THEN 'leaf_hash does not match the leaf''s bytes'
           WHEN n.announces
             THEN 'a VoucherCreated event without its record'
           ELSE 'a voucher''s record not right after the VoucherCreated event it names'
         END AS reason
    INTO bad
    FROM (SELECT l.branch_id, l.leaf_index, l.prev_hash, l.leaf_hash, l.digest,
                 coalesce(CASE WHEN lag(l.leaf_index) OVER w = l.leaf_index - 1
                               THEN lag(l.leaf_hash) OVER w END,
                          (SELECT p.leaf_hash FROM leaves p
                            WHERE p.branch_id = l.branch_id AND p.leaf_index = l.leaf_index - 1))
                   AS held,
                 l.announcing AND NOT coalesce(lead(l.leaf_index) OVER w = l.leaf_index + 1 AND
                                               lead(l.names_previous) OVER w, false) AS announces,
                 l.recording AND NOT coalesce(lag(l.leaf_index) OVER w = l.leaf_index - 1 AND
                                              lag(l.announcing) OVER w AND l.names_previous,
                                              false) AS stray
            FROM (SELECT branch_id, leaf_index, prev_hash, leaf_hash,
                         encode(sha256(convert_to(prev_hash, 'UTF8') || int8send(leaf_index) ||
                                       int8send(timestamp_ms) || convert_to(event_json, 'UTF8')),
                                'hex') AS digest,
                         starts_with(event_json, '{"VoucherCreated":') AS announcing,
                         starts_with(event_json, '{"VoucherRecorded":') AS recording,
                         starts_with(event_json, '{"VoucherRecorded":{"leaf":' ||
                                                 (leaf_index - 1) || ',') AS names_previous
                    FROM new_leaves) l
          WINDOW w AS (PARTITION BY l.branch_id ORDER BY l.leaf_index)) n
   WHERE n.leaf_index > 1 AND n.held IS NULL
      OR n.prev_hash <> coalesce(n.held, 'GENESIS_LEAF_' || repeat('0', 64))
      OR n.leaf_hash <> n.digest
      OR n.announces
      OR n.stray
   ORDER BY n.branch_id, n.leaf_index
   LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'leaf % of branch %: %', bad.leaf_index, bad.branch_id, bad.reason;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER leaves_continue_the_chain AFTER INSERT ON leaves
  REFERENCING NEW TABLE AS new_leaves FOR EACH STATEMENT EXECUTE FUNCTION check_new_leaves();

-- The facts a branch's records carry, derived by head office from the leaves alone, in the
-- statement that takes them: no branch writes a fact, and none can differ from its leaf. A
-- record that does not follow the book rules refuses the whole statement. (Its name sorts
-- after the chain's trigger, which PostgreSQL runs first.)
CREATE OR REPLACE FUNCTION derive_facts() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = halvercott, pg_catalog, pg_temp SET work_mem = '64MB' AS $$
DECLARE
  bad record;
BEGIN
  IF TG_RELID <> 'halvercott.leaves'::regclass THEN
    RAISE EXCEPTION 'derive_facts runs for halvercott.leaves alone';
  END IF;
  -- One statement: each record read once, every fact inserted, and the book rules checked over
  -- what it added and what was held before. (The changes' trigger, which takes back the
  -- versions they replace, runs at its end, when the versions are there.)
  WITH records AS MATERIALIZED (
    SELECT n.branch_id, n.leaf_index, r.key AS kind, r.value AS body
      FROM new_leaves n, jsonb_each(n.event_json::jsonb) r
     WHERE starts_with(n.event_json, '{"AccountOpened":')
        OR starts_with(n.event_json, '{"VoucherRecorded":')
        OR starts_with(n.event_json, '{"VoucherAltered":')
        OR starts_with(n.event_json, '{"VoucherCancelled":')
        OR starts_with(n.event_json, '{"BooksClosed":')
  ), opened AS MATERIALIZED (
    SELECT r.branch_id, r.leaf_index, a.id, a.name, a.gstin, a."group"
      FROM records r,
           jsonb_to_record(r.body) AS a(id text, name text, "group" integer, gstin text)
     WHERE r.kind = 'AccountOpened'
  ), versions AS MATERIALIZED (
    -- Every version of a voucher: the one a VoucherRecorded record posts, under the leaf of the
    -- event that announced it, and an alteration's new one, under the alteration's own leaf.
    SELECT r.branch_id, v.leaf AS leaf_index, v.leaf AS posting_leaf, v.voucher_id,
           v.voucher_type, v.narration, v.hsn_sac, v.voucher_number, v.timestamp_ms,
           v.gst_rate_bps, v.retry_key, v.lines
      FROM records r,
           jsonb_to_record(r.body)
             AS v(leaf bigint, voucher_id text, voucher_type integer, voucher_number bigint,
                  timestamp_ms bigint, narration text, hsn_sac text, gst_rate_bps bigint,
                  retry_key text, lines jsonb)
     WHERE r.kind = 'VoucherRecorded'
    UNION ALL
    SELECT r.branch_id, r.leaf_index, (r.body ->> 'voucher_leaf')::bigint, v.voucher_id,
           v.voucher_type, v.narration, v.hsn_sac, v.voucher_number, v.timestamp_ms,
           v.gst_rate_bps, NULL, v.lines
      FROM records r,
           jsonb_to_record(r.body -> 'after')
             AS v(voucher_id text, voucher_type integer, voucher_number bigint,
                  timestamp_ms bigint, narration text, hsn_sac text, gst_rate_bps bigint,
                  lines jsonb)
     WHERE r.kind = 'VoucherAltered'
  ), lines AS MATERIALIZED (
    SELECT v.branch_id, v.leaf_index, (l.ord - 1)::integer AS line, l.ledger_id, l.amount_paisa,
           l.is_debit, l.line_narration, l.tax::text AS tax_json, v.timestamp_ms
      FROM versions v,
           ROWS FROM (jsonb_to_recordset(v.lines)
                        AS (ledger_id text, amount_paisa bigint, is_debit boolean,
                            line_narration text, tax jsonb))
             WITH ORDINALITY AS l(ledger_id, amount_paisa, is_debit, line_narration, tax, ord)
  ), changes AS MATERIALIZED (
    SELECT r.branch_id, r.leaf_index,
           CASE r.kind WHEN 'VoucherAltered' THEN 1 WHEN 'VoucherCancelled' THEN 2 ELSE 3 END
             AS kind,
           c.voucher_leaf, c.through, c."user", c.retry_key
      FROM records r,
           jsonb_to_record(r.body)
             AS c(voucher_leaf bigint, "user" text, retry_key text, through text)
     WHERE r.kind IN ('VoucherAltered', 'VoucherCancelled', 'BooksClosed')
  ), took_accounts AS (
    INSERT INTO accounts (branch_id, account_id, name, gstin, account_group, leaf_index)
    SELECT branch_id, id, name, gstin, "group", leaf_index FROM opened
  ), took_vouchers AS (
    INSERT INTO vouchers (branch_id, leaf_index, posting_leaf, voucher_id, voucher_type,
                          narration, hsn_sac, voucher_number, date_ms, gst_rate_bps, retry_key)
    SELECT branch_id, leaf_index, posting_leaf, voucher_id, voucher_type, narration, hsn_sac,
           voucher_number, timestamp_ms, gst_rate_bps, retry_key
      FROM versions
  ), took_lines AS (
    INSERT INTO voucher_lines (branch_id, leaf_index, line, account_id, amount_paisa, is_debit,
                               line_narration, tax_json, date_ms)
    SELECT branch_id, leaf_index, line, ledger_id, amount_paisa, is_debit, line_narration,
           tax_json, timestamp_ms
      FROM lines
  ), took_changes AS (
    INSERT INTO book_changes (branch_id, leaf_index, kind, voucher_leaf, closed_through,
                              user_name, retry_key)
    SELECT branch_id, leaf_index, kind, voucher_leaf, through, "user", retry_key FROM changes
  )
  -- The book rules: each version balances, with a debit, on accounts opened before it; each
  -- change is of a voucher posted and not cancelled before it.
  SELECT b.branch_id, b.leaf_index, b.reason INTO bad
    FROM (SELECT v.branch_id, v.leaf_index, 'its voucher does not balance' AS reason
            FROM versions v LEFT JOIN lines l USING (branch_id, leaf_index)
           GROUP BY v.branch_id, v.leaf_index
          HAVING coalesce(sum(CASE WHEN l.is_debit THEN l.amount_paisa END), 0) = 0
              OR coalesce(sum(CASE WHEN l.is_debit THEN l.amount_paisa END), 0) <>
                 coalesce(sum(CASE WHEN NOT l.is_debit THEN l.amount_paisa END), 0)
          UNION ALL
          SELECT l.branch_id, l.leaf_index, 'a line of account ' || l.ledger_id ||
                                            ', which is not open'
            FROM lines l
           WHERE NOT EXISTS (SELECT 1 FROM opened o
                              WHERE o.branch_id = l.branch_id AND o.id = l.ledger_id
                                AND o.leaf_index < l.leaf_index)
             AND NOT EXISTS (SELECT 1 FROM accounts a
                              WHERE a.branch_id = l.branch_id AND a.account_id = l.ledger_id)
          UNION ALL
          SELECT c.branch_id, c.leaf_index, 'changes leaf ' || c.voucher_leaf ||
                                            ', which holds no voucher standing'
            FROM changes c
           WHERE c.kind IN (1, 2)
             AND (NOT EXISTS (SELECT 1 FROM versions v
                               WHERE v.branch_id = c.branch_id AND v.leaf_index = c.voucher_leaf
                                 AND v.posting_leaf = c.voucher_leaf
                                 AND v.leaf_index < c.leaf_index)
                  AND NOT EXISTS (SELECT 1 FROM vouchers v
                                   WHERE v.branch_id = c.branch_id
                                     AND v.leaf_index = c.voucher_leaf
                                     AND v.posting_leaf = c.voucher_leaf)
                  OR EXISTS (SELECT 1 FROM changes x
                              WHERE x.branch_id = c.branch_id AND x.voucher_leaf = c.voucher_leaf
                                AND x.kind = 2 AND x.leaf_index < c.leaf_index)
                  OR EXISTS (SELECT 1 FROM book_changes x
                              WHERE x.branch_id = c.branch_id AND x.voucher_leaf = c.voucher_leaf
                                AND x.kind = 2))) b
   ORDER BY b.branch_id, b.leaf_index
   LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'leaf % of branch %: %', bad.leaf_index, bad.branch_id, bad.reason;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER leaves_yield_their_facts AFTER INSERT ON leaves
  REFERENCING NEW TABLE AS new_leaves FOR EACH STATEMENT EXECUTE FUNCTION derive_facts();

-- A voucher's lines move its accounts' balances.
CREATE OR REPLACE FUNCTION add_line_balances() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = halvercott, pg_catalog, pg_temp AS $$
BEGIN
  IF TG_RELID <> 'halvercott.voucher_lines'::regclass THEN
    RAISE EXCEPTION 'add_line_balances runs for halvercott.voucher_lines alone';
  END IF;
  INSERT INTO balances AS b (branch_id, account_id, balance_paisa)
  SELECT branch_id, account_id,
         sum(CASE WHEN is_debit THEN amount_paisa ELSE -amount_paisa END)::bigint
    FROM new_lines GROUP BY branch_id, account_id
  ON CONFLICT (branch_id, account_id)
  DO UPDATE SET balance_paisa = b.balance_paisa + excluded.balance_paisa;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER voucher_lines_move_balances AFTER INSERT ON voucher_lines
  REFERENCING NEW TABLE AS new_lines FOR EACH STATEMENT EXECUTE FUNCTION add_line_balances();

-- An alteration or cancellation takes back the lines of the version it replaces: the latest
-- version of the voucher before the change.
CREATE OR REPLACE FUNCTION take_back_replaced() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = halvercott, pg_catalog, pg_temp AS $$
BEGIN
  IF TG_RELID <> 'halvercott.book_changes'::regclass THEN
    RAISE EXCEPTION 'take_back_replaced runs for halvercott.book_changes alone';
  END IF;
  INSERT INTO balances AS b (branch_id, account_id, balance_paisa)
  SELECT l.branch_id, l.account_id,
         sum(CASE WHEN l.is_debit THEN -l.amount_paisa ELSE l.amount_paisa END)::bigint
    FROM new_changes c
    JOIN LATERAL (SELECT max(v.leaf_index) AS leaf_index FROM vouchers v
                   WHERE v.branch_id = c.branch_id AND v.posting_leaf = c.voucher_leaf
                     AND v.leaf_index < c.leaf_index) r ON true
    JOIN voucher_lines l ON l.branch_id = c.branch_id AND l.leaf_index = r.leaf_index
   WHERE c.kind IN (1, 2)
   GROUP BY l.branch_id, l.account_id
  ON CONFLICT (branch_id, account_id)
  DO UPDATE SET balance_paisa = b.balance_paisa + excluded.balance_paisa;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER book_changes_take_back AFTER INSERT ON book_changes
  REFERENCING NEW TABLE AS new_changes FOR EACH STATEMENT EXECUTE FUNCTION take_back_replaced();

-- A checkpoint is of leaves head office holds.
CREATE OR REPLACE FUNCTION check_new_checkpoint() RETURNS trigger LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = halvercott, pg_catalog, pg_temp AS $$
BEGIN
  IF TG_RELID <> 'halvercott.checkpoints'::regclass THEN
    RAISE EXCEPTION 'check_new_checkpoint runs for halvercott.checkpoints alone';
  END IF;
  IF NEW.tree_size > 0 AND NOT EXISTS (SELECT 1 FROM leaves WHERE branch_id = NEW.branch_id
                                                              AND leaf_index = NEW.tree_size) THEN
    RAISE EXCEPTION 'a checkpoint of % leaves of branch %, more than head office holds',
      NEW.tree_size, NEW.branch_id;
  END IF;
  RETURN NEW;
END $$;
CREATE OR REPLACE TRIGGER checkpoints_of_held_leaves BEFORE INSERT ON checkpoints
  FOR EACH ROW EXECUTE FUNCTION check_new_checkpoint();

-- No function of head office's runs for anyone but its owner, except the one the policies
-- call as the branch itself; functions made later start closed too. (Default privileges
-- cannot be narrowed for one schema alone, so this holds for the owner's functions in this
-- database.)
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA halvercott FROM PUBLIC;
ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
)sql";

// Who may read and add what.
constexpr const char* kRights = R"sql(
-- A branch's role reads and adds its own branch's rows only, and changes none.
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'halvercott_branch') THEN
    CREATE ROLE halvercott_branch NOLOGIN;
  END IF;
END $$;
GRANT USAGE ON SCHEMA halvercott TO halvercott_branch;
GRANT EXECUTE ON FUNCTION current_branch() TO halvercott_branch;
GRANT SELECT ON branches, balances, schema_version TO halvercott_branch;
GRANT SELECT ON accounts, vouchers, voucher_lines, book_changes TO halvercott_branch;
GRANT SELECT, INSERT ON leaves, checkpoints, forks TO halvercott_branch;
ALTER TABLE branches ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_branch ON branches USING (role_name = current_user);
ALTER TABLE balances ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_branch ON balances USING (branch_id = (SELECT current_branch()));
)sql"
                                R"sql(
DO $$
DECLARE
  t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['leaves', 'accounts', 'vouchers', 'voucher_lines', 'book_changes',
                           'checkpoints', 'forks'] LOOP
    EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('CREATE POLICY own_branch ON %I USING (branch_id = (SELECT current_branch())) '
                   'WITH CHECK (branch_id = (SELECT current_branch()))', t);
  END LOOP;
END $$;
)sql";

}  // namespace

const std::string& schema_sql() {
  static const std::string sql = std::string(
                                     "CREATE SCHEMA halvercott;\n"
                                     "SET LOCAL search_path = halvercott, pg_catalog;\n") +
                                 kTables + kFunctions + kRights;
  return sql;
}

const std::string& upgrade_sql(int from_version) {
  // Version 2 closed the functions to branches, had each trigger refuse any table but its own,
  // made a posting's event and its record one unit, and took the writing of facts from branches:
  // head office derives them from the leaves.
  static const std::string from_1 =
      std::string("SET LOCAL search_path = halvercott, pg_catalog;\n") + kFunctions +
      "GRANT EXECUTE ON FUNCTION current_branch() TO halvercott_branch;\n"
      "REVOKE INSERT ON accounts, vouchers, voucher_lines, book_changes FROM halvercott_branch;\n"
      "UPDATE schema_version SET version = 2;\n";
  static const std::string none;
  return from_version == 1 ? from_1 : none;
}

}  // namespace halvercott::head_office
