#!/usr/bin/env bash
# A free port of this computer typed as a receiver's address. Where the system gives a
# connection that same port as its own, the connection meets itself and echoes the
# program's own question back. The namespace made here offers one port for outgoing
# connections, so that it happens every time; nothing answers, so nothing is added.
# Exits 77 (skipped) where the namespace cannot be made.
#
#   self_connect_netns_test.sh PATH_TO_LINTERA
set -euo pipefail

exe=${1:?usage: self_connect_netns_test.sh PATH_TO_LINTERA}
source "$(dirname "$0")/namespaces.sh"
netns_require

ip netns add "$program_ns" 2>/dev/null || netns_skip "cannot create a network namespace here"
in_program ip link set lo up
netns_start_program "$exe"

free_port=40123
in_program sysctl -qw net.ipv4.ip_local_port_range="$free_port $free_port"
answer=$(netns_api call /api/add "{\"host\":\"127.0.0.1:$free_port\"}")
in_program sysctl -qw net.ipv4.ip_local_port_range="32768 60999"

expect_same "a connection that met itself is no receiver" "nenhum receptor respondeu" \
  "$(python3 -c 'import json,sys; print(json.loads(sys.argv[1]).get("error", sys.argv[1])[:25])' "$answer")"
expect_same "nothing listed" "" "$(netns_listed)"

exit $failures
