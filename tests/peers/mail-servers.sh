#!/usr/bin/env bash
# Starts and stops a private set of real mail servers for one test, all on
# 127.0.0.1 and on free ports chosen now, all state under ROOT:
#   - Postfix smtpd: plain with STARTTLS, and TLS from the first byte, each
#     once offering every SASL mechanism and once per single mechanism
#     (LOGIN, PLAIN, CRAM-MD5, DIGEST-MD5), so a client can be made to use
#     each one; mail for anyone@example.test lands in ROOT/mail/user/Maildir.
#   - One more plain Postfix smtpd that takes SMTP_LIMITED_MESSAGES messages
#     on one connection and answers the next MAIL FROM with 421 and closes,
#     as a server with a per-connection message limit does (through the
#     policy service message_limit_policy.py).
#   - Dovecot: the SASL service Postfix asks, and POP3 (plain with STLS, and
#     TLS from the first byte) over the same Maildir.
#   - A test CA and server certificates made here with the openssl command.
#
# Usage: mail-servers.sh start ROOT   prints KEY=VALUE lines, one per fact
#        mail-servers.sh stop ROOT
#        mail-servers.sh reset ROOT   makes running servers as good as new for the next test
# Must run as root (the daemons drop to their own users). On failure start
# stops what it started, prints the servers' logs to stderr and exits 1.
# Reset exits 1 when the servers are not running as they should; they are
# then to be stopped and started again.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/peer-lib.sh"
command=${1:-}
ROOT=${2:-}
peer_check_arguments "start|stop|reset ROOT" "$command" "$ROOT"

mail_user=user@example.test
mail_password='Test-Pa55word'
mechanisms=(login plain cram-md5 digest-md5)
limited_messages=3

stop_servers() {
  if [ -f "$ROOT/postfix/etc/main.cf" ]; then
    postfix -c "$ROOT/postfix/etc" stop >/dev/null 2>&1 || true
  fi
  if [ -f "$ROOT/dovecot/dovecot.conf" ]; then
    doveadm -c "$ROOT/dovecot/dovecot.conf" stop >/dev/null 2>&1 || true
  fi
  # Whatever did not stop on request is ended by the pid files of this root only.
  local pidfile
  for pidfile in "$ROOT/postfix/queue/pid/master.pid" "$ROOT/dovecot/run/master.pid"; do
    peer_end_process "$(peer_pid_in "$pidfile")" 50 "$ROOT"
  done
}

if [ "$command" = stop ]; then
  stop_servers
  exit 0
fi

# Every queued message delivered or dropped, every line logged so far out of
# the logs, and an empty mailbox: what the next test finds is its own.
reset_servers() {
  local pidfile pid
  for pidfile in "$ROOT/postfix/queue/pid/master.pid" "$ROOT/dovecot/run/master.pid"; do
    [ -f "$pidfile" ] || return 1
    pid=$(peer_pid_in "$pidfile")
    peer_process_of_root "$pid" "$ROOT" || return 1
  done
  [ -S "$ROOT/dovecot/auth-client" ] || return 1
  # Mail on its way is let through; what waits for a retry (a relay nobody
  # answers) is dropped, so nothing reaches the new mailbox later.
  local queue=$ROOT/postfix/queue
  for _ in $(seq 300); do
    [ -z "$(find "$queue/maildrop" "$queue/incoming" "$queue/active" -type f -print -quit)" ] && break
    sleep 0.1
  done
  postsuper -c "$ROOT/postfix/etc" -d ALL >/dev/null 2>&1 || return 1
  # The logger writes lines in the order it gets them: once a mark sent now
  # is in the log, so is every line before it.
  local log=$ROOT/postfix/postfix.log mark
  mark="reset-$$-$(date +%s%N)"
  postlog -c "$ROOT/postfix/etc" -t reset "$mark" 2>/dev/null || return 1
  for _ in $(seq 100); do grep -q "$mark" "$log" 2>/dev/null && break; sleep 0.05; done
  grep -q "$mark" "$log" || return 1
  : >"$log"
  : >"$ROOT/dovecot/dovecot.log"
  rm -rf "$ROOT/mail/user/Maildir"
  mkdir -p "$ROOT/mail/user/Maildir/cur" "$ROOT/mail/user/Maildir/new" "$ROOT/mail/user/Maildir/tmp"
  chown -R mail:mail "$ROOT/mail"
}
if [ "$command" = reset ]; then
  reset_servers
  exit
fi
if [ "$command" != start ]; then
  echo "unknown command $command" >&2
  exit 2
