#!/usr/bin/env bash
# Runs the whole test suite, warnings as errors: a Release build with GCC,
# then a build with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# which also builds the fuzz targets and replays their committed corpora.
# CARRACK_SKIP_SANITIZE=1 runs the GCC half only; CARRACK_SKIP_PACKAGE=1 skips
# the Debian package check.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/packages.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package: built, installed, run, rated, removed (root with dpkg
# only; CARRACK_SKIP_PACKAGE=1 leaves it out, e.g. beside another run).
if [ "${CARRACK_SKIP_PACKAGE:-0}" != 1 ] && [ "$(id -u)" = 0 ] && command -v dpkg >/dev/null; then
  tools/package.sh --check
fi

if [ "${CARRACK_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCARRACK_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  ninja -C build-sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi
