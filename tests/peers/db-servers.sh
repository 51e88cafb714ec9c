#!/usr/bin/env bash
# Starts and stops private database servers for one test, on 127.0.0.1 and
# free ports chosen now, all state under ROOT:
#   - MariaDB (mariadbd) with a throw-away data folder, a login DB_USER with
#     DB_PASSWORD owning the database DB_NAME (utf8mb4);
#   - PostgreSQL 15 (initdb + postgres as the postgres user) with the same
#     login and database (UTF8), password authentication over TCP; beside
#     C.UTF-8 it knows a locale de_DE of German money conventions (a decimal
#     comma, thousands grouped by points), for tests of money under an
#     lc_monetary other than C.
#
# Usage: db-servers.sh start ROOT [mariadb|postgres|all]   prints KEY=VALUE lines
#        db-servers.sh stop ROOT
#        db-servers.sh reset ROOT   makes running servers as good as new for the next test
# Must run as root. On failure start stops what it started, prints the logs
# to stderr and exits 1. Reset exits 1 when a server is not running as it
# should; they are then to be stopped and started again.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/peer-lib.sh"
command=${1:-}
ROOT=${2:-}
which_servers=${3:-all}
peer_check_arguments "start|stop|reset ROOT [mariadb|postgres|all]" "$command" "$ROOT"

db_user=vellamora
db_password='Te$t;Pa55}word'
db_name=vellamora_test
pg_bin=/usr/lib/postgresql/15/bin
# The database and the login each test gets, made at start and again at reset.
mariadb_setup="
CREATE DATABASE $db_name CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$db_password';
CREATE USER '$db_user'@'localhost' IDENTIFIED BY '$db_password';
GRANT ALL PRIVILEGES ON *.* TO '$db_user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO '$db_user'@'localhost';"
postgres_role="CREATE ROLE $db_user LOGIN PASSWORD '$(printf '%s' "$db_password" | sed "s/'/''/g")' CREATEDB;"
postgres_database="CREATE DATABASE $db_name OWNER $db_user ENCODING 'UTF8' TEMPLATE template0;"

stop_servers() {
  local pid
  pid=$(peer_pid_in "$ROOT/mariadb/mariadbd.pid")
  if peer_process_of_root "$pid" "$ROOT"; then
    kill "$pid" 2>/dev/null || true
    peer_end_process "$pid" 100 "$ROOT"
  fi
  if [ -f "$ROOT/postgres/data/postmaster.pid" ]; then
    runuser -u postgres -- "$pg_bin/pg_ctl" -D "$ROOT/postgres/data" stop -m immediate -w -t 30 >/dev/null 2>&1 || true
    peer_end_process "$(peer_pid_in "$ROOT/postgres/data/postmaster.pid")" 0 "$ROOT"
  fi
}

if [ "$command" = stop ]; then
  stop_servers
  exit 0
fi