fi
peer_require_root mail-servers.sh
for tool in postfix doveadm dovecot openssl "$PEER_PYTHON"; do
  command -v "$tool" >/dev/null || { echo "mail-servers.sh: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

fail() { peer_fail mail-servers.sh "$*" "$ROOT/postfix/postfix.log" "$ROOT/dovecot/dovecot.log"; }

# The daemons run under their own users: every folder on the way to ROOT
# must let them through.
mkdir -p "$ROOT"
chmod 755 "$ROOT"
if closed=$(peer_closed_folder_on_the_way "$ROOT"); then
  fail "$closed does not let other users through; the mail daemons cannot reach $ROOT"
fi

# --- certificates -----------------------------------------------------------
ca=$ROOT/ca
mkdir -p "$ca"
make_ca() { peer_make_ca "$ca/$1.key" "$ca/$1.crt" "$2" 3; }  # name subject
make_server_cert() {  # name subject subjectAltName ca-name
  peer_issue_certificate "$ca/$1.key" "$ca/$1.crt" "$2" "$3" "$ca/$4.crt" "$ca/$4.key" 2
}
make_ca ca "/CN=Vellamora Test CA" || fail "cannot make the test CA"
make_server_cert server "/CN=localhost" "DNS:localhost,IP:127.0.0.1" ca || fail "cannot make the server certificate"
# For tests of verification failures: a certificate of the same CA for
# another host, and a CA the client does not know.
make_server_cert otherhost "/CN=other.example.test" "DNS:other.example.test" ca || fail "cannot make the other host's certificate"
make_ca stranger "/CN=Unknown Test CA" || fail "cannot make the unknown CA"
chmod 644 "$ca"/*.crt "$ca"/*.key

# --- free ports -------------------------------------------------------------
# Held open together while chosen, so one run never gets the same port twice.
port_names=(SMTP_PORT SMTPS_PORT)
for m in "${mechanisms[@]}"; do
  key=$(echo "$m" | tr 'a-z-' 'A-Z_')
  port_names+=("SMTP_PORT_$key" "SMTPS_PORT_$key")
done
port_names+=(SMTP_PORT_LIMITED POP3_PORT POP3S_PORT)

choose_ports() {
  "$PEER_PYTHON" - "${#port_names[@]}" <<'PY'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

declare -A port

write_dovecot_config() {
  local d=$ROOT/dovecot
  mkdir -p "$d/run" "$d/state"
  chmod 755 "$d"
  printf '%s:{PLAIN}%s\n' "$mail_user" "$mail_password" >"$d/users"
  chmod 644 "$d/users"
  cat >"$d/dovecot.conf" <<EOF
base_dir = $d/run
state_dir = $d/state
log_path = $d/dovecot.log
protocols = pop3
listen = 127.0.0.1
login_greeting = Dovecot ready $token
ssl = yes
ssl_cert = <$ca/server.crt
ssl_key = <$ca/server.key
disable_plaintext_auth = no
auth_mechanisms = plain login cram-md5 digest-md5
mail_location = maildir:$ROOT/mail/user/Maildir
default_internal_user = dovecot
default_login_user = dovenull
default_internal_group = dovecot
first_valid_uid = 8
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $d/users
}
userdb {
  driver = static
  args = uid=mail gid=mail home=$ROOT/mail/user
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = ${port[POP3_PORT]}
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = ${port[POP3S_PORT]}
    ssl = yes
  }
}
service auth {
  unix_listener auth-client {
    path = $d/auth-client
    mode = 0666
  }
}
# The tests of a run share these servers, and every refused login counts
# against 127.0.0.1: no penalty may grow from one test to the next until
# Postfix gives up waiting for the answer.
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
EOF
}

write_postfix_config() {
  local p=$ROOT/postfix
  mkdir -p "$p/etc" "$p/queue" "$p/data"
  chown postfix "$p/data"
  # The policy service runs as nobody: a copy it can read, and a Python it can run.
  install -m 755 "$here/message_limit_policy.py" "$p/message_limit_policy.py"
  cat >"$p/etc/main.cf" <<EOF
compatibility_level = 3.6
queue_directory = $p/queue
data_directory = $p/data
mail_owner = postfix
setgid_group = postdrop
myhostname = mail.example.test
mydomain = example.test
myorigin = example.test
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
smtpd_banner = \$myhostname ESMTP test $token
virtual_mailbox_domains = example.test
virtual_mailbox_base = $ROOT/mail
virtual_mailbox_maps = static:user/Maildir/
virtual_minimum_uid = 8
virtual_uid_maps = static:8
virtual_gid_maps = static:8
smtpd_tls_cert_file = $ca/server.crt
smtpd_tls_key_file = $ca/server.key
smtpd_tls_security_level = may
smtpd_sasl_auth_enable = yes
smtpd_sasl_type = dovecot
smtpd_sasl_path = $ROOT/dovecot/auth-client
smtpd_recipient_restrictions = permit_sasl_authenticated, reject_unauth_destination
maillog_file = $p/postfix.log
maillog_file_prefixes = $p
alias_maps =
alias_database =
local_transport = error:no local delivery
# A service or delivery agent that fails once under load is throttled, and a
# deferred message retried, within seconds instead of minutes.
service_throttle_time = 1s
transport_retry_time = 1s
queue_run_delay = 1s
minimal_backoff_time = 1s
maximal_backoff_time = 2s
EOF
  {
    echo "127.0.0.1:${port[SMTP_PORT]} inet n - n - - smtpd"
    echo "127.0.0.1:${port[SMTPS_PORT]} inet n - n - - smtpd -o smtpd_tls_wrappermode=yes"
    local m key
    for m in "${mechanisms[@]}"; do
      key=$(echo "$m" | tr 'a-z-' 'A-Z_')
      echo "127.0.0.1:${port[SMTP_PORT_$key]} inet n - n - - smtpd -o smtpd_sasl_mechanism_filter=$m"
      echo "127.0.0.1:${port[SMTPS_PORT_$key]} inet n - n - - smtpd -o smtpd_tls_wrappermode=yes -o smtpd_sasl_mechanism_filter=$m"
    done
    # The sender restrictions are asked at MAIL FROM itself, where the limit answers.
    echo "127.0.0.1:${port[SMTP_PORT_LIMITED]} inet n - n - - smtpd -o smtpd_delay_reject=no" \
      "-o smtpd_sender_restrictions=check_policy_service,unix:private/messagelimit"
    echo "messagelimit unix - n n - 0 spawn user=nobody argv=$PEER_PYTHON $p/message_limit_policy.py $limited_messages"
    cat <<'EOF'
pickup unix n - n 60 1 pickup
cleanup unix n - n - 0 cleanup
qmgr unix n - n 300 1 qmgr
tlsmgr unix - - n 1000? 1 tlsmgr
rewrite unix - - n - - trivial-rewrite
bounce unix - - n - 0 bounce
defer unix - - n - 0 bounce
trace unix - - n - 0 bounce
verify unix - - n - 1 verify
flush unix n - n 1000? 0 flush
proxymap unix - - n - - proxymap
smtp unix - - n - - smtp
relay unix - - n - - smtp
showq unix n - n - - showq
error unix - - n - - error
retry unix - - n - - error
discard unix - - n - - discard
virtual unix - n n - - virtual
anvil unix - - n - 1 anvil
scache unix - - n - 1 scache
postlog unix-dgram n - n - 1 postlogd
EOF
  } >"$p/etc/master.cf"
}

# True once every port answers with these servers' own greeting: the set's
# token in it and, over TLS, a certificate of the set's own CA. A port that
# another program took between choosing and binding answers with neither.
# Postfix listens with SO_REUSEPORT, so another root program that does the
# same can listen on one of its ports beside it, and the kernel then hands
# each connection to one of the two: a port with a second listener is not
# the set's own either (exit 3), however its greeting came out this time.
servers_ready() {
  "$PEER_PYTHON" - "$ROOT/ca/ca.crt" "$token" "$@" <<'PY'
import socket, ssl, sys, time
ca, token = sys.argv[1], sys.argv[2].encode()
# The bound ends a failure only: on a busy machine a daemon's first answer
# took longer than 20 s.
bound = 120
deadline = time.monotonic() + bound
ports = [entry.split(":") for entry in sys.argv[3:]]
pending = list(ports)
last = "no answer"
while token and pending and time.monotonic() < deadline:
    kind, port = pending[0]
    try:
        with socket.create_connection(("127.0.0.1", int(port)), timeout=2) as s:
            if kind == "tls":
                ctx = ssl.create_default_context(cafile=ca)
                ctx.check_hostname = False
                s = ctx.wrap_socket(s)
            s.settimeout(5)
            greeting = s.recv(200)
            if greeting[:1] in (b"2", b"+") and token in greeting:
                pending.pop(0)
                last = "no answer"
                continue
            last = "the greeting %r" % greeting[:80]
    except OSError as error:
        last = str(error) or type(error).__name__
    time.sleep(0.1)
if pending:
    kind, port = pending[0]
    print("mail-servers.sh: port %s (%s) gave no greeting of these servers within %d s: %s"
          % (port, kind, bound, last), file=sys.stderr)
    sys.exit(1)
# Listening sockets by port, IPv4 and IPv6 alike (state 0A is LISTEN).
listeners = {}
for table in ("/proc/net/tcp", "/proc/net/tcp6"):
    try:
        with open(table) as rows:
            next(rows)
            for row in rows:
                fields = row.split()
                if fields[3] == "0A":
                    number = int(fields[1].rsplit(":", 1)[1], 16)
                    listeners[number] = listeners.get(number, 0) + 1
    except OSError:
        pass
shared = [port for _, port in ports if listeners.get(int(port), 0) > 1]
if shared:
    print("mail-servers.sh: another program listens beside these servers on port(s) " + " ".join(shared),
          file=sys.stderr)
    sys.exit(3)
PY
}

mkdir -p "$ROOT/mail/user/Maildir/cur" "$ROOT/mail/user/Maildir/new" "$ROOT/mail/user/Maildir/tmp"
chown -R mail:mail "$ROOT/mail"

# Named in every greeting, so that the readiness check knows these servers' own.
od -An -N8 -tx1 /dev/urandom | tr -d ' \n' >"$ROOT/token"
token=$(cat "$ROOT/token")
started=0
# Ports are chosen free and bound by the servers a moment later. Between the
# two, another set starting beside this one could be given the same port, and
# both Postfix masters would then listen on it (SO_REUSEPORT). The sets of
# every test run on this machine therefore choose and bind one at a time; the
# daemons never hold the lock.
ports_lock=/tmp/vellamora-mail-ports.lock
exec 9>>"$ports_lock"
for attempt in 1 2 3; do
  flock -w 300 9 || fail "another test's mail servers held $ports_lock for five minutes"
  read -r -a chosen <<<"$(choose_ports)"
  for i in "${!port_names[@]}"; do port[${port_names[$i]}]=${chosen[$i]}; done
  write_dovecot_config
  write_postfix_config
  # A setting Postfix does not know does nothing, and its default stays in
  # force unseen: a misspelt name is this script's own fault, told at once.
  unknown=$(postconf -c "$ROOT/postfix/etc" -n 2>&1 >/dev/null | grep "unused parameter" || true)
  [ -z "$unknown" ] || fail "Postfix does not know a setting the script gives it: $unknown"
  rm -f "$ROOT/dovecot/dovecot.log" "$ROOT/postfix/postfix.log"
  if ! dovecot -c "$ROOT/dovecot/dovecot.conf" 2>>"$ROOT/dovecot/dovecot.log" 9>&-; then
    flock -u 9
    stop_servers; continue
  fi
  # The default configuration folder needs no main.cf for a root start with
  # -c; the check below makes the queue folders with their owners. The start
  # returns once the master has bound every port (master -w).
  if ! postfix -c "$ROOT/postfix/etc" check >>"$ROOT/postfix/postfix.log" 2>&1 9>&- ||
     ! postfix -c "$ROOT/postfix/etc" start >>"$ROOT/postfix/postfix.log" 2>&1 9>&-; then
    flock -u 9
    stop_servers; continue
  fi
  flock -u 9
  checks=()
  for name in "${port_names[@]}"; do
    case $name in
      SMTPS_*|POP3S_*) checks+=("tls:${port[$name]}") ;;
      *) checks+=("plain:${port[$name]}") ;;
    esac
  done
  ready=0
  servers_ready "${checks[@]}" || ready=$?
  if [ "$ready" = 0 ] && [ -S "$ROOT/dovecot/auth-client" ]; then
    started=1
    break
  fi
  # A port taken by someone else between choosing and binding, or shared
  # with another listener: try new ones.
  if [ "$ready" != 3 ]; then
    grep -q "Address already in use" "$ROOT/postfix/postfix.log" "$ROOT/dovecot/dovecot.log" 2>/dev/null || break
  fi
  stop_servers
done
exec 9>&-
[ "$started" = 1 ] || fail "the mail servers did not start"

echo "ROOT=$ROOT"
for name in "${port_names[@]}"; do echo "$name=${port[$name]}"; done
echo "MAILDIR=$ROOT/mail/user/Maildir"
echo "MAIL_USER=$mail_user"
echo "MAIL_PASSWORD=$mail_password"
echo "SMTP_LIMITED_MESSAGES=$limited_messages"
echo "CA_FILE=$ca/ca.crt"
echo "STRANGER_CA_FILE=$ca/stranger.crt"
echo "OTHER_HOST_CERT=$ca/otherhost.crt"
echo "OTHER_HOST_KEY=$ca/otherhost.key"
echo "SERVER_CERT=$ca/server.crt"
echo "SERVER_KEY=$ca/server.key"
