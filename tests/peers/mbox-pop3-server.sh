#!/usr/bin/env bash
# Starts and stops a private GNU mailutils pop3d for one test, on 127.0.0.1
# and a free port chosen now, all state under ROOT. It serves one mailbox
# kept in an mbox file (ROOT/mail/user/INBOX), as its default mailbox type
# does: at the end of a session it writes its own headers (X-UIDL, X-UID,
# Status, X-IMAPbase) into the messages, so their sizes grow while their ids
# stay. The login is checked against a password file of ROOT (a virtual
# domain), never against the system's users.
#
# Usage: mbox-pop3-server.sh start ROOT   prints KEY=VALUE lines, one per fact
#        mbox-pop3-server.sh stop ROOT
#        mbox-pop3-server.sh reset ROOT   makes the running server as good as new for the next test
# Must run as root (the server drops to the mailbox owner's user for a
# session). On failure start stops what it started, prints the server's log
# to stderr and exits 1. Reset exits 1 when the server is not running as it
# should; it is then to be stopped and started again.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/peer-lib.sh"
command=${1:-}
ROOT=${2:-}
peer_check_arguments "start|stop|reset ROOT" "$command" "$ROOT"

domain=example.test
login=user@$domain
password='Test-Pa55word'
pidfile=$ROOT/pop3d.pid
log=$ROOT/pop3d.log
mailbox=$ROOT/mail/user/INBOX

stop_servers() {
  local pid
  pid=$(peer_pid_in "$pidfile")
  if peer_process_of_root "$pid" "$ROOT"; then kill -TERM "$pid" 2>/dev/null || true; fi
  peer_end_process "$pid" 50 "$ROOT"
}

if [ "$command" = stop ]; then
  stop_servers
  exit 0
fi

# An empty mailbox of the mailbox's owner, and no lock or log left from before.
empty_mailbox() {
  mkdir -p "$ROOT/mail/user"
  rm -f "$mailbox" "$mailbox.lock"
  : >"$mailbox"
  chown -R mail:mail "$ROOT/mail"
  chmod 700 "$ROOT/mail/user"
  chmod 600 "$mailbox"
}

if [ "$command" = reset ]; then
  peer_process_of_root "$(peer_pid_in "$pidfile")" "$ROOT" || exit 1
  empty_mailbox
  : >"$log"
  exit 0
fi
if [ "$command" != start ]; then
  echo "unknown command $command" >&2
  exit 2
fi
peer_require_root mbox-pop3-server.sh
for tool in pop3d openssl "$PEER_PYTHON"; do
  command -v "$tool" >/dev/null || { echo "mbox-pop3-server.sh: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

fail() { peer_fail mbox-pop3-server.sh "$*" "$log"; }

# A session runs as the mailbox's owner: every folder on the way to the mailbox must let it through.
mkdir -p "$ROOT"
chmod 755 "$ROOT"
if closed=$(peer_closed_folder_on_the_way "$ROOT"); then
  fail "$closed does not let other users through; the server's sessions cannot reach $ROOT"
fi
empty_mailbox
mkdir -p "$ROOT/passwd"
uid=$(id -u mail)
gid=$(id -g mail)
hash=$(printf '%s' "$password" | openssl passwd -6 -stdin)
# The virtual domain's users, as /etc/passwd lines; the home is where the mailbox is.
printf 'user:%s:%s:%s:Test mailbox:%s:/bin/false\n' "$hash" "$uid" "$gid" "$ROOT/mail/user" >"$ROOT/passwd/$domain"
chmod 600 "$ROOT/passwd/$domain"

# True once the port answers and takes the set's own login (a server another
# program runs on the port knows neither), and no other program listens on it.
server_ready() {
  "$PEER_PYTHON" - "$1" "$login" "$password" <<'PY'
import socket, sys, time
port, login, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
# The bound ends a failure only: on a busy machine a daemon's first answer takes long.
bound = 120
deadline = time.monotonic() + bound
last = "no answer"
while time.monotonic() < deadline:
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.settimeout(10)
            replies = s.makefile("rb")
            said = [replies.readline()]
            for command in ("USER " + login, "PASS " + password, "QUIT"):
                s.sendall(command.encode() + b"\r\n")
                said.append(replies.readline())
            if all(reply.startswith(b"+OK") for reply in said):
                break
            last = "the replies %r" % said
    except OSError as error:
        last = str(error) or type(error).__name__
    time.sleep(0.1)
else:
    print("mbox-pop3-server.sh: port %d took no login of this server within %d s: %s" % (port, bound, last),
          file=sys.stderr)
    sys.exit(1)
listeners = 0
for table in ("/proc/net/tcp", "/proc/net/tcp6"):
    try:
        with open(table) as rows:
            next(rows)
            listeners += sum(1 for row in rows
                             if row.split()[3] == "0A" and int(row.split()[1].rsplit(":", 1)[1], 16) == port)
    except OSError:
        pass
if listeners != 1:
    print("mbox-pop3-server.sh: another program listens beside this server on port %d" % port, file=sys.stderr)
    sys.exit(3)
PY
}

# Ports are chosen free and bound a moment later; the tests' servers choose
# and bind one at a time (mail-servers.sh holds the same lock).
ports_lock=/tmp/vellamora-mail-ports.lock
exec 9>>"$ports_lock"
started=0
for attempt in 1 2 3; do
  flock -w 300 9 || fail "another test's servers held $ports_lock for five minutes"
  port=$(peer_free_port)
  cat >"$ROOT/pop3d.conf" <<EOF
logging { syslog no; };
pidfile $pidfile;
virtdomain { passwd-dir $ROOT/passwd; };
auth { authentication generic; authorization virtdomain; };
mailbox { mailbox-type mbox; };
# The set's tests are answered one connection at a time; none waits for an idle session.
max-children 20;
server 127.0.0.1:$port {
  timeout 120;
};
EOF
  pop3d --config-file="$ROOT/pop3d.conf" --config-lint >>"$log" 2>&1 || fail "pop3d does not take its configuration"
  rm -f "$pidfile"
  # In the foreground, so that its log comes to the file; in a session of its
  # own, so that the test's end does not end it with the script's group.
  setsid pop3d --config-file="$ROOT/pop3d.conf" --daemon --foreground >>"$log" 2>&1 </dev/null 9>&- &
  # The pid file is written once the port is bound.
  peer_wait_for 300 test -s "$pidfile" || true
  flock -u 9
  ready=0
  if [ -s "$pidfile" ]; then server_ready "$port" || ready=$?; else ready=1; fi
  if [ "$ready" = 0 ]; then
    started=1
    break
  fi
  stop_servers
  # A port taken by someone else between choosing and binding: try another.
  if [ "$ready" != 3 ]; then grep -qi "address already in use" "$log" || break; fi
done
exec 9>&-
[ "$started" = 1 ] || fail "the mbox POP3 server did not start"

echo "ROOT=$ROOT"
echo "POP3_MBOX_PORT=$port"
echo "MBOX=$mailbox"
echo "MAIL_USER=$login"
echo "MAIL_PASSWORD=$password"
