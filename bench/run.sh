#!/usr/bin/env bash
# The program's benchmarks, against receptor-sim's receivers on loopback, with the
# program's real API: idle cost with 0, 50 and 200 receivers; "/api/devices" against
# "/api/hello" under 1, 10 and 50 clients; an apply batch against its slowest
# receiver's own chain; the scan durations (bench/scan.sh); and the pairing code's guess
# rate (bench/guessing.sh). Everything runs in a network namespace of its own, so that
# 127.0.0.0/8 with port 2202 and port 45 on every address belongs to the benchmark
# alone (root). Writes bench/RESULTS.md.
#
#   bench/run.sh        (IDLE_SECONDS=60 LOAD_SECONDS=10 APPLY_ROUNDS=3 SETTLE_SECONDS=15; SCAN=0 leaves the scan
#                        out, GUESSING=0 the guessing)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/release_build.sh"
source "$repo/scripts/lib/bench_workspace.sh"
source "$repo/scripts/lib/start_ready.sh"
source "$repo/scripts/lib/emulated_receivers.sh"
idle_seconds=${IDLE_SECONDS:-60}
load_seconds=${LOAD_SECONDS:-10}
apply_rounds=${APPLY_ROUNDS:-3}
# After the receivers are in: the first battery polls and meter requests are over.
settle_seconds=${SETTLE_SECONDS:-15}
port=47801

[ "$(id -u)" -eq 0 ] || { echo "bench/run.sh needs root: a network namespace of its own, and port 45"; exit 1; }
for tool in ip wrk python3 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "no $tool: scripts/setup installs it"; exit 1; }
done

release_build "$repo"
# PROGRAM=path measures another build of the program (an earlier revision, for a before and after).
program=${PROGRAM:-$program}
if [ -n "${PROGRAM:-}" ]; then revision="$revision, program $PROGRAM"; fi

bench_workspace
bench_namespace lbench
results=$work/results.jsonl
in_ns() { ip netns exec "$ns" "$@"; }

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# start_emulator NAME ARGUMENTS...: sets emulator_pid and emulator_out.
start_emulator() {
  emulator_out=$work/$1.emulator
  shift
  start_ready started "$emulator_out" ip netns exec "$ns" "$emulator" "$@"
  emulator_pid=$ready_pid
}

# start_program NAME: a fresh configuration folder; sets program_pid and code. ip and env exec
# the program, so the pid is its own.
start_program() {
  local home=$work/$1.config
  mkdir -p "$home"
  ip netns exec "$ns" env XDG_CONFIG_HOME="$home" HOME="$home" "$program" -port $port </dev/null >"$work/$1.stdout" \
    2>"$work/$1.log" &
  program_pid=$!
  started+=("$program_pid")
  for _ in $(seq 100); do
    [ -s "$home/QuorvexLintera/config.json" ] && break
    sleep 0.1
  done
  code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["code"])' "$home/QuorvexLintera/config.json")
  api up >/dev/null
}

api() { in_ns python3 "$repo/bench/bench.py" $port "$code" "$@"; }

# record STEP JSON_FIELDS RESULT_JSON
record() { echo "{\"step\":\"$1\",$2,\"result\":$3}" >>"$results"; }

# 1 and 2: idle cost, then the list under load while the 200 receivers run.
for count in 0 50 200; do
  echo "== idle cost with $count receivers"
  emulator_pid=""
  if [ "$count" -gt 0 ]; then start_emulator "idle$count" $(receivers "$count"); fi
  start_program "idle$count"
  if [ "$count" -gt 0 ]; then
    api add "$emulator_out" >/dev/null
    api ready "$count" 4 >/dev/null
  fi
  sleep "$settle_seconds"
  record idle "\"receivers\":$count" "$(api idle "$program_pid" "$idle_seconds" $emulator_pid)"
  tail -n 1 "$results"
  if [ "$count" -eq 200 ]; then
    for clients in 1 10 50; do
      for path in /api/hello /api/devices; do
        echo "== $path, $clients clients"
        record load "\"receivers\":$count" "$(api wrk "$clients" "$load_seconds" "$path" "$program_pid")"
        tail -n 1 "$results"
      done
    done
  fi
  stop "$program_pid"
  if [ -n "$emulator_pid" ]; then stop "$emulator_pid"; fi
done

# 3: apply. 50 receivers that answer 10 to 50 ms late, as busy ones do, so that each
# receiver's chain has a length of its own.
echo "== apply"
delays=()
for index in $(seq 0 24); do
  delay=$((10 + 10 * (index % 5)))
  delays+=(--fault "delay=$delay@127.0.1.$((index + 1))" --fault "delay=$delay@127.0.2.$((index + 1))")
done
start_emulator apply $(receivers 50) "${delays[@]}"
start_program apply
api add "$emulator_out" >/dev/null
api ready 50 4 >/dev/null
sleep "$settle_seconds"
record apply '"receivers":50' "$(api apply "$emulator_out" 4 "$apply_rounds")"
tail -n 1 "$results"
stop "$program_pid"
stop "$emulator_pid"

# 4: the scan, by its own script (network namespaces of its own).
scan_results=$repo/bench/scan-results.md
if [ "${SCAN:-1}" != 0 ] && [ -f "$repo/bench/scan.sh" ]; then
  echo "== scan"
  bash "$repo/bench/scan.sh" "$program" >"$work/scan.out" 2>&1 || { cat "$work/scan.out"; scan_results=""; }
else
  scan_results=""
fi

# 5: guessing the pairing code, by its own script (loopback; BEFORE=path adds an earlier build).
guessing_results=$repo/bench/guessing-results.md
if [ "${GUESSING:-1}" != 0 ] && [ -f "$repo/bench/guessing.sh" ]; then
  echo "== guessing"
  bash "$repo/bench/guessing.sh" "$program" >"$work/guessing.out" 2>&1 || { cat "$work/guessing.out"; guessing_results=""; }
else
  guessing_results=""
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)
python3 "$repo/bench/report.py" "$results" "$scan_results" "$guessing_results" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "${cpu:-unknown processor}, $(nproc) cores, $memory, Linux $(uname -r)" \
  "IDLE_SECONDS=$idle_seconds LOAD_SECONDS=$load_seconds APPLY_ROUNDS=$apply_rounds bench/run.sh" \
  "$revision" "$(stat -c %s "$repo/dist/QuorvexLintera.exe" 2>/dev/null || true)" >"$repo/bench/RESULTS.md"
cat "$repo/bench/RESULTS.md"
