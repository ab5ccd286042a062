#!/usr/bin/env python3
"""Writes bench/RESULTS.md from the figures that bench/run.sh collected.

  report.py RESULTS_JSONL SCAN_RESULTS_MD_OR_EMPTY DATE MACHINE COMMAND REVISION
"""
import json
import os
import sys

RSS_TARGET_MIB = 15
CPU_TARGET_PERCENT = 2
LIST_TARGET_RATIO = 3
APPLY_TARGET_RATIO = 1.2


def verdict(value, target, unit=""):
    if value <= target:
        return f"met ({value:g}{unit} against at most {target:g}{unit})"
    return (f"**missed** by {value - target:.3g}{unit}, {value / target:.2f} times the target "
            f"({value:g}{unit} against at most {target:g}{unit})")


def idle_section(rows):
    lines = ["## 1. Idle cost", "",
             f"The program with its receivers added through the API (4 channels each, meters at 1 s), "
             f"left alone for {rows[0]['result']['seconds']:g} s after they were all online. CPU in percent of one "
             f"core (utime + stime from /proc), resident memory sampled twice a second. Ratios against 0 receivers.", "",
             "| receivers | program CPU % | CPU s | RSS max MiB | RSS / 0 receivers | peak RSS (VmHWM) MiB | emulator CPU % |",
             "|---|---|---|---|---|---|---|"]
    base_rss = rows[0]["result"]["program"]["rss_max_kib"]
    for row in rows:
        program = row["result"]["program"]
        emulator = row["result"].get("emulator")
        lines.append(f"| {row['receivers']} | {program['cpu_percent']:.2f} | {program['cpu_seconds']:.2f} "
                     f"| {program['rss_max_kib'] / 1024:.1f} | {program['rss_max_kib'] / base_rss:.2f} "
                     f"| {program['hwm_kib'] / 1024:.1f} | {emulator['cpu_percent'] if emulator else '-'} |")
    most = rows[-1]
    lines += ["", f"- RSS with {most['receivers']} receivers: "
              + verdict(round(most["result"]["program"]["rss_max_kib"] / 1024, 1), RSS_TARGET_MIB, " MiB"),
              f"- CPU with {most['receivers']} receivers: "
              + verdict(most["result"]["program"]["cpu_percent"], CPU_TARGET_PERCENT, " %"), ""]
    return lines


def load_section(rows):
    by = {(row["result"]["connections"], row["result"]["path"]): row["result"] for row in rows}
    clients = sorted({key[0] for key in by})
    devices_bytes = by[(clients[0], "/api/devices")]["bytes"]
    lines = ["## 2. \"/api/devices\" against \"/api/hello\"", "",
             "wrk (keep-alive connections; 1 thread for 1 client, 2 otherwise) for each path in turn, "
             f"with {rows[0]['receivers']} receivers of 4 channels running; one \"/api/devices\" answer is "
             f"{devices_bytes} bytes. wrk shares the machine's 2 cores with the program and the emulator. "
             "Ratios: devices against hello of the same run.", "",
             "| clients | hello p50 ms | hello p99 ms | hello req/s | devices p50 ms | devices p99 ms | devices req/s "
             "| p99 ratio | p50 ratio | throughput ratio | errors |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for count in clients:
        hello, devices = by[(count, "/api/hello")], by[(count, "/api/devices")]
        lines.append(f"| {count} | {hello['p50_ms']:.3f} | {hello['p99_ms']:.3f} | {hello['requests_per_second']:.0f} "
                     f"| {devices['p50_ms']:.3f} | {devices['p99_ms']:.3f} | {devices['requests_per_second']:.0f} "
                     f"| {devices['p99_ms'] / hello['p99_ms']:.1f} | {devices['p50_ms'] / hello['p50_ms']:.1f} "
                     f"| {devices['requests_per_second'] / hello['requests_per_second']:.3f} "
                     f"| {hello['errors'] + devices['errors']} |")
    most = clients[-1]
    ratio = by[(most, "/api/devices")]["p99_ms"] / by[(most, "/api/hello")]["p99_ms"]
    lines += ["", f"- p99 of \"/api/devices\" under {most} clients against \"/api/hello\": "
              + verdict(round(ratio, 1), LIST_TARGET_RATIO, " times"), ""]
    return lines


def apply_section(row):
    result = row["result"]
    ratio = result["batch_median_s"] / result["slowest_chain_s"]
    failed = result["failed_in_batches"]
    lines = ["## 3. Apply", "",
             f"{result['receivers']} receivers (half Shure, half EW-DX) that answer 10 to 50 ms late; one change per "
             f"channel (frequency and name), {result['changes']} changes in one batch, in channel-major order. "
             f"Each receiver's own chain of 4 changes alone, {result['rounds']} rounds, median per receiver; then "
             f"the whole batch, {result['rounds']} rounds. Times from the request to the answer.", "",
             "| slowest chain s | its receiver | fastest chain s | batch median s | batch runs s | batch / slowest chain |",
             "|---|---|---|---|---|---|",
             f"| {result['slowest_chain_s']:.3f} | {result['slowest_receiver']} | {result['fastest_chain_s']:.3f} "
             f"| {result['batch_median_s']:.3f} | {', '.join(f'{s:.3f}' for s in result['batch_s'])} | {ratio:.2f} |",
             "", "- Batch within 1.2 times the slowest chain: " + verdict(round(ratio, 2), APPLY_TARGET_RATIO, " times"),
             f"- Results that were not confirmed in the batches: {len(failed)}"]
    for failure in failed[:5]:
        lines.append(f"  - {failure['id']} canal {failure['ch']}: {failure.get('error', '')}")
    return lines + [""]


def scan_section(path):
    if not path:
        return ["## 4. Scan", "", "bench/scan.sh was not there or failed; no scan figures.", ""]
    table = [line for line in open(path, encoding="utf-8") if line.startswith("|")]
    return ["## 4. Scan", "", "From bench/scan.sh (its own namespaces, its own baseline; full text in "
            "bench/scan-results.md):", ""] + [line.rstrip("\n") for line in table] + [""]


def changes_section():
    """From bench/changes.sh, run by hand on its own: its last figures, kept across runs of this report."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "changes-results.md")
    if not os.path.exists(path):
        return []
    lines = [line.rstrip("\n") for line in open(path, encoding="utf-8")]
    header = [line for line in lines if line.startswith("- Command:") or line.startswith("- Program:")]
    table = [line for line in lines if line.startswith("|")]
    return ["## 5. Shure changes", "",
            "From bench/changes.sh (each family's receiver takes its time over every command and answers "
            "in order; full text in bench/changes-results.md):", ""] + header + [""] + table + [""]


def main(results_file, scan_results, date, machine, command, revision):
    rows = [json.loads(line) for line in open(results_file, encoding="utf-8")]
    text = ["# Benchmark results", "",
            f"- Date: {date}", f"- Machine: {machine}", f"- Command: `{command}` (as root)",
            f"- Program: Release build without sanitizers, revision {revision}", "",
            "Receivers are receptor-sim's, each on its own loopback address and its real port (2202 or 45), "
            "in a network namespace of the benchmark's own; the program and the emulator share the machine.", ""]
    text += idle_section([row for row in rows if row["step"] == "idle"])
    text += load_section([row for row in rows if row["step"] == "load"])
    text += apply_section(next(row for row in rows if row["step"] == "apply"))
    text += scan_section(scan_results)
    text += changes_section()
    text += ["Why a missed target is missed, and what in the program costs it: bench/PROFILE.md.", ""]
    print("\n".join(text))


if __name__ == "__main__":
    main(*sys.argv[1:])
