# What the scripts that start the tests' servers share: their arguments, the
# root user they need, the folders the daemons must get through, free ports,
# bounded waits, ending a server by its pid file, failing with the servers'
# logs, and a throw-away certificate authority. Sourced, never run:
#   here=$(cd "$(dirname "$0")" && pwd)
#   . "$here/peer-lib.sh"

# Checks COMMAND and ROOT (an absolute path) as the script got them; exits 2
# with the usage line otherwise.
peer_check_arguments() {  # usage command root
  if [ -z "$2" ] || [ -z "$3" ]; then
    echo "usage: $0 $1" >&2
    exit 2
  fi
  case "$3" in /*) ;; *) echo "ROOT must be an absolute path" >&2; exit 2 ;; esac
}

# The daemons start as root and drop to their own users.
peer_require_root() {  # script-name
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1: must run as root" >&2
    exit 1
  fi
}

# Prints the first folder on the way to ROOT that does not let other users
# through (the daemons' own users cannot reach ROOT past it); false when
# every folder does.
peer_closed_folder_on_the_way() {  # root
  local dir perms
  dir=$(dirname "$1")
  while [ "$dir" != / ]; do
    perms=$(stat -c %A "$dir")
    if [ "${perms:9:1}" != x ] && [ "${perms:9:1}" != t ]; then
      echo "$dir"
      return 0
    fi
    dir=$(dirname "$dir")
  done
  return 1
}

# The Python the scripts run: Debian's, which scripts/install-deps.sh installs.
# A python3 found first on PATH may be a version manager's shim, which costs
# seconds of processor time at every start on a busy machine.
PEER_PYTHON=/usr/bin/python3
[ -x "$PEER_PYTHON" ] || PEER_PYTHON=$(command -v python3 || echo python3)

# A port of 127.0.0.1 free now.
peer_free_port() {
  "$PEER_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to the bound (in tenths of a second) for the command to succeed.
peer_wait_for() {  # tenths command...
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# The process number a server wrote on its pid file's first line; empty when none.
peer_pid_in() {  # pid-file
  [ -f "$1" ] || return 0
  head -n 1 "$1" 2>/dev/null | tr -dc '0-9' || true
}

# Whether the process is still the one a pid file of the root named: a pid
# file outlives its process, and on a busy machine the number soon names
# another program, which is never to be waited for or ended.
peer_process_of_root() {  # pid root
  local pid=$1 root=$2
  [ -n "$pid" ] && [ -n "$root" ] && kill -0 "$pid" 2>/dev/null || return 1
  local named
  named=$(cat "/proc/$pid/cmdline" "/proc/$pid/environ" 2>/dev/null | tr '\0' '\n') || true
  [[ $named == *"$root/"* ]]
}

# Gives a running process of the root up to the bound (in tenths of a second)
# to end by itself, then ends it. Only processes named by the root's own pid
# files, and still its own, come here.
peer_end_process() {  # pid tenths root
  local pid=$1 tenths=$2 root=$3
  peer_process_of_root "$pid" "$root" || return 0
  for _ in $(seq "$tenths"); do peer_process_of_root "$pid" "$root" || return 0; sleep 0.1; done
  peer_process_of_root "$pid" "$root" && kill -9 "$pid" 2>/dev/null || true
}

# Says why a start failed, with the end of each log that exists, stops what
# was started (the script's own stop_servers) and exits 1.
peer_fail() {  # script-name message log...
  local name=$1 message=$2 log
  shift 2
  echo "$name: $message" >&2
  for log in "$@"; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
  done
  stop_servers
  exit 1
}

# A certificate authority of its own, for one run of tests.
peer_make_ca() {  # key certificate subject days
  openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
    -keyout "$1" -out "$2" -days "$4" -subj "$3" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    >/dev/null 2>&1
}

# A server certificate for the names given, signed by the authority.
peer_issue_certificate() {  # key certificate subject subjectAltName ca-certificate ca-key days
  local key=$1 certificate=$2
  openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
    -keyout "$key" -out "$certificate.csr" -subj "$3" >/dev/null 2>&1 || return 1
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$4" >"$certificate.ext"
  openssl x509 -req -in "$certificate.csr" -CA "$5" -CAkey "$6" -CAcreateserial \
    -out "$certificate" -days "$7" -extfile "$certificate.ext" >/dev/null 2>&1 || return 1
  rm -f "$certificate.csr" "$certificate.ext"
}
