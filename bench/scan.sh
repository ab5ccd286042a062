#!/usr/bin/env bash
# How long a network scan takes: a /24 and a /22, each timed from the
# "/api/discover" request until "/api/devices" reports `scanning` false, against a
# baseline scan with no address to probe (only the listening for SSC replies).
# Runs inside network namespaces that it makes (root), like the scan test, and
# writes bench/scan-results.md.
#
#   bench/scan.sh [PATH_TO_LINTERA]     (default build/linux/lintera; RUNS=5)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$repo/build/linux/lintera}
runs=${RUNS:-5}
results=$repo/bench/scan-results.md
[ -x "$exe" ] || { echo "no program at $exe: build it first (scripts/build linux)"; exit 1; }

source "$repo/tests/netns/namespaces.sh"
netns_require

netns_create 10.77.0.1/22 10.77.0.20/22 10.77.0.30/22 10.77.2.20/22 10.77.3.30/22
netns_start_receivers "$receivers_ns" \
  shure=10.77.0.20:2202 ssc=10.77.0.30:45 shure=10.77.2.20:2202 ssc=10.77.3.30:45
netns_start_program "$exe"

# name|range|addresses probed; an empty range also asks for the receivers' announcements.
cases=("baseline|none|0" "/24|10.77.0.1/24|253" "/22|10.77.0.1/22|1021" "/22 own networks||1021")
timings=$netns_work/timings
for entry in "${cases[@]}"; do
  IFS='|' read -r name range addresses <<<"$entry"
  for run in $(seq "$runs"); do
    line=$(netns_api time-scan "$range")
    echo "$name run $run: $line"
    echo "$name|$addresses|$line" >>"$timings"
  done
done

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
python3 - "$timings" "$results" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "${cpu:-unknown processor}, $(nproc) cores, Linux $(uname -r)" \
  "RUNS=$runs bench/scan.sh ${1:-}" "$exe" <<'EOF'
import re
import statistics
import sys

timings_file, results_file, date, machine, command, program = sys.argv[1:]
cases = {}
for line in open(timings_file, encoding="utf-8"):
    name, addresses, measured = line.rstrip("\n").split("|", 2)
    seconds, summary = measured.split(" ", 1)
    answers = re.search(r": (\d+) aparelho", summary).group(1)
    case = cases.setdefault(name, {"addresses": addresses, "answers": answers, "seconds": []})
    case["seconds"].append(float(seconds))

baseline = statistics.median(cases["baseline"]["seconds"])
rows = []
for name, case in cases.items():
    seconds = case["seconds"]
    median = statistics.median(seconds)
    rows.append(f"| {name} | {case['addresses']} | {case['answers']} | {len(seconds)} | {min(seconds):.2f} "
                f"| {median:.2f} | {max(seconds):.2f} | {median / baseline:.2f} |")

text = f"""# Network scan duration

- Date: {date}
- Machine: {machine}
- Program: {program}
- Command: `{command}`

Each scan is timed from the "/api/discover" request until "/api/devices" reports
`scanning` false (polled every 10 ms), inside network namespaces: the program on
10.77.0.1/22, two emulated Shure and two SSC receivers beside it, every other
address silent. The baseline scans a range without a valid network: no probe,
only the 2 s of listening for SSC replies. "/22 own networks" scans with an empty
range, the program's own networks (the same /22), and so also asks by multicast DNS
for SSC receivers and takes the Shure announcements heard (none answer here): it
shows what listening for announcements adds to a scan. Ratios are medians against
the baseline's median of the same run.

The timers alone add up to about 3.7 s for the /24 and 10 s for the /22 (a 600 ms
round for every 96 silent addresses before the last Shure probe starts, 2 ms a
datagram, 2 s of listening). A datagram to a silent address on the link waits in
the kernel's address-resolution queue for about 3 s and holds the socket's send
buffer meanwhile; the scan's socket asks for a 1 MiB send buffer so that the sends
behind them need not wait for room.

| scan | addresses | answers | runs | min s | median s | max s | median / baseline |
|---|---|---|---|---|---|---|---|
""" + "\n".join(rows) + "\n"
open(results_file, "w", encoding="utf-8").write(text)
print(text)
EOF
