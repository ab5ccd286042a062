#!/usr/bin/env bash
# EW-DX changes timed against the program's polls (bench/ssc_changes.py): builds the program
# and receptor-sim as users run them (Release, no sanitizers) and counts the changes reported
# wrongly. No root needed: the receivers use UDP port 4545 on loopback addresses.
#
#   bench/ssc_changes.sh [CHANGES]      (1000 unless given; writes bench/ssc-changes-results.md)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build/bench
export CCACHE_NOHASHDIR=true CCACHE_BASEDIR="$repo"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_BUILD_TYPE=Release \
  -DLINTERA_TESTS=OFF >/dev/null
cmake --build "$build" -j "${LINTERA_JOBS:-2}" --target lintera receptor-sim
exec python3 "$repo/bench/ssc_changes.py" "$build/lintera" "$build/tools/receptor_sim/receptor-sim" "${1:-1000}"
