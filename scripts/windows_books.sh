#!/usr/bin/env bash
# A shop's day kept with halvercott-books.exe under Wine and with the Linux build's
# halvercott-books, command by command over the same inputs: each command's status, standard
# output and standard error must be the same bytes (line feeds alone), but for the times a change
# was made and the hashes of the chain that carry them. Then each tool opens the other's store (trial balance and
# check), and each verifier checks the other's export and signed checkpoint.
#
#   scripts/windows_books.sh   (after scripts/windows.sh has built both)
set -euo pipefail
cd "$(dirname "$0")/.."
windows=$PWD/build/windows-x64/halvercott_core
linux=$PWD/build/default/halvercott_core
export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows-x64/wineprefix"
work=$(mktemp -d /tmp/halvercott-windows-books.XXXXXX)
server=halvercott_core/tests/postgres_test_server.sh
trap 'bash "$server" stop "$work/pg" > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/windows" "$work/in"
fail() { echo "windows_books.sh: $*" >&2; exit 1; }

cat > "$work/in/day.jsonl" << 'EOF'
{"voucher_id":"S-1","date":"2026-12-02","type":"sales","narration":"Counter sale","lines":[{"account":"cash","debit":"11800"},{"account":"sales","credit":"11800"}]}
{"voucher_id":"R-1","date":"2026-12-03","type":"receipt","retry_key":"till-1","lines":[{"account":"bank","debit":"5000"},{"account":"apex","credit":"5000"}]}
{"voucher_id":"R-2","date":"2026-12-04","type":"receipt","lines":[{"account":"cash","debit":"10"},{"account":"apex","credit":"9"}]}
{"voucher_id":"P-1","date":"2026-12-05","type":"payment","narration":"Rent, December","lines":[{"account":"rent","debit":"25000"},{"account":"bank","credit":"25000"}]}
EOF
printf '%s\n' 'voucher_id,date,type,narration,account,debit,credit,retry_key' \
  'C-1,2026-12-06,contra,"Cash, banked",bank,5000,,' 'C-1,2026-12-06,contra,"Cash, banked",cash,,5000,' \
  > "$work/in/day.csv"
cat > "$work/in/invoices.jsonl" << 'EOF'
{"number":"INV-1","document":"sale","date":"2026-12-08","party":"apex","items":[{"description":"Pump","hsn":"8413","quantity":"2","unit":"NOS","price":"50000","rate":"18"}]}
{"number":"INV-2","document":"sale","date":"2026-12-09","party":"apex","items":[{"description":"Valve","hsn":"8481","quantity":"0","unit":"NOS","price":"250","rate":"12"}]}
EOF
cat > "$work/in/fix.json" << 'EOF'
{"voucher_id":"S-1","date":"2026-12-02","type":"sales","narration":"Sale to Apex on credit","lines":[{"account":"apex","debit":"11800"},{"account":"sales","credit":"11800"}]}
EOF
printf 'a long pass phrase\n' > "$work/in/owner.pw"
printf 'counter pass 7\n' > "$work/in/counter.pw"
printf 'not the pass\n' > "$work/in/wrong.pw"
cat > "$work/in/late.jsonl" << 'EOF'
{"voucher_id":"J-1","date":"2026-12-01","type":"journal","lines":[{"account":"cash","debit":"1"},{"account":"sales","credit":"1"}]}
EOF

