#!/usr/bin/env bash
# Changes that the receivers applied must never be reported refused: the program (Release)
# against one receptor-sim receiver of each Shure family on loopback, each command taking
# PROCESS_MS to process (answers in order), the receivers reporting changes of their own every
# PUSH_MS, and the program's polls at their real rate. At least CHANGES changes per family
# (frequencies and names, in batches and one by one, one in eight out of every band).
# With STALL_MS, every twentieth command takes that long instead: above the confirmation limit,
# its answer and those behind it come after the program stopped waiting for them.
# Writes bench/changes-results.md, or bench/changes-late-results.md with STALL_MS. Run by hand;
# needs no root.
#
#   bench/changes.sh                 (CHANGES=1000 PROCESS_MS=20 PUSH_MS=500)
#   STALL_MS=5000 bench/changes.sh   late answers now and then
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/release_build.sh"
source "$repo/scripts/lib/bench_workspace.sh"
source "$repo/scripts/lib/start_ready.sh"
changes=${CHANGES:-1000}
process_ms=${PROCESS_MS:-20}
push_ms=${PUSH_MS:-500}
stall_ms=${STALL_MS:-0}
if [ "$stall_ms" -gt 0 ]; then
  results=$repo/bench/changes-late-results.md
  command="CHANGES=$changes PROCESS_MS=$process_ms PUSH_MS=$push_ms STALL_MS=$stall_ms bench/changes.sh"
  stall=(--fault "stall=$stall_ms@127.0.0.1")
else
  results=$repo/bench/changes-results.md
  command="CHANGES=$changes PROCESS_MS=$process_ms PUSH_MS=$push_ms bench/changes.sh"
  stall=()
fi

release_build "$repo"

bench_workspace

# start_emulator NAME ARGUMENTS...: every receiver on a free port of 127.0.0.1.
start_emulator() {
  local out=$work/$1.emulator
  shift
  start_ready started "$out" "$emulator" "$@" --meter-ms 1000 --push-ms "$push_ms" \
    --fault "process=$process_ms@127.0.0.1" "${stall[@]}"
}

start_emulator duals --shure slxd@127.0.0.1:0 --shure slxd+@127.0.0.1:0 --shure ulxd@127.0.0.1:0 \
  --shure axient@127.0.0.1:0 --channels 2
start_emulator quads --shure ulxd@127.0.0.1:0 --channels 4
start_emulator singles --shure qlxd@127.0.0.1:0 --channels 1

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
home=$work/config
mkdir -p "$home"
XDG_CONFIG_HOME="$home" HOME="$home" "$program" -port "$port" </dev/null >"$work/program.stdout" 2>"$work/program.log" &
started+=("$!")
for _ in $(seq 100); do
  [ -s "$home/QuorvexLintera/config.json" ] && break
  sleep 0.1
done
code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["code"])' "$home/QuorvexLintera/config.json")
api() { python3 "$repo/bench/bench.py" "$port" "$code" "$@"; }
api up >/dev/null
for out in "$work"/*.emulator; do api add "$out" >/dev/null; done
# Every receiver with its channels before the first change.
python3 - "$port" "$code" <<'PY'
import json, sys, time
sys.path.insert(0, "bench")
from bench import call
port, code = int(sys.argv[1]), sys.argv[2]
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    devices = json.loads(call(port, code, "/api/devices")[1])["devices"]
    if len(devices) == 6 and all(d["online"] and d["channels"] and all(c["freqKHz"] for c in d["channels"]) for d in devices):
        sys.exit(0)
    time.sleep(0.5)
sys.exit("gave up: receivers not ready")
PY

echo "== $changes changes per family, each command taking $process_ms ms (every twentieth ${stall_ms} ms when above 0), pushes every $push_ms ms"
result=$(cd "$repo" && python3 bench/changes.py "$port" "$code" "$changes" "$work"/*.emulator)
echo "$result"

python3 - "$result" "$results" "$revision" "$command" "$stall_ms" <<'PY'
import json, sys, datetime
result, path, revision, command, stall_ms = sys.argv[1:]
data = json.loads(result)
late = int(stall_ms) > 0
lines = [
    "# Shure changes against every family" + (", with late answers" if late else ""),
    "",
    f"- Date: {datetime.datetime.utcnow():%Y-%m-%d %H:%M} UTC",
    f"- Command: `{command}`",
    f"- Program: Release build without sanitizers, revision {revision}; polls at their real rate",
    f"- Duration: {data['seconds']} s, all families at once",
    "",
    "Each receiver takes every command in turn and answers in order; it reports changes of its own",
    "(battery, mute button, transmitter off and on) now and then. One change in eight asks for",
    "999.000 MHz, outside every band: the receiver refuses it.",
]
if late:
    lines += [
        f"Every twentieth command of a connection takes {stall_ms} ms, above the confirmation limits",
        "(4 s for a frequency, 3 s for a name): its answer, and those of the commands behind it, come",
        "after the program stopped waiting. Such a change is reported unconfirmed; a late refusal",
        "must never be taken for the refusal of a later change that the receiver applied.",
    ]
lines += [
    "",
    "A false refusal is a change inside the band, which the receiver applies, reported refused",
    "(frequency or name); unconfirmed: no answer within the limit.",
    "",
    "| receiver | changes | confirmed | false refusals | unconfirmed | real refusals | out of band not refused |",
    "|---|---|---|---|---|---|---|",
]
for f in sorted(data["families"], key=lambda f: f["model"]):
    lines.append(f"| {f['model']} | {f['changes']} | {f['confirmed']} | {f['false_refusals']} | "
                 f"{f['unconfirmed']} | {f['real_refusals']} | {f['out_of_band_not_refused']} |")
for f in data["families"]:
    for example in f["examples"]:
        lines.append(f"\n- {f['model']}: `{json.dumps(example, ensure_ascii=False)}`")
open(path, "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
cat "$results"
