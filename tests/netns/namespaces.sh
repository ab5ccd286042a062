# Sourced by the scan test and the scan benchmark: the program in a network
# namespace of its own, emulated receivers in a second one, joined by a veth pair,
# so that every probe of a scan stays inside what this file made.
#
# After sourcing: netns_require, then netns_create, netns_start_receivers (or
# start_ready for receptor-sim), netns_start_program, and netns_api to talk to the
# program. Cleaning up is trapped on exit.

netns_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$netns_here/../../scripts/lib/start_ready.sh"
program_ns=lscan-p$$
receivers_ns=lscan-r$$
wifi_ns=lscan-w$$
netns_port=8093
netns_work=$(mktemp -d)
netns_started=()
netns_code=""

netns_cleanup() {
  local pid
  for pid in "${netns_started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${netns_started[@]}"; do wait "$pid" 2>/dev/null || true; done
  ip netns del "$program_ns" 2>/dev/null || true
  ip netns del "$receivers_ns" 2>/dev/null || true
  ip netns del "$wifi_ns" 2>/dev/null || true
  rm -rf "$netns_work"
}
trap netns_cleanup EXIT

netns_skip() { echo "SKIP: $*"; exit 77; }

netns_require() {
  [ "$(id -u)" -eq 0 ] || netns_skip "network namespaces need root"
  command -v ip >/dev/null || netns_skip "no ip command (iproute2)"
  command -v python3 >/dev/null || netns_skip "no python3"
}

in_program() { ip netns exec "$program_ns" "$@"; }
in_receivers() { ip netns exec "$receivers_ns" "$@"; }

# netns_create PROGRAM_ADDRESS/PREFIX RECEIVER_ADDRESS/PREFIX...
netns_create() {
  local program_address=$1 address
  shift
  ip netns add "$program_ns" 2>/dev/null || netns_skip "cannot create a network namespace here"
  ip netns add "$receivers_ns"
  ip link add lsp$$ netns "$program_ns" type veth peer name lsr$$ netns "$receivers_ns"
  in_program ip link set lo up
  in_program ip link set lsp$$ up
  in_program ip addr add "$program_address" dev lsp$$
  in_receivers ip link set lo up
  in_receivers ip link set lsr$$ up
  for address in "$@"; do in_receivers ip addr add "$address" dev lsr$$; done
}

# netns_add_wifi: a second interface of the program's ("Wi-Fi", lsw$$, 10.99.0.2/24) towards
# a namespace of its own that holds the default route, as a laptop's Wi-Fi does. That
# namespace forwards nothing: what the program sends there goes no further.
netns_add_wifi() {
  ip netns add "$wifi_ns"
  ip link add lsw$$ netns "$program_ns" type veth peer name lsg$$ netns "$wifi_ns"
  in_program ip link set lsw$$ up
  in_program ip addr add 10.99.0.2/24 dev lsw$$
  ip netns exec "$wifi_ns" ip link set lo up
  ip netns exec "$wifi_ns" ip link set lsg$$ up
  ip netns exec "$wifi_ns" ip addr add 10.99.0.1/24 dev lsg$$
  in_program ip route add default via 10.99.0.1
}

# netns_remember ENTRY...: the program's configuration remembers these receivers ("addr|brand").
netns_remember() {
  mkdir -p "$netns_work/config/QuorvexLintera"
  python3 -c 'import json,sys; print(json.dumps({"code":"246810","port":int(sys.argv[1]),"hosts":sys.argv[2:]}))' \
    $netns_port "$@" >"$netns_work/config/QuorvexLintera/config.json"
}

# netns_listed: one line per receiver, in order of id: its id, online or offline.
netns_listed() {
  netns_api call /api/devices | python3 -c '
import json, sys
for device in sorted(json.load(sys.stdin)["devices"], key=lambda device: device["id"]):
    print(device["id"], "online" if device["online"] else "offline")'
}

# netns_start_receivers NAMESPACE RECEIVER... (each as fake_receivers.py reads it).
netns_start_receivers() {
  local namespace=$1
  shift
  start_ready netns_started "$netns_work/ready-${#netns_started[@]}" \
    ip netns exec "$namespace" python3 "$netns_here/fake_receivers.py" "$@"
}

# netns_start_program PATH_TO_LINTERA: with a configuration folder of its own; its
# log goes to $netns_work/log. Waits until it answers, then reads the pairing code.
netns_start_program() {
  mkdir -p "$netns_work/config" "$netns_work/home"
  ip netns exec "$program_ns" env XDG_CONFIG_HOME="$netns_work/config" HOME="$netns_work/home" \
    "$1" -port $netns_port </dev/null >"$netns_work/stdout" 2>"$netns_work/log" &
  netns_started+=($!)
  netns_api ready
  netns_code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["code"])' \
    "$netns_work/config/QuorvexLintera/config.json")
}

netns_api() { in_program python3 "$netns_here/api_client.py" $netns_port "$netns_code" "$@"; }

# Checks of the tests: each prints ok or FAIL; the script's status counts the failures.
failures=0
expect_same() {  # what, expected, actual
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1"
    diff <(echo "$2") <(echo "$3") || true
    failures=$((failures + 1))
  fi
}
log_count() { grep -cF -- "$1" "$netns_work/log" || true; }

# within SECONDS WHAT EXPECTED COMMAND...: retries the command until it prints the expected
# text or the seconds have passed, then compares.
within() {
  local deadline=$((SECONDS + $1)) what=$2 expected=$3 actual
  shift 3
  for (( ; ; )); do
    actual=$("$@")
    [ "$actual" == "$expected" ] || [ $SECONDS -ge $deadline ] && break
    sleep 0.2
  done
  expect_same "$what" "$expected" "$actual"
}

# until_same WHAT EXPECTED COMMAND...: retries the command for up to 15 s before comparing.
until_same() {
  local what=$1 expected=$2 actual
  shift 2
  for _ in $(seq 30); do
    actual=$("$@")
    [ "$actual" == "$expected" ] && break
    sleep 0.5
  done
  expect_same "$what" "$expected" "$actual"
}
