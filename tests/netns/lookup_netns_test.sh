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
start_ready netns_started "$netns_work/emulator" ip netns exec "$receivers_ns" "$sim" --ewdx 10.79.0.30

mkdir -p "$netns_work/config/QuorvexLintera"
printf '{"code":"246810","port":%d,"hosts":["palco-b.lintera.test|Sennheiser"]}\n' $netns_port \
  >"$netns_work/config/QuorvexLintera/config.json"
netns_start_program "$exe"

# The receiver as listed: online or offline, and its error text.
listed() {
  netns_api call /api/devices | python3 -c '
import json, sys
for device in json.load(sys.stdin)["devices"]:
    print(device["id"], "online" if device["online"] else "offline", device["model"], device["error"])'
}

until_same "not resolved yet" "palco-b.lintera.test:45 offline  endereço inválido" listed
printf '10.79.0.30 palco-b.lintera.test\n' >>"$hosts_folder/hosts"
until_same "resolved later and online" "palco-b.lintera.test:45 online EWDX2CHD " listed

exit $failures
