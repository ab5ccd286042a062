#!/usr/bin/env python3
"""Writes bench/RESULTS.md from the figures that bench/run.sh collected.

  report.py RESULTS_JSONL SCAN_RESULTS_MD_OR_EMPTY GUESSING_RESULTS_MD_OR_EMPTY DATE MACHINE COMMAND REVISION [EXE_BYTES]
"""
import json
import os
import sys

RSS_TARGET_MIB = 10
CPU_TARGET_PERCENT = 1
LIST_TARGET_P50_MS = 1
LIST_TARGET_P99_MS = 2
LIST_TARGET_REQUESTS_PER_SECOND = 800
APPLY_TARGET_RATIO = 1.2
EXE_TARGET_MIB = 2


def verdict_at_least(value, target, unit=""):
    if value >= target:
        return f"met ({value:g}{unit} against at least {target:g}{unit})"
    return (f"**missed** by {target - value:.3g}{unit}, {value / target:.2f} times the target "
            f"({value:g}{unit} against at least {target:g}{unit})")


def cpu_per_answer(result):
    value = result.get("program_cpu_ms_per_request")
    return "-" if value is None else f"{value:.3f}"


def verdict(value, target, unit=""):
    if value <= target:
        return f"met ({value:g}{unit} against at most {target:g}{unit})"
    return (f"**missed** by {value - target:.3g}{unit}, {value / target:.2f} times the target "
            f"({value:g}{unit} against at most {target:g}{unit})")


def idle_section(rows):
    lines = ["## 1. Idle cost", "",
             f"The program with its receivers added through the API (4 channels each, meters at 1 s; half of "
             f"them Shure, shared in turn among SLX-D+ SLXD4QDAN+, ULX-D ULXD4Q and Axient Digital AD4Q, the "
             f"families that make a 4-channel receiver; the other half EW-DX EWDX4CHD), "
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
             "Ratios: devices against hello of the same run. CPU ms per answer: the program's utime + stime "
             "over the run divided by the answers, which depends little on other work on the machine.", "",
             "| clients | hello p50 ms | hello p99 ms | hello req/s | hello CPU ms per answer | devices p50 ms "
             "| devices p99 ms | devices req/s | devices CPU ms per answer | p99 ratio | p50 ratio | throughput ratio "
             "| errors |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for count in clients:
        hello, devices = by[(count, "/api/hello")], by[(count, "/api/devices")]
        lines.append(f"| {count} | {hello['p50_ms']:.3f} | {hello['p99_ms']:.3f} | {hello['requests_per_second']:.0f} "
                     f"| {cpu_per_answer(hello)} | {devices['p50_ms']:.3f} | {devices['p99_ms']:.3f} "
                     f"| {devices['requests_per_second']:.0f} | {cpu_per_answer(devices)} "
                     f"| {devices['p99_ms'] / hello['p99_ms']:.1f} | {devices['p50_ms'] / hello['p50_ms']:.1f} "
                     f"| {devices['requests_per_second'] / hello['requests_per_second']:.3f} "
                     f"| {hello['errors'] + devices['errors']} |")
    one, most = by[(clients[0], "/api/devices")], by[(clients[-1], "/api/devices")]
    lines += ["", f"- p50 of \"/api/devices\" with {clients[0]} client: " + verdict(one["p50_ms"], LIST_TARGET_P50_MS, " ms"),
              f"- p99 of \"/api/devices\" with {clients[0]} client: " + verdict(one["p99_ms"], LIST_TARGET_P99_MS, " ms"),
              f"- \"/api/devices\" answers a second under {clients[-1]} clients: "
              + verdict_at_least(round(most["requests_per_second"]), LIST_TARGET_REQUESTS_PER_SECOND, ""), ""]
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


def guessing_section(path):
    if not path:
        return ["## 5. Guessing the pairing code", "", "bench/guessing.sh was not there or failed; no figures.", ""]
    tables = [line.rstrip("\n") for line in open(path, encoding="utf-8") if line.startswith("|")]
    first_end = next(i for i in range(1, len(tables)) if tables[i].startswith("| program"))
    return (["## 5. Guessing the pairing code", "",
             "From bench/guessing.sh (loopback, full text in bench/guessing-results.md): wrong codes from a "
             "foreign origin answered per second, and the control app's latency during such a flood.", ""]
            + tables[:first_end] + [""] + tables[first_end:] + [""])


def ssc_changes_section():
    """The last run of bench/ssc_changes.sh, which runs on its own (it needs no namespace)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ssc-changes-results.md")
    if not os.path.exists(path):
        return []
    body = [line.rstrip("\n") for line in open(path, encoding="utf-8")][2:]
    return ["## 7. EW-DX changes against the polls", "",
            "From bench/ssc_changes.sh (full text in bench/ssc-changes-results.md):", ""] + body + [""]


def size_section(exe_bytes):
    lines = ["## 8. The Windows program", ""]
    if not exe_bytes:
        return lines + ["No dist/QuorvexLintera.exe: scripts/package-windows makes it.", ""]
    size = int(exe_bytes)
    return lines + [f"dist/QuorvexLintera.exe, stripped: {size} bytes ({size / 1048576:.2f} MiB); what takes the space: "
                    "bench/PROFILE.md.", "",
                    "- Size: " + verdict(round(size / 1048576, 2), EXE_TARGET_MIB, " MiB"), ""]


def changes_section():
    """From bench/changes.sh, run by hand on its own: its last figures, kept across runs of this report."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "changes-results.md")
    if not os.path.exists(path):
        return []
    lines = [line.rstrip("\n") for line in open(path, encoding="utf-8")]
    header = [line for line in lines if line.startswith("- Command:") or line.startswith("- Program:")]
    table = [line for line in lines if line.startswith("|")]
    return ["## 6. Shure changes", "",
            "From bench/changes.sh (each family's receiver takes its time over every command and answers "
            "in order; full text in bench/changes-results.md):", ""] + header + [""] + table + [""]


def channels_section():
    """The last runs of bench/channels.sh (the whole program against the build before) and of
    bench/channel_journal_cost.sh (the channels' journal by itself), each run by hand on its own."""
    folder = os.path.dirname(os.path.abspath(__file__))
    lines = []
    for name in ["channels-results.md", "channel-journal-cost.md"]:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            lines += [f"From bench/{name}:", ""] + [line.rstrip("\n") for line in open(path, encoding="utf-8")][2:] + [""]
    return ["## 9. Watching every channel", ""] + lines if lines else []


def main(results_file, scan_results, guessing_results, date, machine, command, revision, exe_bytes=""):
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
    text += guessing_section(guessing_results)
    text += changes_section()
    text += ssc_changes_section()
    text += size_section(exe_bytes)
    text += channels_section()
    text += ["Why a missed target is missed, and what in the program costs it: bench/PROFILE.md.", ""]
    print("\n".join(text))


if __name__ == "__main__":
    main(*sys.argv[1:])
