#!/usr/bin/env bash
# The network scan end to end: the real program in a network namespace of its own
# on 10.77.0.1/24, emulated receivers in a second namespace behind a veth pair.
# Every probe stays inside these namespaces. Exits 77 (skipped) where they cannot be made.
#
#   scan_netns_test.sh PATH_TO_LINTERA
set -euo pipefail

exe=${1:?usage: scan_netns_test.sh PATH_TO_LINTERA}
source "$(dirname "$0")/namespaces.sh"
netns_require

netns_create 10.77.0.1/24 \
  10.77.0.20/24 10.77.0.21/24 10.77.0.22/24 10.77.0.30/24 10.77.0.31/24 10.77.0.40/24 \
  10.78.0.9/24 10.78.0.20/24 10.78.0.30/24 10.78.0.50/24
# 10.78.0.0/24 is reached only when typed: it is no network of the program's interface.
in_program ip route add 10.78.0.0/24 dev lsp$$

netns_start_receivers "$receivers_ns" \
  shure=10.77.0.20:2202 shure=10.77.0.21:2202 silent=10.77.0.22:2202 \
  ssc=10.77.0.30:45 ssc=10.77.0.31:45@10.78.0.50:4545 mute=10.77.0.40:45 \
  shure=10.78.0.9:2202 shure=10.78.0.20:2202 ssc=10.78.0.30:45
# A Shure port on the program's own address: found only if the scan wrongly probes itself.
netns_start_receivers "$program_ns" shure=10.77.0.1:2202
netns_start_program "$exe"
# Hosts that refuse TCP 2202 and were not found as receivers (10.77.0.31 answers from another
# address, 10.77.0.40 stays silent, 10.78.0.50 is only the other's sender) are named in the summary.
refused="a porta 2202 recusou a conexão (num SLX-D, ative o Controller Access em Advanced Settings)."
# 10.77.0.22 takes the connection and says nothing, as an SLX-D+ with Controller Access off does.
silent="Em 1 endereço(s) (10.77.0.22), a porta 2202 aceita a conexão, mas nada é respondido (num SLX-D ou SLX-D+, ative o Controller Access em Advanced Settings)."

# Local networks; a second request while the scan runs is dropped.
expect_same "both discovers answer at once, the scan runs" '200 {"ok":true}
200 {"ok":true}
scanning: true
scanMsg: Procurando…' "$(netns_api discover-then-state '' 10.78.0.9 | head -n 4)"
expect_same "local scan: receivers and summary" "scanning: false
scanMsg: Busca concluída em 10.77.0.1/24: 4 aparelho(s) respondeu(ram). Em 2 endereço(s) (10.77.0.31, 10.77.0.40), $refused $silent
10.77.0.20:2202 Shure
10.77.0.21:2202 Shure
10.77.0.30:45 Sennheiser
10.78.0.50:45 Sennheiser" "$(netns_api idle)"
expect_same "local scan logged once, the dropped one not at all" "1 0" \
  "$(log_count 'Procurando receptores em 10.77.0.1/24 (253 endereços)') $(log_count 'Procurando receptores em 10.78')"

# A typed range: unreadable pieces skipped, the typed address itself left out.
netns_api discover ' 10.78.0.9, nonsense ,10.78.0.0/31,' >/dev/null
expect_same "typed range: receivers and summary" "scanning: false
scanMsg: Busca concluída em 10.78.0.9/24, 10.78.0.0/31: 2 aparelho(s) respondeu(ram). Em 1 endereço(s) (10.78.0.50), $refused
10.77.0.20:2202 Shure
10.77.0.21:2202 Shure
10.77.0.30:45 Sennheiser
10.78.0.20:2202 Shure
10.78.0.30:45 Sennheiser
10.78.0.50:45 Sennheiser" "$(netns_api idle)"
expect_same "typed range logged" 1 "$(log_count 'Procurando receptores em 10.78.0.9/24, 10.78.0.0/31 (253 endereços)')"

# Known receivers answer again and count again, but are not added twice.
netns_api discover '' >/dev/null
expect_same "repeated scan counts answers, adds nothing" \
  "Busca concluída em 10.77.0.1/24: 4 aparelho(s) respondeu(ram). Em 2 endereço(s) (10.77.0.31, 10.77.0.40), $refused $silent" "$(netns_api idle | sed -n 's/^scanMsg: //p')"
expect_same "summaries logged" "2 1" \
  "$(log_count "Busca concluída em 10.77.0.1/24: 4 aparelho(s) respondeu(ram). Em 2 endereço(s) (10.77.0.31, 10.77.0.40), $refused $silent") $(log_count "Busca concluída em 10.78.0.9/24, 10.78.0.0/31: 2 aparelho(s) respondeu(ram). Em 1 endereço(s) (10.78.0.50), $refused")"
expect_same "receivers added once each" 6 "$(log_count 'Receptor adicionado: ')"

if [ $failures -ne 0 ]; then
  echo "--- program log"
  cat "$netns_work/log"
  exit 1
fi
echo "all scan checks passed"
