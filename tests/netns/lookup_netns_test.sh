#!/usr/bin/env bash
# A remembered EW-DX known by a host name that does not resolve when the program starts
# (DNS or the hosts file not ready yet): it shows "endereço inválido" and is looked up
# again, until the name resolves and the receiver comes online. The name lives in a
# hosts file of the program's namespace only (ip netns exec puts /etc/netns/NAME/hosts
# over /etc/hosts); every packet stays inside the namespaces made here. Exits 77
# (skipped) where they cannot be made.
#
#   lookup_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: lookup_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: lookup_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

hosts_folder=/etc/netns/$program_ns
[ -e "$hosts_folder" ] && netns_skip "$hosts_folder is there already"
mkdir -p "$hosts_folder" || netns_skip "cannot make $hosts_folder"
trap 'rm -rf "$hosts_folder"; rmdir /etc/netns 2>/dev/null || true; netns_cleanup' EXIT
printf '127.0.0.1 localhost\n' >"$hosts_folder/hosts"

netns_create 10.79.0.1/24 10.79.0.30/24
emulator_out=$netns_work/emulator
ip netns exec "$receivers_ns" "$sim" --ewdx 10.79.0.30 >"$emulator_out" 2>&1 &
netns_started+=($!)
for _ in $(seq 100); do
  grep -q '^ready$' "$emulator_out" && break
  sleep 0.1
done
grep -q '^ready$' "$emulator_out" || { cat "$emulator_out"; echo "FAIL: the emulator did not start"; exit 1; }

mkdir -p "$netns_work/config/QuorvexLintera"
printf '{"code":"246810","port":%d,"hosts":["palco-b.lintera.test|Sennheiser"]}\n' $netns_port \
  >"$netns_work/config/QuorvexLintera/config.json"
netns_start_program "$exe"

# The receiver as listed: online or offline, and its error text.
listed() {
  in_program python3 -c '
import http.client, json, sys
connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
connection.request("POST", "/api/devices", b"", {"X-Lintera-Code": sys.argv[2]})
for device in json.loads(connection.getresponse().read())["devices"]:
    print(device["id"], "online" if device["online"] else "offline", device["model"], device["error"])' \
    "$netns_port" "$netns_code"
}

# until_same WHAT EXPECTED: retries for up to 15 s before comparing.
until_same() {
  local actual
  for _ in $(seq 30); do
    actual=$(listed)
    [ "$actual" == "$2" ] && break
    sleep 0.5
  done
  expect_same "$1" "$2" "$actual"
}

until_same "not resolved yet" "palco-b.lintera.test:45 offline  endereço inválido"
printf '10.79.0.30 palco-b.lintera.test\n' >>"$hosts_folder/hosts"
until_same "resolved later and online" "palco-b.lintera.test:45 online EWDX2CHD "

exit $failures
