#!/usr/bin/env bash
# ew G3/G4 racks found by the scan's devinfo request across namespaces: a G4 and a G3, each
# answering from port 8133 of its own address with its model, then read through port 53212 of
# the program's computer and changed (one change confirmed, one refused with the rack's reason).
# Every packet stays inside the namespaces made here. Exits 77 (skipped) where they cannot be made.
#
#   ewg_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: ewg_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: ewg_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

netns_create 10.82.0.1/24 10.82.0.30/24 10.82.0.40/24
racks=$netns_work/emulator
start_ready netns_started "$racks" ip netns exec "$receivers_ns" "$sim" --ewg4 10.82.0.30 --ewg3 10.82.0.40 --log
netns_start_program "$exe"

api() { netns_api call "$1" "${2:-}"; }

# One line per receiver: id, brand, model, online or offline, its channel's name and frequency.
receivers() {
  api /api/devices | python3 -c '
import json, sys
for device in json.load(sys.stdin)["devices"]:
    state = "online" if device["online"] else "offline"
    channels = " ".join("%s %s" % (c["name"], c["freqKHz"]) for c in device["channels"])
    print(device["id"], device["brand"], device["model"], state, channels)'
}

netns_api discover '' >/dev/null
expect_same "both found by their devinfo answers" "scanning: false
scanMsg: Busca concluída em 10.82.0.1/24: 2 aparelho(s) respondeu(ram) (2 por anúncio na rede).
10.82.0.30:53212 Sennheiser
10.82.0.40:53212 Sennheiser" "$(netns_api idle)"
until_same "racks read" "10.82.0.30:53212 Sennheiser EM 300-500 G4 online Rack 518200
10.82.0.40:53212 Sennheiser EM 500 G3 online Rack 518200" receivers

expect_same "changes applied" '{"results":[{"id":"10.82.0.30:53212","ch":1,"freqKHz":530000,"name":"Palco","ok":true},{"id":"10.82.0.40:53212","ch":1,"freqKHz":600000,"name":"","ok":false,"error":"o receptor recusou 600.000 MHz: o valor está fora da faixa do receptor (1020: Out of range [ see RfConfig ]) · a faixa dele: 516.000 a 558.000 MHz em passos de 25 kHz"}]}' \
  "$(api /api/apply '{"changes":[{"id":"10.82.0.30:53212","ch":1,"freqKHz":530000,"name":"Palco"},{"id":"10.82.0.40:53212","ch":1,"freqKHz":600000}]}')"
expect_same "remembered with their protocol" '["10.82.0.30|Sennheiser|ew-g3g4", "10.82.0.40|Sennheiser|ew-g3g4"]' \
  "$(python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))["hostsByProtocol"]))' \
    "$netns_work/config/QuorvexLintera/config.json")"

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  echo "--- emulator"
  cat "$racks"
  exit 1
fi
echo "all ew G3/G4 checks passed"
