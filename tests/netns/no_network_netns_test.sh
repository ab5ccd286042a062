#!/usr/bin/env bash
# The program starts with no network at all (only loopback in its namespace), two
# receivers remembered; then a network comes (an interface appears, with receptor-sim's
# receivers behind it): the networks shown follow, both receivers are online within
# 15 s, and a scan finds a third receiver that was never remembered. Every packet stays
# inside the namespaces made here. Exits 77 (skipped) where they cannot be made.
#
#   no_network_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
set -euo pipefail

exe=${1:?usage: no_network_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
sim=${2:?usage: no_network_netns_test.sh PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM}
source "$(dirname "$0")/namespaces.sh"
netns_require

ip netns add "$program_ns" 2>/dev/null || netns_skip "cannot create a network namespace here"
ip netns add "$receivers_ns"
in_program ip link set lo up
in_receivers ip link set lo up

networks() { netns_api call /api/devices | python3 -c 'import json,sys; print(*json.load(sys.stdin)["networks"])'; }

netns_remember "10.82.0.20:2202|Shure" "10.82.0.30:45|Sennheiser"
netns_start_program "$exe"
expect_same "no network: none shown" "" "$(networks)"
expect_same "no network: both offline" "10.82.0.20:2202 offline
10.82.0.30:45 offline" "$(netns_listed)"

# The network comes: the receivers first, then the program's side of the link.
ip link add lsp$$ netns "$program_ns" type veth peer name lsr$$ netns "$receivers_ns"
in_receivers ip link set lsr$$ up
for address in 10.82.0.20 10.82.0.30 10.82.0.40; do in_receivers ip addr add $address/24 dev lsr$$; done
start_ready netns_started "$netns_work/emulator" ip netns exec "$receivers_ns" "$sim" \
  --shure slxd@10.82.0.20 --ewdx 10.82.0.30 --shure ulxd@10.82.0.40
in_program ip link set lsp$$ up
in_program ip addr add 10.82.0.1/24 dev lsp$$

within 15 "network added: shown" "10.82.0.1/24" networks
within 15 "network added: both online" "10.82.0.20:2202 online
10.82.0.30:45 online" netns_listed
netns_api discover '' >/dev/null
expect_same "a scan finds the third" "10.82.0.20:2202 Shure
10.82.0.30:45 Sennheiser
10.82.0.40:2202 Shure" "$(netns_api idle | grep -E '^10\.82\.' | sort)"

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  exit 1
fi
echo "all checks without a network at start passed"
