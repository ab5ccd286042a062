#!/usr/bin/env bash
# The program tried without receivers: builds it and the receiver emulator, starts a stage of one
# emulated receiver of each family at its real channel count on loopback addresses (pushes and
# moving meters on), and starts the program with a configuration folder of its own that already
# remembers them. Prints the status page's address and the pairing code; Ctrl+C ends both.
# Arguments go to the program ("-port N" also moves the page). Started by ./scripts/run -demo.
#   LINTERA_DEMO_NET     the first three bytes of the receivers' addresses (default 127.0.0)
#   LINTERA_DEMO_FOLDER  where the configuration folder goes (default build/demo)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
net=${LINTERA_DEMO_NET:-127.0.0}
folder=${LINTERA_DEMO_FOLDER:-$here/build/demo}
port=47800
for ((i = 1; i < $#; i++)); do
  [ "${!i}" = "-port" ] && { next=$((i + 1)); port=${!next}; }
done

export CCACHE_NOHASHDIR=true CCACHE_BASEDIR="$here"
"$here/scripts/build" linux
cmake --build "$here/build/linux" -j "${LINTERA_JOBS:-2}" --target receptor-sim
sim="$here/build/linux/tools/receptor_sim/receptor-sim"

# EW-DX and Digital 6000 listen on UDP 45, which only root may bind on Linux; otherwise on 4545,
# remembered with its port.
ewdx_port=45
[ "$(id -u)" -eq 0 ] || ewdx_port=4545

pids=()
logs=$(mktemp -d)
end_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$logs"
}
trap end_all EXIT

# One emulator per channel count: the --channels option counts for every receiver it runs.
start_sim() {
  local name=$1
  shift
  "$sim" "$@" --push-ms 5000 --moving-levels >"$logs/$name" 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do
    grep -q '^ready$' "$logs/$name" && { grep -v '^ready$' "$logs/$name" | sed 's/^/  emulated: /'; return 0; }
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  cat "$logs/$name" >&2
  echo "the receiver emulator did not start: $*" >&2
  exit 1
}
start_sim quad --shure "ulxd@$net.22" --channels 4
start_sim dual --shure "slxd+@$net.21" --shure "axient@$net.24" --ewdx "$net.25:$ewdx_port" --shure "uhfr@$net.27" \
  --d6000 "em6000@$net.28:$ewdx_port" --channels 2
start_sim single --shure "qlxd@$net.23" --channels 1
# The program holds UDP 53212 on every address, where every rack answers: the emulated rack listens on 53213.
start_sim rack --ewg4 "$net.26:53213"

# The program's own configuration folder, never the user's: the receivers are remembered in it,
# and the pairing code made at the first demo is kept for the next.
mkdir -p "$folder/config/QuorvexLintera"
python3 - "$folder/config/QuorvexLintera/config.json" "$port" \
  "$net.21|Shure" "$net.22|Shure" "$net.23|Shure" "$net.24|Shure" "$net.25:$ewdx_port|Sennheiser" \
  "$net.28:$ewdx_port|Sennheiser" "$net.26:53213|Sennheiser|ew-g3g4" "$net.27|Shure|uhf-r" <<'PY'
import json, sys
path, port, entries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
# "addr|brand|protocol": a receiver of another protocol than its brand's usual one.
hosts = [entry for entry in entries if entry.count("|") == 1]
by_protocol = [entry for entry in entries if entry.count("|") == 2]
try:
    with open(path) as old:
        code = json.load(old).get("code", "")
except (OSError, ValueError, AttributeError):
    code = ""
with open(path, "w") as new:
    json.dump({"code": code, "port": port, "hosts": sorted(hosts), "hostsByProtocol": sorted(by_protocol)}, new,
              indent=2)
PY

# Once the page answers, the two things to type or open.
(
  for _ in $(seq 600); do
    if code=$(python3 -c 'import json, sys, urllib.request
print(json.load(urllib.request.urlopen(sys.argv[1], timeout=2))["code"])' "http://127.0.0.1:$port/estado.json" 2>/dev/null); then
      echo
      echo "Demo running: status page http://127.0.0.1:$port  pairing code $code  (Ctrl+C ends it)"
      exit 0
    fi
    sleep 0.1
  done
) &
pids+=("$!")

XDG_CONFIG_HOME="$folder/config" "$here/build/linux/lintera" "$@"
