#!/usr/bin/env bash
# The desk's pages on a store of N vouchers (200000 unless given): builds the store with
# halvercott_store_figures, serves it on a port of its own, and times each page 21 times from
# the same machine (curl over loopback: the server's time and the loopback's), printing the
# median and the slowest in milliseconds. Stops the desk and removes the store when done.
#
#   scripts/desk_figures.sh [VOUCHERS]
set -euo pipefail
cd "$(dirname "$0")/.."
vouchers=${1:-200000}
figures=build/default/halvercott_core/bench/halvercott_store_figures
books=build/default/halvercott_core/halvercott-books
[ -x "$figures" ] && [ -x "$books" ] || {
  echo "build the default preset first (scripts/dev.sh test)" >&2
  exit 2
}
command -v curl > /dev/null || scripts/dev.sh install curl
work=$(mktemp -d /tmp/halvercott-desk-figures.XXXXXX)
desk=""
trap '[ -n "$desk" ] && kill "$desk" 2> /dev/null; wait 2> /dev/null; rm -rf "$work"' EXIT
"$figures" "$vouchers" "$work/shop.books" > /dev/null
"$books" "$work/shop.books" serve > "$work/desk.out" 2>&1 &
desk=$!
for _ in $(seq 100); do grep -q "token=" "$work/desk.out" 2> /dev/null && break; sleep 0.1; done
address=$(grep -o 'http://[^ ]*' "$work/desk.out" | head -1)
base=${address%%/open*}
curl -s -o /dev/null -c "$work/cookies" "$address"
echo "vouchers $vouchers, dated over 2026-27; each page 21 times, median and slowest (ms)"
for page in "/" "/accounts" "/accounts/cust_7" "/accounts/sales_01" "/trial-balance" \
  "/trial-balance.csv" "/day-book?from=2026-04-01&to=2026-04-30" \
  "/day-book?from=2026-04-01&to=2027-03-31&page=1000" \
  "/day-book?from=2026-04-01&to=2027-03-31&type=payment" \
  "/day-book?from=2026-04-01&to=2027-03-31&account=cust_7&page=3" "/vouchers/2000" \
  "/reports?from=2026-04-01&to=2027-03-31" "/reports/gst?from=2026-04-01&to=2027-03-31&by=rate" \
  "/reports/gst?from=2026-04-01&to=2027-03-31&by=hsn" \
  "/reports/gst.csv?from=2026-04-01&to=2027-03-31&by=gstin"; do
  status=$(curl -s -o /dev/null -b "$work/cookies" -w '%{http_code}' "$base$page")
  [ "$status" = 200 ] || { echo "$page answered $status" >&2; exit 1; }
  times=$(for _ in $(seq 21); do
    curl -s -o /dev/null -b "$work/cookies" -w '%{time_total}\n' "$base$page"
  done | sort -n)
  median=$(sed -n 11p <<< "$times")
  slowest=$(tail -1 <<< "$times")
  awk -v p="$page" -v m="$median" -v s="$slowest" \
    'BEGIN { printf "%-52s %8.2f %8.2f\n", p, m * 1000, s * 1000 }'
done
