#!/usr/bin/env bash
# Builds the Debian package in build-deb/ (programs in /usr/bin, the
# logrotate snippet in /etc) and prints its path. With --check, as root on
# Debian: installs it with dpkg, runs every program from /usr/bin, rates the
# systemd unit with systemd-analyze, removes and purges it, and fails when
# anything of the package is left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_SYSCONFDIR=/etc -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
ninja -C build-deb ballast capstan carrack-exchange corsair drydock galleon lanyard mooring purser rigging trawler >/dev/null
(cd build-deb && cpack -G DEB >/dev/null)
deb=$(ls build-deb/carrack_*.deb)
echo "$deb"
[ "${1:-}" = --check ] || exit 0

fail() { echo "package check: $*" >&2; exit 1; }
programs="ballast capstan carrack-exchange corsair drydock galleon lanyard mooring purser rigging trawler"
dpkg-deb --info "$deb" >/dev/null
if dpkg -s carrack >/dev/null 2>&1; then fail "a carrack package is installed already"; fi
dpkg -i "$deb" >/dev/null
files=$(dpkg -L carrack | while read -r f; do [ -d "$f" ] || echo "$f"; done)
for p in $programs; do
  [ -x "/usr/bin/$p" ] || fail "/usr/bin/$p missing"
  out=$(cd /tmp && "/usr/bin/$p" --version) || fail "$p --version failed"
  case "$out" in "Carrack "*) ;; *) fail "$p --version: $out" ;; esac
  man -w "$p" >/dev/null 2>&1 || fail "no manual page for $p"
done
unit=/usr/lib/systemd/system/carrack-exchange@.service
[ -f "$unit" ] || unit=/lib/systemd/system/carrack-exchange@.service
grep -q '^ExecStart=/usr/bin/carrack-exchange %i$' "$unit" || fail "ExecStart of $unit"
exposure=$(systemd-analyze security --offline=true --no-pager "$unit" 2>/dev/null |
  sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security: $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e < 4.0) }' || fail "exposure $exposure is not below 4.0"
logrotate -d /etc/logrotate.d/carrack >/dev/null 2>&1 || fail "logrotate refuses /etc/logrotate.d/carrack"
getent passwd bbs >/dev/null || fail "the service user was not made"
[ -d /srv/bbs/carrack ] || fail "the home was not made"
dpkg -r carrack >/dev/null
for f in $files; do
  if [ -e "$f" ] && [ "$f" != /etc/logrotate.d/carrack ]; then fail "$f left after dpkg -r"; fi
done
dpkg -P carrack >/dev/null
for f in $files; do [ -e "$f" ] && fail "$f left after dpkg -P"; done
dpkg -s carrack >/dev/null 2>&1 && fail "still known to dpkg"
echo "package check: installed, ran, removed and purged cleanly"
