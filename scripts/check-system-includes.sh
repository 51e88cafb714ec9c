#!/usr/bin/env bash
# Lists every include of a system library's header outside platform/: the
# platform layer alone wraps OpenSSL, libcurl, libgsf, libgcab, libzip and
# iconv, and links them privately. pugixml and ODBC stay visible to the
# layers above (see CMakeLists.txt). Tests, benchmarks and fuzz targets may
# use the libraries themselves, as independent peers. Exits 1 when it finds one.
set -euo pipefail
cd "$(dirname "$0")/.."
order=$(sed -n 's/^set(VELLAMORA_LAYERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$order" ] || { echo "check-system-includes: no VELLAMORA_LAYERS line in CMakeLists.txt" >&2; exit 2; }
dirs=()
for layer in $order; do [ "$layer" != platform ] && [ -d "$layer" ] && dirs+=("$layer"); done
[ -d app ] && dirs+=(app)
found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(openssl/|curl/|gsf/|gsf-|libgcab|zip\.h|zipconf\.h|iconv\.h)' \
  "${dirs[@]}" || true)
if [ -n "$found" ]; then
  echo "$found" | sed 's/$/  (only platform\/ includes this library)/'
  exit 1
fi
