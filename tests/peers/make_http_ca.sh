#!/usr/bin/env bash
# Makes a throw-away certificate authority and two server certificates signed
# by it, for the web download tests:
#   ca.pem                     the authority the client is told to trust
#   server.pem / server.key    for 127.0.0.1 and localhost
#   other.pem / other.key      for another host name (other.invalid), to be refused
#   expired.pem / expired.key  for 127.0.0.1 and localhost, valid only in January 2020, to be refused
#   self.pem / self.key        for 127.0.0.1 and localhost, signed by itself, to be refused
# Usage: make_http_ca.sh OUTPUT_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/peer-lib.sh"
out=${1:?output folder}
mkdir -p "$out"
cd "$out"

peer_make_ca ca.key ca.pem "/CN=Vellamora Test CA" 2

issue() {  # name subjectAltName
  peer_issue_certificate "$1.key" "$1.pem" "/CN=$1" "$2" ca.pem ca.key 2
}

issue server "IP:127.0.0.1,DNS:localhost"
issue other "DNS:other.invalid"

# Dates in the past need the ca command: x509 -req only counts days from now.
mkdir -p expired-ca
: > expired-ca/index.txt
echo 01 > expired-ca/serial
cat > expired-ca/ca.cnf <<'EOF'
[ca]
default_ca = expired
[expired]
database = expired-ca/index.txt
new_certs_dir = expired-ca
serial = expired-ca/serial
default_md = sha256
policy = anything
x509_extensions = server
[anything]
commonName = supplied
[server]
subjectAltName = IP:127.0.0.1,DNS:localhost
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
EOF
openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
  -keyout expired.key -out expired.csr -subj "/CN=expired" 2>/dev/null
openssl ca -batch -config expired-ca/ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem \
  -startdate 20200101000000Z -enddate 20200201000000Z -notext 2>/dev/null
rm -rf expired.csr expired-ca

openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
  -keyout self.key -out self.pem -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -addext "extendedKeyUsage=serverAuth" 2>/dev/null
