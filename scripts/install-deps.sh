#!/usr/bin/env bash
# Installs every Debian package the build, the tests, their servers and the
# benchmarks need. Idempotent: installs only what is missing, and runs
# `apt-get update` once, only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # the source layout check (scripts/format.sh; git lists the sources it checks)
  clang-format git
  # core libraries
  libssl-dev libcurl4-openssl-dev libpugixml-dev rapidjson-dev libgcab-dev
  libgsf-1-dev libzip-dev unixodbc-dev unixodbc
  # names of PCI and USB devices for the hardware inventory
  pci.ids usb.ids
  # windows
  libwxgtk3.2-dev libwxgtk-webview3.2-dev
  # tests, and every program they run (sqlite3 makes a recipients database,
  # pdftotext reads printed pages, import takes screenshots, cabextract and
  # gcab read project cabinets, mailutils' pop3d serves a mailbox kept in an
  # mbox file)
  libgtest-dev libgmock-dev libgtk-3-dev libxtst-dev xvfb xauth openssl python3 postfix dovecot-core
  dovecot-pop3d mailutils-pop3d mariadb-server odbc-mariadb libsqliteodbc sqlite3 odbc-postgresql postgresql-15
  cabextract gcab libfreexl-dev python3-xlrd python3-openpyxl poppler-utils
  imagemagick libxml2-utils tzdata locales xclip
  # the as-shipped tier: a window manager, keys sent through the X server, and
  # a debugger that shows where the program stood when a road waited in vain
  xfwm4 dbus xdotool x11-utils gdb
  # benchmarks
  libbenchmark-dev libmuparser-dev libgmime-3.0-dev
  # fuzzing: clang 15, its libFuzzer runtime (libclang_rt.fuzzer) and llvm-symbolizer-15
  clang-15 libclang-common-15-dev llvm-15
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
# Postfix asks how to configure itself at install time; the tests write their own configuration.
echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
echo "postfix postfix/mailname string localhost" | $SUDO debconf-set-selections

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