# No connection left, no database, table or login but the fresh ones: what
# the next test finds is its own. Names are quoted by the servers themselves.
reset_mariadb() {
  local client=(mariadb --no-defaults --socket="$ROOT/mariadb/mariadbd.sock" -uroot -N -B --raw)
  "${client[@]}" -e "SELECT 1" >/dev/null 2>&1 || return 1
  # Listed first and run after: a client running them while they are listed would be killed with the rest.
  local drops
  drops=$("${client[@]}" -e "
    SELECT CONCAT('KILL ', ID, ';') FROM information_schema.PROCESSLIST
      WHERE ID <> CONNECTION_ID() AND USER NOT IN ('system user', 'event_scheduler');
    SELECT CONCAT('DROP DATABASE \`', REPLACE(SCHEMA_NAME, '\`', '\`\`'), '\`;') FROM information_schema.SCHEMATA
      WHERE SCHEMA_NAME NOT IN ('information_schema', 'mysql', 'performance_schema', 'sys');
    SELECT CONCAT('DROP USER ', QUOTE(User), '@', QUOTE(Host), ';') FROM mysql.user
      WHERE User NOT IN ('root', 'mariadb.sys', 'mysql', 'PUBLIC', '');") || return 1
  # A connection may end by itself before its KILL: --force goes on past such errors.
  "${client[@]}" --force <<<"$drops" >/dev/null 2>&1 || true
  "${client[@]}" <<SQL || return 1
$mariadb_setup
SQL
  # A connection killed above leaves the list in its own time.
  for _ in $(seq 100); do
    [ "$("${client[@]}" -e "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID()
                            AND USER NOT IN ('system user', 'event_scheduler')")" = 0 ] && return 0
    sleep 0.05
  done
  return 1
}
reset_postgres() {
  local d=$ROOT/postgres
  local port
  # The fourth line of the server's pid file is its port.
  port=$(sed -n 4p "$d/data/postmaster.pid" 2>/dev/null | tr -dc '0-9')
  [ -n "$port" ] || return 1
  local client=(runuser -u postgres -- psql -h "$d/run" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q -At)
  "${client[@]}" -c "SELECT 1" >/dev/null 2>&1 || return 1
  local drops statement
  drops=$("${client[@]}" -c "
    SELECT 'DROP DATABASE ' || quote_ident(datname) || ' WITH (FORCE);' FROM pg_database
      WHERE datname NOT IN ('postgres', 'template0', 'template1');
    SELECT 'DROP ROLE ' || quote_ident(rolname) || ';' FROM pg_roles
      WHERE rolname <> 'postgres' AND rolname NOT LIKE 'pg\\_%';") || return 1
  # One at a time: DROP DATABASE runs outside a transaction only.
  while IFS= read -r statement; do
    [ -n "$statement" ] || continue
    "${client[@]}" -c "$statement" >/dev/null 2>&1 || return 1
  done <<<"$drops"
  "${client[@]}" -c "$postgres_role" >/dev/null 2>&1 || return 1
  "${client[@]}" -c "$postgres_database" >/dev/null 2>&1 || return 1
}
if [ "$command" = reset ]; then
  [ -d "$ROOT/mariadb" ] || [ -d "$ROOT/postgres" ] || exit 1
  if [ -d "$ROOT/mariadb" ]; then reset_mariadb || exit 1; fi
  if [ -d "$ROOT/postgres" ]; then reset_postgres || exit 1; fi
  exit 0
fi
if [ "$command" != start ]; then
  echo "unknown command $command" >&2
  exit 2
fi
peer_require_root db-servers.sh

fail() {
  peer_fail db-servers.sh "$*" "$ROOT/mariadb/mariadbd.log" "$ROOT/mariadb/install.log" \
    "$ROOT/postgres/postgres.log" "$ROOT/postgres/initdb.log"
}

mkdir -p "$ROOT"
chmod 755 "$ROOT"
echo "DB_USER=$db_user"
echo "DB_PASSWORD=$db_password"
echo "DB_NAME=$db_name"

start_mariadb() {
  command -v mariadbd >/dev/null || fail "mariadbd is not installed (scripts/install-deps.sh)"
  local d=$ROOT/mariadb
  mkdir -p "$d/data" "$d/tmp"
  mariadb-install-db --no-defaults --user=root --datadir="$d/data" --auth-root-authentication-method=socket \
    --skip-test-db >"$d/install.log" 2>&1 || fail "mariadb-install-db failed"
  # The port is chosen free just before the server binds it; one that another
  # program took in between (a client's own end of a connection, another
  # test's server) ends the server at once, and a new port is tried.
  local port attempt server answered
  for attempt in 1 2 3; do
    port=$(peer_free_port)
    mariadbd --no-defaults --user=root --datadir="$d/data" --tmpdir="$d/tmp" --socket="$d/mariadbd.sock" \
      --pid-file="$d/mariadbd.pid" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci --innodb-buffer-pool-size=32M \
      --innodb-log-file-size=8M --skip-log-bin --log-error="$d/mariadbd.log" >/dev/null 2>&1 &
    server=$!
    answered=0
    for _ in $(seq 600); do
      if mariadb-admin --no-defaults --socket="$d/mariadbd.sock" -uroot ping >/dev/null 2>&1; then
        answered=1
        break
      fi
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    [ "$answered" = 1 ] && break
    kill -0 "$server" 2>/dev/null && fail "MariaDB did not answer"
    grep -q "Address already in use" "$d/mariadbd.log" 2>/dev/null && [ "$attempt" -lt 3 ] || fail "MariaDB did not start"
    mv "$d/mariadbd.log" "$d/mariadbd.log.$attempt"
  done
  mariadb --no-defaults --socket="$d/mariadbd.sock" -uroot <<SQL || fail "cannot make the MariaDB login"
$mariadb_setup
SQL
  echo "MARIADB_PORT=$port"
  echo "MARIADB_SOCKET=$d/mariadbd.sock"
}

# A locale of German money conventions and C for the rest, in Latin-1,
# built into the folder given. localedef warns of the categories left out
# and so ends with 1; the built money category is what counts.
make_money_locale() {
  local target=$1
  local source=$target.src
  mkdir -p "$(dirname "$target")"
  cat >"$source" <<'LOCALE'
LC_CTYPE
copy "POSIX"
END LC_CTYPE
LC_COLLATE
copy "POSIX"
END LC_COLLATE
LC_NUMERIC
copy "POSIX"
END LC_NUMERIC
LC_TIME
copy "POSIX"
END LC_TIME
LC_MESSAGES
copy "POSIX"
END LC_MESSAGES
LC_MONETARY
int_curr_symbol     "EUR "
currency_symbol     "EUR"
mon_decimal_point   ","
mon_thousands_sep   "."
mon_grouping        3;3
positive_sign       ""
negative_sign       "-"
int_frac_digits     2
frac_digits         2
p_cs_precedes       0
p_sep_by_space      1
n_cs_precedes       0
n_sep_by_space      1
p_sign_posn         1
n_sign_posn         1
END LC_MONETARY
LOCALE
  localedef -c -i "$source" -f ISO-8859-1 "$target" >/dev/null 2>&1 || true
  rm -f "$source"
  [ -f "$target/LC_MONETARY" ] || fail "cannot build the money locale (localedef, the locales package)"
}

start_postgres() {
  [ -x "$pg_bin/postgres" ] || fail "PostgreSQL 15 is not installed (scripts/install-deps.sh)"
  # The server runs as postgres: every folder on the way to ROOT must let it through.
  local closed
  if closed=$(peer_closed_folder_on_the_way "$ROOT"); then fail "$closed does not let postgres through to $ROOT"; fi
  local d=$ROOT/postgres
  mkdir -p "$d/run"
  chown -R postgres:postgres "$d"
  printf '%s\n' "$db_password" >"$d/password"
  chown postgres "$d/password"
  chmod 600 "$d/password"
  runuser -u postgres -- "$pg_bin/initdb" -D "$d/data" -U postgres -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$d/initdb.log" 2>&1 || fail "initdb failed"
  # The server finds its locales in its own folder before the system's.
  make_money_locale "$d/locales/de_DE"
  chown -R postgres:postgres "$d/locales"
  # As for MariaDB: a port taken between choosing and binding, and a new one.
  local port attempt
  for attempt in 1 2 3; do
    port=$(peer_free_port)
    runuser -u postgres -- env LOCPATH="$d/locales:/usr/lib/locale" "$pg_bin/pg_ctl" -D "$d/data" -l "$d/postgres.log" -w -t 60 start \
      -o "-p $port -k $d/run -c listen_addresses=127.0.0.1 -c fsync=off -c shared_buffers=16MB" \
      >/dev/null 2>&1 && break
    grep -q "Address already in use" "$d/postgres.log" 2>/dev/null && [ "$attempt" -lt 3 ] || fail "PostgreSQL did not start"
    mv "$d/postgres.log" "$d/postgres.log.$attempt"
  done
  runuser -u postgres -- "$pg_bin/../bin/postgres" --version >/dev/null
  runuser -u postgres -- psql -h "$d/run" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q -c "$postgres_role" \
    >/dev/null 2>>"$d/postgres.log" || fail "cannot make the PostgreSQL login"
  runuser -u postgres -- psql -h "$d/run" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q \
    -c "$postgres_database" >/dev/null 2>>"$d/postgres.log" || fail "cannot make the PostgreSQL database"
  echo "POSTGRES_PORT=$port"
  echo "POSTGRES_SOCKET_DIR=$d/run"
}

case "$which_servers" in
  mariadb) start_mariadb ;;
  postgres) start_postgres ;;
  all) start_mariadb; start_postgres ;;
  *) fail "unknown server set $which_servers" ;;
esac
echo "READY=1"
