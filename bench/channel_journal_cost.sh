#!/usr/bin/env bash
# The cost of watching every channel by itself (bench/channel_journal_cost.cpp), built as the
# program is (-O3, no sanitizers) from the journal's own sources; no root and no network needed.
# A quick check beside bench/channels.sh, which measures the whole program against an earlier build.
# Writes bench/channel-journal-cost.md.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O3 -DNDEBUG -I"$repo/src" -o "$work/cost" "$repo/bench/channel_journal_cost.cpp" \
  "$repo"/src/registry/{channel_events,channel_journal,level_history,own_changes,receiver_label}.cpp \
  "$repo"/src/core/{quoted,units,text,host_port}.cpp
"$work/cost" >"$work/cost.json"
python3 - "$work/cost.json" "$(git -C "$repo" rev-parse --short HEAD)" >"$repo/bench/channel-journal-cost.md" <<'PY'
import json, sys
cost = json.load(open(sys.argv[1]))
# The whole program's idle figures with 200 receivers (bench/RESULTS.md, section 1), and the share
# of them this change may add.
rss_kib, cpu_percent, share = 10.4 * 1024, 1.548, 0.06
print("# Watching every channel, by itself\n")
print(f"- Command: `bench/channel_journal_cost.sh` (revision {sys.argv[2]}; -O3, no sanitizers)")
print(f"- {cost['channels']} channels (200 receivers of 4), {cost['looks']} looks a second apart with moving levels, "
      "so every five-minute ring is full.\n")
print("| resident memory added | per channel | CPU of one look | CPU at one look a second |")
print("|---|---|---|---|")
print(f"| {cost['added_kib']} KiB | {cost['bytes_per_channel']} bytes | {cost['ms_per_look']:.3f} ms | "
      f"{cost['cpu_percent_at_one_look_a_second']:.4f} % of a core |\n")
for what, added, whole in [("Memory", cost["added_kib"], rss_kib), ("CPU", cost["cpu_percent_at_one_look_a_second"], cpu_percent)]:
    ratio = added / whole
    verdict = "within" if ratio <= share else "**beyond**"
    print(f"- {what}: {100 * ratio:.1f} % of the program's idle figure with 200 receivers ({verdict} the 6 % allowed)")
PY
cat "$repo/bench/channel-journal-cost.md"
