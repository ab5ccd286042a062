#!/usr/bin/env bash
# How fast the pairing code can be guessed from a page elsewhere (wrong codes answered
# per second over 1 and 16 connections), and the control app's latency on "/api/devices"
# alone and during a flood of guesses. Measures the program given, and a second build
# (BEFORE=path, e.g. one built from an earlier revision) for comparison; loopback only.
# Writes bench/guessing-results.md.
#
#   bench/guessing.sh [PATH_TO_LINTERA]     (default build/linux/lintera; SECONDS_EACH=5, BEFORE=...)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$repo/build/linux/lintera}
seconds=${SECONDS_EACH:-5}
results=$repo/bench/guessing-results.md
[ -x "$exe" ] || { echo "no program at $exe: build it first (scripts/build linux)"; exit 1; }
command -v wrk >/dev/null || { echo "no wrk: scripts/setup installs it"; exit 1; }

work=$(mktemp -d)
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# measure NAME PROGRAM: one line of JSON in $work/NAME.json
measure() {
  local home=$work/$1 port
  mkdir -p "$home"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  XDG_CONFIG_HOME="$home" HOME="$home" "$2" -port "$port" </dev/null >"$home/stdout" 2>"$home/log" &
  program_pid=$!
  for _ in $(seq 100); do
    [ -s "$home/QuorvexLintera/config.json" ] && break
    sleep 0.1
  done
  local code
  code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["code"])' "$home/QuorvexLintera/config.json")
  python3 "$repo/bench/bench.py" "$port" "$code" up >/dev/null
  echo "== $1"
  python3 "$repo/bench/guessing.py" "$port" "$code" "$seconds" | tee "$work/$1.json"
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

programs=()
if [ -n "${BEFORE:-}" ]; then measure before "$BEFORE"; programs+=(before); fi
measure after "$exe"
programs+=(after)

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
python3 - "$work" "$results" "$(date -u '+%Y-%m-%d %H:%M UTC')" "${cpu:-unknown processor}, $(nproc) cores" \
  "SECONDS_EACH=$seconds ${BEFORE:+BEFORE=$BEFORE }bench/guessing.sh ${1:-}" "${programs[@]}" <<'PYEOF'
import json
import sys

work, results_file, date, machine, command, *programs = sys.argv[1:]
rows, latency = [], []
for name in programs:
    r = json.load(open(f"{work}/{name}.json"))
    one, sixteen, during = r["one_connection"], r["sixteen_connections"], r["during_flood"]
    rows.append(f"| {name} | {one['answered_per_second']} | {sixteen['answered_per_second']} "
                f"| {sixteen['held_back_per_second']} | {900000 / max(sixteen['answered_per_second'], 0.1) / 3600:.2f} |")
    alone, flooded = r["control_alone"], during["control"]
    latency.append(f"| {name} | {alone['p50_ms']:.3f} | {alone['p99_ms']:.3f} | {flooded['p50_ms']:.3f} "
                   f"| {flooded['p99_ms']:.3f} | {flooded['p99_ms'] / alone['p99_ms']:.1f} | {flooded['errors']} "
                   f"| {during['flood']['answered_per_second']} |")

text = f"""# Guessing the pairing code

- Date: {date}
- Machine: {machine}
- Command: `{command}`

wrk on loopback, each measure for {command.split()[0].split('=')[1]} s. A guess is a wrong code on
"/api/hello" from a foreign origin (https://intruso.example); it counts as answered when the
program compared it (200 with "paired": false), not when it was held back (429). The last
column is how long trying all 900,000 codes would take at the 16-connection rate.

| program | guesses answered /s, 1 connection | guesses answered /s, 16 connections | held back /s, 16 connections | hours for all codes |
|---|---|---|---|---|
""" + "\n".join(rows) + """

The control app (its own origin, the right code, "/api/devices" with no receivers, 1 connection)
alone, and while 16 connections flood the program with wrong codes from elsewhere:

| program | alone p50 ms | alone p99 ms | during flood p50 ms | during flood p99 ms | p99 ratio | control app errors | guesses answered /s meanwhile |
|---|---|---|---|---|---|---|---|
""" + "\n".join(latency) + "\n"
open(results_file, "w", encoding="utf-8").write(text)
print(text)
PYEOF
