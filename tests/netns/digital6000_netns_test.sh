#!/usr/bin/env bash
# Digital 6000 on a network: the real program in a network namespace of its own finds receptor-sim's
# units in a second namespace, an EM 6000 by the scan's probe on UDP 45 and an EM 6000 Dante by its
# DNS-SD announcement on the port it names, but not the L 6000 charger, neither by the scan nor
# when typed; then reads both, tunes and renames one with the receiver's confirmation, and has a
# change refused with the SSC code. Every packet stays inside these namespaces. Exits 77 (skipped)
# where they cannot be made.
#
#   digital6000_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: digital6000_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: digital6000_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

netns_create 10.83.0.1/24 10.83.0.30/24 10.83.0.31/24 10.83.0.40/24
emulator_out=$netns_work/emulator
start_ready netns_started "$emulator_out" ip netns exec "$receivers_ns" "$sim" \
  --d6000 em6000@10.83.0.30 --d6000 l6000@10.83.0.31 --d6000 em6000-dante@10.83.0.40:4547 --log
netns_start_program "$exe"

api() { netns_api call "$1" "${2:-}"; }

# One line per receiver: id, brand, model, online or offline, number of channels.
receivers() {
  api /api/devices | python3 -c '
import json, sys
for device in json.load(sys.stdin)["devices"]:
    state = "online" if device["online"] else "offline"
    print(device["id"], device["brand"], device["model"], state, len(device["channels"]))'
}

netns_api discover '' >/dev/null
found=$(netns_api idle)
expect_same "found by the probe and by the announcement, not the charger" "10.83.0.30:45 Sennheiser
10.83.0.40:4547 Sennheiser" "$(echo "$found" | tail -n +3)"
expect_same "summary" "Busca concluída em 10.83.0.1/24: 2 aparelho(s) respondeu(ram) (1 por anúncio na rede)." \
  "$(echo "$found" | sed -n 's/^scanMsg: \(.*respondeu(ram) ([^)]*)\.\).*/\1/p')"

expect_same "the charger typed by address" '{"error":"o aparelho em 10.83.0.31 (L6000) não é um receptor sem fio"}' \
  "$(api /api/add '{"host":"10.83.0.31"}')"

until_same "both read" "10.83.0.30:45 Sennheiser EM6000 online 2
10.83.0.40:4547 Sennheiser EM6000-Dante online 2" receivers

expect_same "changes applied" '{"results":[{"id":"10.83.0.30:45","ch":1,"freqKHz":606500,"name":"Coro","ok":true},{"id":"10.83.0.40:4547","ch":2,"freqKHz":720000,"name":"","ok":false,"error":"o receptor recusou 720.000 MHz: fora da faixa dele ou fora do passo (valor não aceito · código 406); o canal sintoniza de 470.100 a 713.900 MHz em passos de 25 kHz"}]}' \
  "$(api /api/apply '{"changes":[{"id":"10.83.0.30:45","ch":1,"freqKHz":606500,"name":"Coro"},{"id":"10.83.0.40:4547","ch":2,"freqKHz":720000}]}')"
expect_same "the receiver's own values" "606500 Coro" "$(api /api/devices | python3 -c '
import json, sys
for device in json.load(sys.stdin)["devices"]:
    if device["id"] == "10.83.0.30:45":
        print(device["channels"][0]["freqKHz"], device["channels"][0]["name"])')"

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  echo "--- emulator"
  cat "$emulator_out"
  exit 1
fi
echo "all Digital 6000 checks passed"
