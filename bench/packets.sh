#!/bin/bash
# Times MOORING /NS and BALLAST /NS alone: bench/run.sh with BENCH_ONLY
# naming the two (their packet, the tosser's toss of it and `cp` of it as
# the baselines). Every other knob of bench/run.sh applies.
#
#   bench/packets.sh [BUILD_DIR]        (default: build)
set -euo pipefail
BENCH_ONLY=${BENCH_ONLY:-"mooring ballast"} exec "$(dirname "$0")/run.sh" "$@"