# The day, one command a line: the tool's arguments ("~" for a space within one), then "< INPUT"
# for standard input.
day=(
  "shop.books create"
  "shop.books accounts add cash Cash cash"
  "shop.books accounts add bank HDFC~Bank bank"
  "shop.books accounts add apex Apex~Traders sundry_debtors --gstin 27AABCA1234F1Z9"
  "shop.books accounts add vega Vega sundry_debtors --gstin 27AABCA1234F1Z5"
  "shop.books accounts add sales Sales sales"
  "shop.books accounts add rent Rent indirect_expenses"
  "shop.books accounts add out_cgst Output~CGST duties_and_taxes"
  "shop.books accounts add out_sgst Output~SGST duties_and_taxes"
  "shop.books accounts add out_igst Output~IGST duties_and_taxes"
  "shop.books accounts add round_off Round~off indirect_expenses"
  "shop.books set gst.gstin 27AAPFU0939F1ZV --user meera"
  "shop.books set gst.legal_name Pune~Pumps --user meera"
  "shop.books set gst.sales sales --user meera"
  "shop.books set gst.output_cgst out_cgst --user meera"
  "shop.books set gst.output_sgst out_sgst --user meera"
  "shop.books set gst.output_igst out_igst --user meera"
  "shop.books set gst.round_off round_off --user meera"
  "shop.books set gst.pin 4110 --user meera"
  "shop.books settings"
  "shop.books post < day.jsonl"
  "shop.books post < day.jsonl"
  "shop.books post --csv < day.csv"
  "shop.books invoice < invoices.jsonl"
  "shop.books alter S-1 --user meera < fix.json"
  "shop.books cancel P-1 --user ravi"
  "shop.books close 2026-12-05 --user meera"
  "shop.books post < late.jsonl"
  "shop.books cancel R-1 --user ravi"
  "shop.books trial-balance"
  "shop.books trial-balance --csv"
  "shop.books statement apex --from 2026-12-01 --to 2026-12-31"
  "shop.books statement apex --csv"
  "shop.books vouchers S-1"
  "shop.books day-book --from 2026-12-01 --to 2026-12-31"
  "shop.books profit-and-loss --from 2026-04-01 --to 2026-12-31"
  "shop.books profit-and-loss --from 2026-04-01 --to 2026-12-31 --csv"
  "shop.books balance-sheet --at 2026-12-31"
  "shop.books gst-summary --from 2026-12-01 --to 2026-12-31 --by rate"
  "shop.books gst-summary --from 2026-12-01 --to 2026-12-31 --by hsn --csv"
  "shop.books gst-summary --from 2026-12-01 --to 2026-12-31 --by gstin"
  "shop.books gst-summary --from 2026-12-01 --to 2026-12-31 --by tax"
  "shop.books gstr1 --period 122026"
  "shop.books e-invoice INV-1"
  "shop.books edit-log"
  "shop.books reopen --user meera"
  "shop.books users add ravi --role counter < counter.pw"
  "shop.books users add meera --role owner < owner.pw"
  "shop.books users add ravi --role counter < counter.pw"
  "shop.books users"
  "shop.books users sign-in ravi < counter.pw"
  "shop.books users sign-in ravi < wrong.pw"
  "shop.books reopen --user sita"
  "shop.books statement nobody"
  "shop.books check --anchor 1:0000000000000000000000000000000000000000000000000000000000000000"
  "shop.books check"
  "missing.books trial-balance"
  "--version"
)
# A change's time of day, a leaf's time and the hashes over it, which the two runs cannot share.
mask() { sed -E 's/[0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{3})?)?/<time>/g; s/\b1[0-9]{12}\b/<ms>/g; s/\b[0-9a-f]{64}\b/<hash>/g'; }
run_both() {  # words...: the command in each directory, compared
  local input="" args=()
  for word in "$@"; do
    if [ "$word" = "<" ]; then input=next; continue; fi
    if [ "$input" = next ]; then input=$work/in/$word; continue; fi
    args+=("${word//\~/ }")
  done
  local status_l=0 status_w=0
  (cd "$work/linux" && "$linux/halvercott-books" "${args[@]}" < "${input:-/dev/null}" \
    > ../l.out 2> ../l.err) || status_l=$?
  (cd "$work/windows" && wine "$windows/halvercott-books.exe" "${args[@]}" \
    < "${input:-/dev/null}" > ../w.out 2> ../w.err) || status_w=$?
  [ "$status_l" = "$status_w" ] || fail "$*: status $status_w on Windows, $status_l on Linux"
  ! grep -q $'\r' "$work/w.out" "$work/w.err" || fail "$*: a carriage return on Windows"
  sed "s|$windows/halvercott-books.exe|halvercott-books|" "$work/w.err" | mask > "$work/w.err.m"
  sed "s|$linux/halvercott-books|halvercott-books|" "$work/l.err" | mask > "$work/l.err.m"
  mask < "$work/l.out" | diff -u - <(mask < "$work/w.out") > "$work/diff" \
    || fail "$*: the output differs (Linux, then Windows): $(cat "$work/diff")"
  diff -u "$work/l.err.m" "$work/w.err.m" > "$work/diff" \
    || fail "$*: the messages differ (Linux, then Windows): $(cat "$work/diff")"
}
for line in "${day[@]}"; do
  # shellcheck disable=SC2086  # the line is the command's words
  run_both $line
