#!/usr/bin/env bash
# The packaged receiver emulator under Wine beside the packaged program, as the control app's team
# runs them on one Windows computer: the emulator on loopback addresses of its own, the program
# told their addresses, and both receivers shown online on the status page.
# Usage: receptor_sim_smoke.sh path/to/receptor-sim.exe path/to/QuorvexLintera.exe
set -uo pipefail
sim=${1:?path of receptor-sim.exe}
exe=${2:?path of QuorvexLintera.exe}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
pids=()
settings=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$settings" ] && rm -rf "$settings"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/wine_settings.sh"

# As README tells the control app's team: the Shure receiver on a loopback address of its own, the
# EW-DX on 127.0.0.1 (under Wine a UDP socket on another loopback address answers from 127.0.0.1,
# which the program rightly ignores), here on a free port, which needs no root under Wine on Linux.
shure=127.0.98.2
ewdx=127.0.0.1:$(python3 -c 'import socket; s=socket.socket(type=socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
wine "$sim" --shure "ulxd@$shure" --ewdx "$ewdx" --channels 2 --moving-levels </dev/null >"$work/sim.out" 2>&1 &
pids+=("$!")
for _ in $(seq 1 300); do
  grep -q '^ready' "$work/sim.out" && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.2
done
grep -q '^ready' "$work/sim.out" || fail "the emulator is not ready: $(cat "$work/sim.out")"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
wine "$exe" -port "$port" </dev/null >"$work/program.out" 2>&1 &
pids+=("$!")

# Adds both receivers as the control app does, then waits for the page's state to show them
# online with their channels' RF levels.
python3 - "$here/scripts/lib" "$port" "$settings/config.json" "$shure" "$ewdx" <<'PY' || fail "$(cat "$work/program.out")"
import json, sys, urllib.request
sys.path.insert(0, sys.argv[1])
import program_api

port, config, hosts = int(sys.argv[2]), sys.argv[3], sys.argv[4:]
state = lambda: json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/estado.json", timeout=5))

def code():
    try:
        state()
        return json.load(open(config))["code"]
    except (OSError, ValueError):
        return None

pairing = program_api.until(code, 60, 0.2)
assert pairing, "the program never answered"
for host in hosts:
    status, body = program_api.call(port, pairing, "/api/add", json.dumps({"host": host}).encode())
    assert status == 200, (host, status, body)

def online():
    devices = {d["host"] + ":" + str(d["port"]): d for d in state()["devices"]}
    wanted = [devices.get(f"{h}:2202" if ":" not in h else h) for h in hosts]
    live = all(d and d["online"] and len(d["channels"]) == 2 and all(c.get("rssi") is not None for c in d["channels"])
               for d in wanted)
    return wanted if live else None

shown = program_api.until(online, 60, 0.5)
assert shown, f"the receivers are not online: {json.dumps(state()['devices'])}"
print("online:", ", ".join(f"{d['brand']} {d['model']} {d['host']}:{d['port']}" for d in shown))
PY
echo "emulator smoke test passed: program on port $port"
