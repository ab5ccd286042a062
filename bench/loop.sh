#!/usr/bin/env bash
# How long "/api/devices" waits for the program's event loop while reading the computer's
# networks takes 300 ms (Windows with VPN or virtual adapters), and while every configuration
# save takes 300 ms to reach the disk (a busy or slow disk). Both are injected by a small
# LD_PRELOAD library built here, which makes getifaddrs and fsync/fdatasync sleep before they
# run; the program is the Release build users run. Measures this tree's program and, with
# BEFORE_TREE=path (a checkout of an earlier revision), that one's too, in the same run, in a
# network namespace of its own (root). Writes bench/loop-results.md.
#
#   bench/loop.sh      (SECONDS_EACH=20 SLOW_MS=300 BEFORE_TREE=/work/wt-base)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/release_build.sh"
source "$repo/scripts/lib/bench_workspace.sh"
source "$repo/scripts/lib/start_ready.sh"
seconds=${SECONDS_EACH:-20}
slow_ms=${SLOW_MS:-300}
port=47802
receiver=127.0.2.1:45
results=$repo/bench/loop-results.md

[ "$(id -u)" -eq 0 ] || { echo "bench/loop.sh needs root: a network namespace of its own, and port 45"; exit 1; }
for tool in ip python3 cmake ninja cc; do
  command -v "$tool" >/dev/null || { echo "no $tool: scripts/setup installs it"; exit 1; }
done

release_build "$repo"
names=(after)
declare -A programs=([after]=$program) revisions=([after]=$revision)
if [ -n "${BEFORE_TREE:-}" ]; then
  release_build "$BEFORE_TREE"
  names=(before after)
  programs[before]=$program
  revisions[before]=$revision
fi

bench_workspace

# The slow calls: each sleeps for the milliseconds its variable names, then does its work.
cat >"$work/slow.c" <<'CEOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <ifaddrs.h>
#include <stdlib.h>
#include <time.h>

static void pause_for(const char* variable) {
  const char* text = getenv(variable);
  long ms = text ? atol(text) : 0;
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (ms > 0 && nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

int getifaddrs(struct ifaddrs** list) {
  int (*real)(struct ifaddrs**) = (int (*)(struct ifaddrs**))dlsym(RTLD_NEXT, "getifaddrs");
  pause_for("BENCH_SLOW_NETWORKS_MS");
  return real(list);
}

int fsync(int descriptor) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  pause_for("BENCH_SLOW_DISK_MS");
  return real(descriptor);
}

int fdatasync(int descriptor) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  pause_for("BENCH_SLOW_DISK_MS");
  return real(descriptor);
}
CEOF
cc -shared -fPIC -O2 -o "$work/slow.so" "$work/slow.c" -ldl

bench_namespace lloop
start_ready started "$work/emulator" ip netns exec "$ns" "$emulator" --ewdx "${receiver%:*}"

# measure PROGRAM_NAME SCENARIO NETWORKS_MS DISK_MS [RECEIVER]: one line of JSON in $work/NAME-SCENARIO.json
measure() {
  local home=$work/$1-$2 program_pid code
  mkdir -p "$home"
  ip netns exec "$ns" env LD_PRELOAD="$work/slow.so" BENCH_SLOW_NETWORKS_MS="$3" BENCH_SLOW_DISK_MS="$4" \
    XDG_CONFIG_HOME="$home" HOME="$home" "${programs[$1]}" -port $port </dev/null >"$home/stdout" 2>"$home/log" &
  program_pid=$!
  started+=("$program_pid")
  for _ in $(seq 100); do
    [ -s "$home/QuorvexLintera/config.json" ] && break
    sleep 0.1
  done
  code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["code"])' "$home/QuorvexLintera/config.json")
  ip netns exec "$ns" python3 "$repo/bench/bench.py" $port "$code" up >/dev/null
  echo "== $1, $2"
  ip netns exec "$ns" python3 "$repo/bench/loop.py" $port "$code" "$seconds" ${5:-} | tee "$work/$1-$2.json"
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
}

for name in "${names[@]}"; do
  measure "$name" quiet 0 0
  measure "$name" networks "$slow_ms" 0
  measure "$name" saves 0 "$slow_ms" "$receiver"
done

measured=()
for name in "${names[@]}"; do measured+=("$name" "${revisions[$name]}"); done
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
python3 - "$work" "$results" "$(date -u '+%Y-%m-%d %H:%M UTC')" "${cpu:-unknown processor}, $(nproc) cores" \
  "SECONDS_EACH=$seconds SLOW_MS=$slow_ms ${BEFORE_TREE:+BEFORE_TREE=$BEFORE_TREE }bench/loop.sh" "$slow_ms" \
  "${measured[@]}" <<'PYEOF'
import json
import sys

work, results_file, date, machine, command, slow_ms, *measured = sys.argv[1:]
names, revisions = measured[0::2], dict(zip(measured[0::2], measured[1::2]))
scenarios = [("quiet", "nothing slow"),
             ("networks", f"every network reading takes {slow_ms} ms"),
             ("saves", f"every save's flush takes {slow_ms} ms, a receiver added and removed over and over")]
figures = {(name, scenario): json.load(open(f"{work}/{name}-{scenario}.json")) for name in names for scenario, _ in scenarios}
rows = []
for name in names:
    quiet = figures[(name, "quiet")]
    for scenario, what in scenarios:
        r = figures[(name, scenario)]
        rows.append(f"| {name} | {what} | {r['answers']} | {r['p50_ms']:.3f} | {r['p99_ms']:.3f} | {r['max_ms']:.1f} "
                    f"| {r['p99_ms'] / quiet['p99_ms']:.1f} | {r['saves']} |")
text = f"""# The event loop under slow calls

- Date: {date}
- Machine: {machine}
- Command: `{command}` (as root)
- Programs: """ + "; ".join(f"{name}: revision {revisions[name]}" for name in names) + f"""

One control app asks for "/api/devices" again and again on one keep-alive connection (no
receivers listed, so each answer is small and its time is the wait for the loop). Slow calls are
injected by an LD_PRELOAD library that the script builds: getifaddrs (the computer's networks)
and fsync/fdatasync (a configuration save's flush) sleep {slow_ms} ms first. In "saves", a second
client adds an emulated EW-DX and removes it again over and over; each add and each remove asks
for a save. Release builds, in a network namespace of their own; the ratio is the p99 against the
same program's quiet p99.

| program | calls | answers | p50 ms | p99 ms | longest ms | p99 / quiet | saves asked |
|---|---|---|---|---|---|---|---|
""" + "\n".join(rows) + "\n"
if len(names) == 2:
    text += "\nAfter against before, the same calls:\n\n| calls | p99 after / before | longest after / before |\n|---|---|---|\n"
    for scenario, what in scenarios:
        b, a = figures[("before", scenario)], figures[("after", scenario)]
        text += f"| {what} | {a['p99_ms'] / b['p99_ms']:.3f} | {a['max_ms'] / b['max_ms']:.3f} |\n"
open(results_file, "w", encoding="utf-8").write(text)
print(text)
PYEOF
