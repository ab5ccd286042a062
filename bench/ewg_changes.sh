#!/usr/bin/env bash
# ew G3/G4 changes with late answers (bench/ewg_changes.py): builds the program and receptor-sim
# as users run them (Release, no sanitizers) and counts the changes reported wrongly. The
# program holds UDP port 53212 of this computer for the run: run it under the tests' lock.
#
#   bench/ewg_changes.sh [CHANGES]      (1000 per run unless given; writes bench/ewg-changes-results.md)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/release_build.sh"
release_build "$repo"
exec python3 "$repo/bench/ewg_changes.py" "$program" "$emulator" "${1:-1000}" "$revision"