done
echo "halvercott-books.exe under Wine: ${#day[@]} commands of a shop's day give the same" \
  "statuses, output and messages as on Linux"

# Each tool on the other's store, as a shop moving its books from one to the other would.
mkdir -p "$work/l2w" "$work/w2l"
cp "$work/linux/"shop.books* "$work/l2w/"
cp "$work/windows/"shop.books* "$work/w2l/"
(cd "$work/l2w" && wine "$windows/halvercott-books.exe" shop.books trial-balance --csv) \
  > "$work/l2w.tb" || fail "the Windows tool cannot read the Linux store"
(cd "$work/w2l" && "$linux/halvercott-books" shop.books trial-balance --csv) > "$work/w2l.tb" \
  || fail "the Linux tool cannot read the Windows store"
(cd "$work/linux" && "$linux/halvercott-books" shop.books trial-balance --csv) > "$work/own.tb"
cmp -s "$work/l2w.tb" "$work/own.tb" && cmp -s "$work/w2l.tb" "$work/own.tb" \
  || fail "a store opened by the other platform's tool gives another trial balance"
(cd "$work/l2w" && wine "$windows/halvercott-books.exe" shop.books check > /dev/null) \
  || fail "the Windows tool's check of the Linux store fails"
(cd "$work/w2l" && "$linux/halvercott-books" shop.books check > /dev/null) \
  || fail "the Linux tool's check of the Windows store fails"
# Each writes to the other's store too, and the owner reads it back.
(cd "$work/l2w" && wine "$windows/halvercott-books.exe" shop.books post < "$work/in/late.jsonl" \
  > /dev/null) || fail "the Windows tool cannot post to the Linux store"
(cd "$work/l2w" && "$linux/halvercott-books" shop.books check > /dev/null) \
  || fail "the Linux tool's check fails after the Windows tool posted"
# Each verifies the passwords the other hashed.
for pair in l2w:wine:"$windows/halvercott-books.exe" w2l::"$linux/halvercott-books"; do
  IFS=: read -r dir runner tool <<< "$pair"
  for who in meera:owner.pw:owner ravi:counter.pw:counter; do
    IFS=: read -r name file role <<< "$who"
    said=$(cd "$work/$dir" && $runner "$tool" shop.books users sign-in "$name" < "$work/in/$file") \
      || fail "$dir: $name's password, hashed on the other platform, refused: $said"
    [ "$said" = "$name signs in as $role" ] || fail "$dir: $name: $said"
  done
  if (cd "$work/$dir" && $runner "$tool" shop.books users sign-in meera < "$work/in/wrong.pw") \
      > /dev/null; then
    fail "$dir: a wrong password signed in"
  fi
done
echo "stores: each tool reads the other's store, with the same trial balance, and its check holds;" \
  "each verifies the passwords the other hashed, and refuses a wrong one"

# Keys and checkpoints: each side signs its books, and the other side's verifier checks them
# against the signer's export.
for side in linux windows; do
  if [ "$side" = linux ]; then books=("$linux/halvercott-books"); else books=(wine "$windows/halvercott-books.exe"); fi
  (cd "$work/$side" && "${books[@]}" keygen shop.example/branch_pun_01 shop.key > vkey \
    && "${books[@]}" shop.books export > export \
    && "${books[@]}" shop.books checkpoint --key shop.key --origin shop.example/branch_pun_01 \
      > checkpoint) \
    || fail "$side: the key, export or checkpoint failed"
