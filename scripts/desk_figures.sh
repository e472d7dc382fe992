#!/usr/bin/env bash
# The desk's pages on a store of N vouchers (200000 unless given): builds the store with
# halvercott_store_figures, serves it on a port of its own, and times each page 21 times from
# the same machine (curl over loopback: the server's time and the loopback's), after a first
# time, printing the first, the median and the slowest in milliseconds (the desk keeps a period's
# GST figures until the books change, so a GST page's first time is its working out). Stops the desk and removes the store when done.
# With --gst, the store is rich in GST documents instead (140,000 GST sales and 60,000 receipts
# unless given, halvercott_gst_store), and the pages timed are the GST ones, with the tax worked
# out as a document is typed (the form's live figures).
#
#   scripts/desk_figures.sh [VOUCHERS]
#   scripts/desk_figures.sh --gst [INVOICES RECEIPTS]
set -euo pipefail
cd "$(dirname "$0")/.."
gst=false
if [ "${1:-}" = --gst ]; then
  gst=true
  shift
fi
vouchers=${1:-200000}
figures=build/default/halvercott_core/bench/halvercott_store_figures
gst_store=build/default/halvercott_core/bench/halvercott_gst_store
books=build/default/halvercott_core/halvercott-books
[ -x "$figures" ] && [ -x "$gst_store" ] && [ -x "$books" ] || {
  echo "build the default preset first (scripts/dev.sh test)" >&2
  exit 2
}
command -v curl > /dev/null || scripts/dev.sh install curl
work=$(mktemp -d /tmp/halvercott-desk-figures.XXXXXX)
desk=""
trap '[ -n "$desk" ] && kill "$desk" 2> /dev/null; wait 2> /dev/null; rm -rf "$work"' EXIT
if $gst; then
  "$gst_store" "${1:-140000}" "${2:-60000}" "$work/shop.books" > /dev/null
else
  "$figures" "$vouchers" "$work/shop.books" > /dev/null
fi
"$books" "$work/shop.books" serve > "$work/desk.out" 2>&1 &
desk=$!
for _ in $(seq 100); do grep -q "token=" "$work/desk.out" 2> /dev/null && break; sleep 0.1; done
address=$(grep -o 'http://[^ ]*' "$work/desk.out" | head -1)
base=${address%%/open*}
curl -s -o /dev/null -c "$work/cookies" "$address"
time_page() {  # PAGE [FORM]: once (the first, which works out what the page shows), then 21
  # times; the first, the median and the slowest of the 21
  local page=$1 form=${2:-} first times
  local ask=(curl -s -o /dev/null -b "$work/cookies")
  [ -n "$form" ] && ask+=(--data "$form")
  first=$("${ask[@]}" -w '%{http_code} %{time_total}' "$base$page")
  [ "${first%% *}" = 200 ] || { echo "$page answered ${first%% *}" >&2; exit 1; }
  times=$(for _ in $(seq 21); do "${ask[@]}" -w '%{time_total}\n' "$base$page"; done | sort -n)
  awk -v p="$page" -v f="${first#* }" -v m="$(sed -n 11p <<< "$times")" \
    -v s="$(tail -1 <<< "$times")" \
    'BEGIN { printf "%-52s %8.2f %8.2f %8.2f\n", p, f * 1000, m * 1000, s * 1000 }'
}
if $gst; then
  echo "GST sales ${1:-140000} and receipts ${2:-60000}, dated over 2026-27; each page once, then" \
    "21 times: the first, the median and the slowest (ms)"
  csrf=$(curl -s -b "$work/cookies" "$base/invoices/new" | grep -o 'name="csrf" value="[^"]*"' \
    | head -1 | sed 's/.*value="//; s/"//')
  for page in "/reports/gst?from=2026-04-01&to=2027-03-31&by=rate" \
    "/reports/gst?from=2026-04-01&to=2027-03-31&by=hsn" \
    "/reports/gst?from=2026-04-01&to=2027-03-31&by=gstin" \
    "/reports/gst?from=2026-04-01&to=2027-03-31&by=tax" \
    "/reports/gst?from=2026-12-01&to=2026-12-31&by=rate" "/" "/day-book?from=2026-12-01&to=2026-12-31"; do
    time_page "$page"
  done
  time_page "/invoices/preview" "csrf=$csrf&document=sale&number=NEW-1&date=2026-12-05&party=cust_2&description_1=Pump&hsn_1=8413&quantity_1=2&unit_1=NOS&price_1=50000&rate_1=18"
  exit 0
fi
echo "vouchers $vouchers, dated over 2026-27; each page once, then 21 times: the first, the" \
  "median and the slowest (ms)"
for page in "/" "/accounts" "/accounts/cust_7" "/accounts/sales_01" "/trial-balance" \
  "/trial-balance.csv" "/day-book?from=2026-04-01&to=2026-04-30" \
  "/day-book?from=2026-04-01&to=2027-03-31&page=1000" \
  "/day-book?from=2026-04-01&to=2027-03-31&type=payment" \
  "/day-book?from=2026-04-01&to=2027-03-31&account=cust_7&page=3" "/vouchers/2000" \
  "/reports?from=2026-04-01&to=2027-03-31" "/reports/gst?from=2026-04-01&to=2027-03-31&by=rate" \
  "/reports/gst?from=2026-04-01&to=2027-03-31&by=hsn" \
  "/reports/gst.csv?from=2026-04-01&to=2027-03-31&by=gstin"; do
  time_page "$page"
done
