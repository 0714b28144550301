#!/usr/bin/env bash
# Installs what is missing, configures and builds the suite into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build
if [ -x tools/demo.sh ]; then
  tools/demo.sh
fi
