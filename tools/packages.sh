#!/usr/bin/env bash
# Installs the Debian packages the suite and its tests need, when missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libarchive-dev libncurses-dev zlib1g-dev libtomlplusplus-dev
  zip unzip arj lhasa
  crashmail binkd tmux multimail time python3 man-db groff-base
  dpkg-dev systemd logrotate libgdbm-compat4
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# iftoss, a second tosser for the interoperability tests, comes in Debian's
# ifgate, which depends on a mail transport agent and a news server the
# tests never use: its files are unpacked, the package is not installed.
# The tests look for it under CARRACK_PEERS (default /opt/carrack-peers).
peers=${CARRACK_PEERS:-/opt/carrack-peers}
if [ ! -x "$peers/ifgate/usr/lib/ifmail/iftoss" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  scratch=$(mktemp -d)
  chmod 755 "$scratch"  # apt's download user writes here
  if (cd "$scratch" && apt-get download ifgate >/dev/null 2>&1 ||
      { $SUDO apt-get update -qq && apt-get download ifgate; }); then
    $SUDO mkdir -p "$peers"
    $SUDO rm -rf "$peers/ifgate.new"
    $SUDO dpkg-deb -x "$scratch"/ifgate_*.deb "$peers/ifgate.new"
    $SUDO rm -rf "$peers/ifgate"
    $SUDO mv "$peers/ifgate.new" "$peers/ifgate"
    echo "Unpacked ifgate into $peers/ifgate"
  else
    echo "Could not download ifgate: the iftoss tests will be skipped" >&2
  fi
  rm -rf "$scratch"
fi
