#!/usr/bin/env bash
# EW-DX receivers found by DNS-SD as a standard responder gives it: one inside the /24
# that the scan probes but listening on UDP 4545, not 45 (probed all the same, on the
# port it announces), and one whose host address is not in the answer about its service
# (the program asks for it). Both run in receptor-sim; every packet stays inside the
# namespaces made here. Exits 77 (skipped) where they cannot be made.
#
#   dnssd_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: dnssd_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: dnssd_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

netns_create 10.81.0.1/24 10.81.0.30/24 10.81.0.40/24
on_other_port=$netns_work/emulator-4545
address_apart=$netns_work/emulator-apart
start_ready netns_started "$on_other_port" ip netns exec "$receivers_ns" "$sim" --ewdx 10.81.0.30:4545 --log
start_ready netns_started "$address_apart" ip netns exec "$receivers_ns" "$sim" --ewdx 10.81.0.40:4546 \
  --mdns-address-apart --log
netns_start_program "$exe"

netns_api discover '' >/dev/null
expect_same "both found by their announcements" "scanning: false
scanMsg: Busca concluída em 10.81.0.1/24: 2 aparelho(s) respondeu(ram) (2 por anúncio na rede).
10.81.0.30:4545 Sennheiser
10.81.0.40:4546 Sennheiser" "$(netns_api idle)"
expect_same "the program asked for the host's address" yes \
  "$(grep -qE '^\S+ 10\.81\.0\.40 mDNS answer to 224\.0\.0\.251:5353 \(A\)$' "$address_apart" && echo yes || echo no)"

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  echo "--- emulators"
  cat "$on_other_port" "$address_apart"
  exit 1
fi
echo "all DNS-SD checks passed"