done
check_checkpoint() {  # side, verifier...
  local side=$1
  shift
  (cd "$work/$side" && "$@" checkpoint checkpoint --vkey "$(cat vkey)" \
    --origin shop.example/branch_pun_01 --export export) \
    > "$work/verified" || fail "$side's checkpoint refused by $*: $(cat "$work/verified")"
  grep -q '^the export agrees' "$work/verified" || fail "$side's checkpoint: $(cat "$work/verified")"
}
check_checkpoint windows "$linux/halvercott-verify"
check_checkpoint linux wine "$windows/halvercott-verify.exe"
echo "checkpoints: each signed on one platform verifies on the other against its export"

# A push from Windows: head office on a throwaway PostgreSQL server of this script's own on
# 127.0.0.1 (Wine has no Unix sockets), the Windows branch registered and pushing with its key,
# and head office's check and trial balance read by the Linux tool.
# Its connections by TLS alone, the server's certificate for 127.0.0.1 signed by this script's
# own authority, which the branch verifies (sslmode=verify-full); a certificate of another
# authority is refused.
tls=$work/tls
mkdir -p "$tls"
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${key[@]}" -days 2 -subj "/CN=Halvercott test authority" \
  -keyout "$tls/ca.key" -out "$tls/ca.crt" 2> /dev/null
openssl req -x509 "${key[@]}" -days 2 -subj "/CN=Another authority" \
  -keyout "$tls/other.key" -out "$tls/other.crt" 2> /dev/null
openssl req "${key[@]}" -subj "/CN=127.0.0.1" -keyout "$tls/server.key" -out "$tls/server.csr" \
  2> /dev/null
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial \
  -days 2 -extfile <(printf 'subjectAltName=IP:127.0.0.1\n') -out "$tls/server.crt" 2> /dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
HALVERCOTT_PG_PORT=$port HALVERCOTT_PG_TLS_DIR=$tls bash "$server" start "$work/pg"
office="host=127.0.0.1 port=$port dbname=postgres user=postgres sslmode=verify-full sslrootcert=$tls/ca.crt"
"$linux/halvercott-books" --postgres "$office" setup > /dev/null
"$linux/halvercott-books" --postgres "$office" register-branch branch_pun_01 Pune \
  shop.example/branch_pun_01 "$(cat "$work/windows/vkey")" --role pun_01 > /dev/null
branch="host=127.0.0.1 port=$port dbname=postgres user=pun_01 sslmode=verify-full"
windows_path() { local path; path=$(winepath -w "$1"); echo "${path//\\//}"; }  # Z:/tmp/...
# A server whose certificate the branch cannot verify is refused before anything is sent.
if (cd "$work/windows" && wine "$windows/halvercott-books.exe" shop.books push \
    "$branch sslrootcert=$(windows_path "$tls/other.crt")" --key shop.key) > "$work/refused" 2>&1; then
  fail "a push to a server of an unknown certificate went through: $(cat "$work/refused")"
fi
grep -q "certificate verify failed" "$work/refused" \
  || fail "a push to a server of an unknown certificate: $(cat "$work/refused")"
(cd "$work/windows" && wine "$windows/halvercott-books.exe" shop.books push \
  "$branch sslrootcert=$(windows_path "$tls/ca.crt")" --key shop.key) > "$work/pushed" \
  || fail "the push from Windows failed: $(cat "$work/pushed")"
grep -q "^head office holds [0-9]* leaves of shop.example/branch_pun_01" "$work/pushed" \
  || fail "the push from Windows: $(cat "$work/pushed")"
"$linux/halvercott-books" --postgres "$office" check > "$work/office-check" \
  || fail "head office's check after the push from Windows: $(cat "$work/office-check")"
grep -q "^branch_pun_01: .*: the books hold$" "$work/office-check" \
  || fail "head office's check: $(cat "$work/office-check")"
"$linux/halvercott-books" --postgres "$office" trial-balance --branch branch_pun_01 --csv \
  > "$work/office.tb"
(cd "$work/windows" && wine "$windows/halvercott-books.exe" shop.books trial-balance --csv) \
  > "$work/windows.tb"
cmp -s "$work/office.tb" "$work/windows.tb" \
  || fail "head office's trial balance of the branch is not the branch's: $(diff "$work/office.tb" "$work/windows.tb")"
echo "push: a Windows branch's books pushed to head office by TLS, its certificate verified (one" \
  "of another authority refused); its check holds and its trial balance is the branch's"
