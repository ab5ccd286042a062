#!/usr/bin/env bash
# Shure UHF-R receivers on a network, as the program meets them: one inside the scanned /24
# that announces nothing and answers back to the asking port, found by the scan's UDP probe;
# one far outside it that announces itself by SLP and sends its answers to port 2202 of the
# asking computer, found by its announcement and read through the program's own port 2202.
# Then one is unplugged and comes back. Every packet stays inside the namespaces made here.
# Exits 77 (skipped) where they cannot be made.
#
#   uhfr_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: uhfr_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: uhfr_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

netns_create 10.79.0.1/16 10.79.0.20/16 10.79.5.7/16
start_ready netns_started "$netns_work/scanned" ip netns exec "$receivers_ns" \
  "$sim" --shure uhfr@10.79.0.20 --no-slp --log
scanned_pid=$ready_pid
start_ready netns_started "$netns_work/announced" ip netns exec "$receivers_ns" \
  "$sim" --shure uhfr@10.79.5.7 --channels 1 --uhfr-reply-port 2202 --log
netns_start_program "$exe"

# Each receiver as "ID MODEL online|offline channels ERROR".
receivers() {
  netns_api call /api/devices | python3 -c '
import json, sys
for device in json.load(sys.stdin)["devices"]:
    state = "online" if device["online"] else "offline"
    print(device["id"], device["model"] or "-", state, len(device["channels"]), device["error"] or "-")'
}

for _ in $(seq 300); do
  grep -qF "10.79.5.7 SLP announcement" "$netns_work/announced" && break
  sleep 0.1
done

netns_api discover '' >/dev/null
# The announced one may also be heard through the scan's probe socket, which may hold port 2202
# for the moment: either way it counts once.
expect_same "both found, each counted once" "scanMsg: Busca concluída em 10.79.0.1/16: 2 aparelho(s) respondeu(ram)" \
  "$(netns_api idle | grep -o '^scanMsg: .*: 2 aparelho(s) respondeu(ram)')"
within 30 "both read, the announced one with its model, through port 2202" "10.79.0.20:2202 - online 2 -
10.79.5.7:2202 UR4S online 1 -" receivers
expect_same "remembered as UHF-R" '["10.79.0.20|Shure|uhf-r", "10.79.5.7|Shure|uhf-r"]' \
  "$(python3 -c 'import json,sys; print(json.dumps(sorted(json.load(open(sys.argv[1]))["hostsByProtocol"])))' \
    "$netns_work/config/QuorvexLintera/config.json")"

# Unplugged: silent after a while, with what to check; plugged in again: read again.
kill "$scanned_pid"
wait "$scanned_pid" 2>/dev/null || true
within 30 "unplugged" "10.79.0.20:2202 - offline 2 sem resposta na porta UDP 2202 · confira se o receptor está ligado e na mesma rede deste computador, e se nenhum firewall bloqueia a porta UDP 2202
10.79.5.7:2202 UR4S online 1 -" receivers
start_ready netns_started "$netns_work/scanned-again" ip netns exec "$receivers_ns" \
  "$sim" --shure uhfr@10.79.0.20 --no-slp --log
within 30 "back" "10.79.0.20:2202 - online 2 -
10.79.5.7:2202 UR4S online 1 -" receivers

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  exit 1
fi
echo "all UHF-R checks passed"
