#!/usr/bin/env bash
# The control app's journey where it needs a network: the real program in a network
# namespace of its own finds the emulator's receivers in a second namespace by a scan
# of its local network and of a typed range, then reads and changes them. Receivers
# that refuse or stay silent, and conferencing gear on the Shure port, are not found. Every packet stays inside these
# namespaces. Exits 77 (skipped) where they cannot be made.
#
#   journey_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: journey_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: journey_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

netns_create 10.77.0.1/24 \
  10.77.0.20/24 10.77.0.21/24 10.77.0.22/24 10.77.0.23/24 10.77.0.30/24 10.77.0.31/24 10.78.0.20/24 10.78.0.30/24 10.78.0.40/24
# 10.78.0.0/24 is reached only when typed: it is no network of the program's interface.
in_program ip route add 10.78.0.0/24 dev lsp$$

emulator_out=$netns_work/emulator
start_ready netns_started "$emulator_out" ip netns exec "$receivers_ns" "$sim" \
  --shure slxd@10.77.0.20 --shure ulxd@10.77.0.21 --shure mxa@10.77.0.22 --shure slxd+@10.77.0.23 \
  --ewdx 10.77.0.30 --ewdx 10.77.0.31 --fault control-off@10.77.0.23 \
  --shure axient@10.78.0.20 --ewdx 10.78.0.30 --shure qlxd@10.78.0.40 \
  --fault silent@10.77.0.31 --fault refuse@10.78.0.40

netns_start_program "$exe"

# api PATH [BODY]: the program's JSON answer, as the control app gets it.
api() { netns_api call "$1" "${2:-}"; }

# One line per receiver: id, brand, model, online or offline, number of channels.
receivers() {
  api /api/devices | python3 -c '
import json, sys
for device in json.load(sys.stdin)["devices"]:
    state = "online" if device["online"] else "offline"
    print(device["id"], device["brand"], device["model"], state, len(device["channels"]))'
}

# Hosts that refuse the Shure port and are no receiver found are named in the summary.
refused="a porta 2202 recusou a conexão (num SLX-D, ative o Controller Access em Advanced Settings)."
# The SLX-D+ with Controller Access off takes the connection and says nothing: named with its own hint.
silent="Em 1 endereço(s) (10.77.0.23), a porta 2202 aceita a conexão, mas nada é respondido (num SLX-D ou SLX-D+, ative o Controller Access em Advanced Settings)."

# The local network: the silent EW-DX (which refuses TCP 2202, as any EW-DX does), the
# conferencing gear and the SLX-D+ with Controller Access off are not found.
netns_api discover '' >/dev/null
expect_same "local scan" "scanning: false
scanMsg: Busca concluída em 10.77.0.1/24: 3 aparelho(s) respondeu(ram). Em 1 endereço(s) (10.77.0.31), $refused $silent
10.77.0.20:2202 Shure
10.77.0.21:2202 Shure
10.77.0.30:45 Sennheiser" "$(netns_api idle)"

# A typed range: the refusing QLX-D is not found, but named with the hint.
netns_api discover '10.78.0.9' >/dev/null
expect_same "typed range" "Busca concluída em 10.78.0.9/24: 2 aparelho(s) respondeu(ram). Em 1 endereço(s) (10.78.0.40), $refused" \
  "$(netns_api idle | sed -n 's/^scanMsg: //p')"
expect_same "scans logged" "1 1" \
  "$(log_count 'Procurando receptores em 10.77.0.1/24 (253 endereços)') $(log_count 'Procurando receptores em 10.78.0.9/24 (253 endereços)')"
expect_same "receivers added once each" 5 "$(log_count 'Receptor adicionado: ')"

# Every receiver found is read across the namespaces: model and channels.
until_same "receivers read" "10.77.0.20:2202 Shure SLXD4D online 2
10.77.0.21:2202 Shure ULXD4D online 2
10.77.0.30:45 Sennheiser EWDX2CHD online 2
10.78.0.20:2202 Shure AD4D online 2
10.78.0.30:45 Sennheiser EWDX2CHD online 2" receivers

# And changed: one change confirmed, one refused by the receiver with its code.
expect_same "changes applied" '{"results":[{"id":"10.77.0.20:2202","ch":1,"freqKHz":480000,"name":"Palco","ok":true},{"id":"10.78.0.30:45","ch":2,"freqKHz":560000,"name":"","ok":false,"error":"o receptor recusou 560.000 MHz: fora da faixa dele ou fora do passo (valor não aceito · código 406)"}]}' \
  "$(api /api/apply '{"changes":[{"id":"10.77.0.20:2202","ch":1,"freqKHz":480000,"name":"Palco"},{"id":"10.78.0.30:45","ch":2,"freqKHz":560000}]}')"
# Each line names the receiver by brand, model and the name it reports, then its address.
log_matching() { grep -cE -- "$1" "$netns_work/log" || true; }
expect_same "changes logged" "1 1" \
  "$(log_matching 'Enviado   Shure SLXD4D ("[^"]*" )?10\.77\.0\.20:2202 canal 1: 480\.000 MHz "Palco", confirmado pelo receptor') $(log_matching 'Recusado  Sennheiser EWDX2CHD ("[^"]*" )?10\.78\.0\.30:45 canal 2: 560\.000 MHz: o receptor recusou')"

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  echo "--- emulator"
  cat "$emulator_out"
  exit 1
fi
echo "all journey checks passed"
