#!/usr/bin/env bash
# The throwaway PostgreSQL server of head office's tests: made in a new temporary directory,
# listening on a Unix socket there alone (no TCP port; with HALVERCOTT_PG_PORT, also that port
# on 127.0.0.1), run as an unprivileged user when the
# tests run as root (the server refuses root), and removed whole when stopped. For the tests it
# does not sync its files (fsync=off: they outlive no crash of the machine); with
# HALVERCOTT_PG_DURABLE=1 it keeps PostgreSQL's defaults, as the figures want. With
# HALVERCOTT_PG_TLS_DIR, a folder holding server.crt and server.key, it takes connections on its
# port by TLS alone, with that certificate.
#
#   postgres_test_server.sh start POINTER   start a server; write its directory to POINTER
#   postgres_test_server.sh restart POINTER stop it at once (immediate mode) and start it again
#   postgres_test_server.sh stop POINTER    stop it at once and remove its directory
set -euo pipefail
action=$1 pointer=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
[ -n "$bindir" ] || bindir=$(dirname "$(command -v initdb)")
as_server=()
if [ "$(id -u)" -eq 0 ]; then as_server=(runuser -u nobody --); fi

start() {  # DIR
  local sync="-c fsync=off" listen="-c listen_addresses=''"
  [ "${HALVERCOTT_PG_DURABLE:-0}" = 1 ] && sync=""
  # For a client that has no Unix sockets (a Windows one under Wine): 127.0.0.1 alone, that port.
  [ -n "${HALVERCOTT_PG_PORT:-}" ] && listen="-c listen_addresses='127.0.0.1' -p $HALVERCOTT_PG_PORT"
  local tls=""
  if [ -n "${HALVERCOTT_PG_TLS_DIR:-}" ]; then
    # The server's own copies of its certificate and key (the key its owner's alone), and a
    # pg_hba.conf that takes TCP connections by TLS only.
    cp "$HALVERCOTT_PG_TLS_DIR/server.crt" "$HALVERCOTT_PG_TLS_DIR/server.key" "$1/"
    chmod 600 "$1/server.key"
    printf 'local all all trust\nhostssl all all 127.0.0.1/32 trust\n' > "$1/pg_hba.conf"
    [ "$(id -u)" -eq 0 ] && chown nobody "$1/server.crt" "$1/server.key" "$1/pg_hba.conf"
    tls="-c ssl=on -c ssl_cert_file='$1/server.crt' -c ssl_key_file='$1/server.key'"
    tls+=" -c hba_file='$1/pg_hba.conf'"
  fi
  "${as_server[@]}" "$bindir/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 \
    -o "$listen -c unix_socket_directories='$1' $sync $tls" start > /dev/null
}

case $action in
  start)
    dir=$(mktemp -d /tmp/halvercott-pg.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
    "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 \
      --no-locale > "$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    start "$dir" || { cat "$dir/server.log" >&2; exit 1; }
    echo "$dir" > "$pointer"
    ;;
  restart)
    dir=$(cat "$pointer")
    "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null
    start "$dir"
    ;;
  stop)
    [ -f "$pointer" ] || exit 0
    dir=$(cat "$pointer")
    if ! "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null 2>&1 \
       && [ -f "$dir/data/postmaster.pid" ]; then
      kill -9 "$(head -1 "$dir/data/postmaster.pid")" 2> /dev/null || true
    fi
    rm -rf "$dir" "$pointer"
    ;;
  *) echo "usage: $0 start|restart|stop POINTER" >&2; exit 2 ;;
esac
