#!/usr/bin/env bash
# What watching every channel and every receiver's conversation costs (the channels' events,
# alerts and five minutes of levels; what each receiver and the program said to each other): CPU,
# resident memory and the answer time of "/api/devices" of this build and of an earlier one
# (BEFORE=path to its lintera), each with the same 200 receivers of 4 channels metering every
# second, in turns, in a network namespace of the benchmark's own (root). Writes
# bench/channels-results.md.
#
#   BEFORE=/path/to/earlier/lintera bench/channels.sh     (IDLE_SECONDS=60 SETTLE_SECONDS=15 ROUNDS=2)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/release_build.sh"
source "$repo/scripts/lib/bench_workspace.sh"
source "$repo/scripts/lib/start_ready.sh"
source "$repo/scripts/lib/emulated_receivers.sh"
idle_seconds=${IDLE_SECONDS:-60}
settle_seconds=${SETTLE_SECONDS:-15}
rounds=${ROUNDS:-2}
list_seconds=${LIST_SECONDS:-10}
before=${BEFORE:?BEFORE=path to the earlier build of lintera}
port=47802

[ "$(id -u)" -eq 0 ] || { echo "bench/channels.sh needs root: a network namespace of its own, and port 45"; exit 1; }
[ -x "$before" ] || { echo "no program at $before"; exit 1; }
command -v wrk >/dev/null || { echo "no wrk: scripts/setup installs it"; exit 1; }
release_build "$repo"

bench_workspace
bench_namespace lchan

start_ready started "$work/emulator" ip netns exec "$ns" "$emulator" $(receivers 200)
emulator_pid=$ready_pid

# measure NAME PROGRAM: a fresh configuration folder, the receivers added, then the idle figures.
measure() {
  local home=$work/$1 pid code
  mkdir -p "$home"
  ip netns exec "$ns" env XDG_CONFIG_HOME="$home" HOME="$home" "$2" -port $port </dev/null >"$home.stdout" \
    2>"$home.log" &
  pid=$!
  started+=("$pid")
  for _ in $(seq 100); do
    [ -s "$home/QuorvexLintera/config.json" ] && break
    sleep 0.1
  done
  code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["code"])' "$home/QuorvexLintera/config.json")
  local api=(ip netns exec "$ns" python3 "$repo/bench/bench.py" $port "$code")
  "${api[@]}" up >/dev/null
  "${api[@]}" add "$work/emulator" >/dev/null
  "${api[@]}" ready 200 4 >/dev/null
  sleep "$settle_seconds"
  local idle list
  idle=$("${api[@]}" idle "$pid" "$idle_seconds")
  list=$("${api[@]}" wrk 1 "$list_seconds" /api/devices "$pid")
  echo "{\"build\":\"$1\",\"result\":$idle,\"list\":$list}" >>"$work/results.jsonl"
  tail -n 1 "$work/results.jsonl"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for round in $(seq "$rounds"); do
  echo "== round $round"
  measure "before-$round" "$before"
  measure "after-$round" "$program"
done

python3 - "$work/results.jsonl" "$revision" "$before" "$idle_seconds" "$rounds" >"$repo/bench/channels-results.md" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
revision, before, seconds, rounds = sys.argv[2:]
def figures(kind):
    mine = [row for row in rows if row["build"].startswith(kind)]
    def median(pick):
        return statistics.median(pick(row) for row in mine)
    return (median(lambda row: row["result"]["program"]["cpu_percent"]),
            median(lambda row: row["result"]["program"]["rss_max_kib"]) / 1024,
            median(lambda row: row["list"]["p50_ms"]), median(lambda row: row["list"]["p99_ms"]))
cpu_before, rss_before, p50_before, p99_before = figures("before")
cpu_after, rss_after, p50_after, p99_after = figures("after")
def verdict(after, before):
    return "within" if after <= 1.10 * before else "**beyond**"
print("# Watching every channel and every receiver's conversation: CPU, memory and the list\n")
print(f"- Command: `BEFORE={before} IDLE_SECONDS={seconds} ROUNDS={rounds} bench/channels.sh` (as root)")
print(f"- Program: Release build without sanitizers, revision {revision}; before: {before}")
print("- 200 receivers of 4 channels (half Shure, half EW-DX, as bench/run.sh's idle run), meters every second; "
      f"each build in turn with the same emulator, left alone {seconds} s after a settling time, then "
      "\"/api/devices\" asked by one wrk client without pause.\n")
print("| run | program CPU % | RSS max MiB | list p50 ms | list p99 ms | list answers/s |")
print("|---|---|---|---|---|---|")
for row in rows:
    result, listed = row["result"]["program"], row["list"]
    print(f"| {row['build']} | {result['cpu_percent']:.3f} | {result['rss_max_kib'] / 1024:.2f} | "
          f"{listed['p50_ms']:.3f} | {listed['p99_ms']:.3f} | {listed['requests_per_second']:.0f} |")
print()
print(f"- Median CPU: {cpu_after:.3f} % against {cpu_before:.3f} % before: {cpu_after / cpu_before:.3f} times "
      f"({verdict(cpu_after, cpu_before)} the 10 % allowed)")
print(f"- Median RSS: {rss_after:.2f} MiB against {rss_before:.2f} MiB before: {rss_after / rss_before:.3f} times "
      f"({verdict(rss_after, rss_before)} the 10 % allowed)")
print(f"- Median list p50: {p50_after:.3f} ms against {p50_before:.3f} ms before; p99: {p99_after:.3f} ms against "
      f"{p99_before:.3f} ms ({verdict(p99_after, p99_before)} 10 % of the earlier p99)")
PY
cat "$repo/bench/channels-results.md"
