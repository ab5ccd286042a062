#!/usr/bin/env bash
# Networks that come and go on the event laptop. The program's namespace has a "Wi-Fi"
# interface that holds the default route and a "wired" one on a link-local /16 towards
# receptor-sim's receivers: a Shure receiver that announces itself by SLP and an EW-DX
# that answers multicast DNS, both outside the /24 that a scan probes. With both
# remembered, the wired interface comes up late, loses its address for a while, and takes
# another: each time both receivers are online again within 15 s. Then, with nothing
# remembered and the wired interface coming up after start, scans find both. Every packet
# stays inside the namespaces made here. Exits 77 (skipped) where they cannot be made.
#
#   networks_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: networks_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: networks_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

netns_create 169.254.10.2/16 169.254.200.5/16 169.254.201.6/16
netns_add_wifi
wired=lsp$$
wired_down() {
  in_program ip addr flush dev $wired
  in_program ip link set $wired down
}
wired_up() {  # ADDRESS/PREFIX
  in_program ip link set $wired up
  in_program ip addr add "$1" dev $wired
}
wired_down

emulator=$netns_work/emulator
start_ready netns_started "$emulator" ip netns exec "$receivers_ns" "$sim" \
  --shure slxd@169.254.200.5 --ewdx 169.254.201.6 --log

shure_announcements() { grep -c '169.254.200.5 SLP announcement' "$emulator" || true; }
both_offline="169.254.200.5:2202 offline
169.254.201.6:45 offline"
both_online="169.254.200.5:2202 online
169.254.201.6:45 online"
report() {
  echo "--- program log"
  cat "$netns_work/log-remembered" "$netns_work/log" 2>/dev/null || true
  echo "--- emulator"
  tail -n 40 "$emulator"
}

# Remembered receivers; the cable goes in 5 s after start, until then only the Wi-Fi is there.
netns_remember "169.254.200.5:2202|Shure" "169.254.201.6:45|Sennheiser"
netns_start_program "$exe"
sleep 5 # the user's pace, not a wait for the program
expect_same "cable out: both offline" "$both_offline" "$(netns_listed)"
wired_up 169.254.10.2/16
within 15 "cable in after start: both online" "$both_online" netns_listed

# The cable out for 10 s and in again: the address goes and comes back.
in_program ip addr del 169.254.10.2/16 dev $wired
sleep 10 # the user's pace
in_program ip addr add 169.254.10.2/16 dev $wired
within 15 "cable out and in: both online" "$both_online" netns_listed

# Another link-local address (the laptop woke up, or a lease changed): the old one is gone.
in_program ip addr del 169.254.10.2/16 dev $wired
in_program ip addr add 169.254.10.3/16 dev $wired
within 15 "address changed: both online" "$both_online" netns_listed

# Nothing remembered, the cable in after start; the scans find both by their announcements.
kill "${netns_started[-1]}"
wait "${netns_started[-1]}" 2>/dev/null || true
wired_down
rm -rf "$netns_work/config"
mv "$netns_work/log" "$netns_work/log-remembered"
netns_start_program "$exe"
wired_up 169.254.10.2/16
sleep 5 # the user's pace
netns_api discover '' >/dev/null
expect_same "scan 5 s after the cable: the EW-DX found" "169.254.201.6:45 Sennheiser" \
  "$(netns_api idle | grep -F 169.254.201.6 || true)"
# The Shure receiver's first announcement on the wired network, then a scan.
heard=$(shure_announcements)
within 30 "the Shure receiver announced itself" yes \
  bash -c "[ \$(grep -c '169.254.200.5 SLP announcement' '$emulator') -gt $heard ] && echo yes || echo no"
netns_api discover '' >/dev/null
expect_same "scan after its announcement: the Shure receiver found" "169.254.200.5:2202 Shure" \
  "$(netns_api idle | grep -F 169.254.200.5 || true)"

if [ $failures -ne 0 ]; then
  report
  exit 1
fi
echo "all network checks passed"
