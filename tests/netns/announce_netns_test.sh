#!/usr/bin/env bash
# Receivers found by their announcements: the program on a link-local /16, where the
# scan probes only the /24 around its own address, and receptor-sim's receivers far
# outside that /24: a Shure receiver that multicasts SLP announcements and an EW-DX
# that answers multicast DNS for its SSC service on UDP 4545. Every packet stays
# inside the namespaces made here. Exits 77 (skipped) where they cannot be made.
#
#   announce_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: announce_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: announce_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

# No route for 224.0.0.0/4 in either namespace: multicast must name its interface.
netns_create 169.254.10.2/16 169.254.200.5/16 169.254.201.6/16
receivers=(--shure slxd@169.254.200.5 --ewdx 169.254.201.6:4545 --log)

# start_emulator OUTPUT ARGUMENTS...
start_emulator() {
  local out=$1
  shift
  start_ready netns_started "$out" ip netns exec "$receivers_ns" "$sim" "$@"
  emulator_pid=$ready_pid
}

stop_emulator() {
  kill "$emulator_pid"
  wait "$emulator_pid" 2>/dev/null || true
}

# until_in FILE TEXT: waits up to 30 s for a line with the text.
until_in() {
  for _ in $(seq 300); do
    grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: no \"$2\" in $1"
  cat "$1"
  exit 1
}

netns_start_program "$exe"

# Announcements switched off: the receivers lie outside the scanned /24 and are not found.
quiet=$netns_work/emulator-quiet
start_emulator "$quiet" "${receivers[@]}" --no-slp --no-mdns
netns_api discover '' >/dev/null
expect_same "announcements off: nothing found" "scanning: false
scanMsg: Busca concluída em 169.254.10.2/16: 0 aparelho(s) respondeu(ram)." "$(netns_api idle)"
expect_same "announcements off: the scan covered the /24 only" 1 \
  "$(log_count 'Procurando receptores em 169.254.10.2/16 (253 endereços)')"
expect_same "announcements off: nothing announced, nothing answered" "0 0" \
  "$(grep -c 'SLP announcement' "$quiet" || true) $(grep -c 'mDNS answer' "$quiet" || true)"
stop_emulator

# Announcements on; the program has heard the Shure receiver once it announced.
loud=$netns_work/emulator-loud
start_emulator "$loud" "${receivers[@]}"
until_in "$loud" "169.254.200.5 SLP announcement"

# A typed range is what the user asked for: no query, no announced receiver probed.
netns_api discover '169.254.10.2' >/dev/null
expect_same "typed range: announcements not used" "scanning: false
scanMsg: Busca concluída em 169.254.10.2/24: 0 aparelho(s) respondeu(ram)." "$(netns_api idle)"
expect_same "typed range: no multicast DNS query" 0 "$(grep -c 'mDNS answer' "$loud" || true)"

# This computer's networks: both receivers found by their announcements and added.
netns_api discover '' >/dev/null
expect_same "announcements on: both found" "scanning: false
scanMsg: Busca concluída em 169.254.10.2/16: 2 aparelho(s) respondeu(ram) (2 por anúncio na rede).
169.254.200.5:2202 Shure
169.254.201.6:4545 Sennheiser" "$(netns_api idle)"
expect_same "the EW-DX answered the program's query to the group" yes \
  "$(grep -qF 'mDNS answer to 224.0.0.251:5353' "$loud" && echo yes || echo no)"
expect_same "summary logged" 1 \
  "$(log_count 'Busca concluída em 169.254.10.2/16: 2 aparelho(s) respondeu(ram) (2 por anúncio na rede).')"

# Receivers already added are neither probed again nor added twice.
netns_api discover '' >/dev/null
expect_same "known receivers not added again" "scanning: false
scanMsg: Busca concluída em 169.254.10.2/16: 0 aparelho(s) respondeu(ram).
169.254.200.5:2202 Shure
169.254.201.6:4545 Sennheiser" "$(netns_api idle)"
expect_same "receivers added once each" 2 "$(log_count 'Receptor adicionado: ')"

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  echo "--- emulator"
  cat "$loud"
  exit 1
fi
echo "all announcement checks passed"
