#!/usr/bin/env bash
# Head office's figures on this machine: starts a throwaway PostgreSQL server (the tests' own
# script), pushes four branches of N vouchers each into it at once, reads the consolidated books,
# prints head office's bytes per voucher, and stops the server.
#
#   scripts/head_office_figures.sh [VOUCHERS_PER_BRANCH]   (250000 unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
per_branch=${1:-250000}
figures=build/default/halvercott_core/bench/halvercott_head_office_figures
[ -x "$figures" ] || { echo "build the default preset first (scripts/dev.sh test)" >&2; exit 2; }
server=halvercott_core/tests/postgres_test_server.sh
pointer=$(mktemp -u /tmp/halvercott-figures-pointer.XXXXXX)
trap 'bash "$server" stop "$pointer"' EXIT
HALVERCOTT_PG_DURABLE=1 bash "$server" start "$pointer"  # PostgreSQL's defaults: fsync on
socket=$(cat "$pointer")
psql -X -q -h "$socket" -U postgres -d postgres -c "CREATE DATABASE figures"
"$figures" "host=$socket dbname=figures user=postgres" "$per_branch"
psql -X -At -h "$socket" -U postgres -d figures -c "
  SELECT 'head office keeps ' || pg_size_pretty(sum(pg_total_relation_size(c.oid))) || ', ' ||
         round(sum(pg_total_relation_size(c.oid)) / (SELECT count(*) FROM halvercott.vouchers)) ||
         ' bytes a voucher (tables and indexes)'
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = 'halvercott' AND c.relkind = 'r'"
