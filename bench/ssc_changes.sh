#!/usr/bin/env bash
# EW-DX and Digital 6000 changes timed against the program's polls (bench/ssc_changes.py): builds the program
# and receptor-sim as users run them (Release, no sanitizers) and counts the changes reported
# wrongly. No root needed: the receivers use UDP port 4545 on loopback addresses.
#
#   bench/ssc_changes.sh [CHANGES]      (1000 per run unless given; writes bench/ssc-changes-results.md)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/release_build.sh"
release_build "$repo"
exec python3 "$repo/bench/ssc_changes.py" "$program" "$emulator" "${1:-1000}" "$revision"
