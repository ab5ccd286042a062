#!/usr/bin/env python3
"""The benchmark steps that talk to the program's API, for bench/run.sh.

  bench.py PORT CODE up                       waits until the program answers
  bench.py PORT CODE add EMULATOR_OUT         adds every receiver that the emulator listed
  bench.py PORT CODE ready COUNT CHANNELS     waits until COUNT receivers are online with CHANNELS channels
  bench.py PORT CODE idle PID SECONDS [PID2]  CPU and memory of the process (and of PID2) over the time
  bench.py PORT CODE wrk CONNECTIONS SECONDS PATH [PID]
                                              wrk against the path: p50, p99 (ms), requests per second
                                              and (given the program's PID) its CPU time per answer
  bench.py PORT CODE apply EMULATOR_OUT CHANNELS ROUNDS
                                              each receiver's chain alone, then the whole batch

Results are printed as one JSON object on standard output.
"""
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "lib"))
import program_api  # noqa: E402

# Bounds against a program that never gets there; not measures of speed.
GIVE_UP_SECONDS = 180
REQUEST_TIMEOUT_SECONDS = 60


def call(port, code, path, body=b""):
    return program_api.call(port, code, path, body, REQUEST_TIMEOUT_SECONDS)


def up(port, code):
    if program_api.until(lambda: program_api.answering(port, code), GIVE_UP_SECONDS, 0.1) is None:
        sys.exit("gave up: the program does not answer")
    return {"up": True}


def emulated_receivers_with_models(emulator_out):
    """(address as the user types it, brand, model) of each receiver that receptor-sim listed."""
    receivers = []
    for line in open(emulator_out, encoding="utf-8"):
        match = re.match(r"^(Shure|Sennheiser) (.*) (\d+\.\d+\.\d+\.\d+:\d+), ", line)
        if match:
            receivers.append((match.group(3), match.group(1), match.group(2)))
    return receivers


def emulated_receivers(emulator_out):
    """(address as the user types it, brand) of each receiver that receptor-sim listed."""
    return [(address, brand) for address, brand, _ in emulated_receivers_with_models(emulator_out)]


def add(port, code, emulator_out):
    receivers = emulated_receivers(emulator_out)
    started = time.perf_counter()
    for address, _ in receivers:
        status, text = call(port, code, "/api/add", json.dumps({"host": address}).encode())
        if status != 200:
            sys.exit(f"/api/add {address} answered {status}: {text.decode()}")
    return {"added": len(receivers), "seconds": round(time.perf_counter() - started, 3)}


def ready(port, code, count, channels):
    deadline = time.monotonic() + GIVE_UP_SECONDS
    started = time.perf_counter()
    while time.monotonic() < deadline:
        devices = json.loads(call(port, code, "/api/devices")[1])["devices"]
        complete = [d for d in devices if d["online"] and len(d["channels"]) == channels]
        if len(devices) == count and len(complete) == count:
            return {"ready": count, "seconds": round(time.perf_counter() - started, 3)}
        time.sleep(0.5)
    sys.exit(f"gave up: {len(complete)} of {count} receivers online with {channels} channels")


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def memory_kib(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def idle(pid, seconds, other=None):
    """CPU as percent of one core, and resident memory, over the time."""
    pids = [pid] + ([other] if other else [])
    ticks_per_second = os.sysconf("SC_CLK_TCK")
    start_ticks = {p: cpu_ticks(p) for p in pids}
    started = time.monotonic()
    rss_max = {p: 0 for p in pids}
    while time.monotonic() - started < seconds:
        for p in pids:
            rss_max[p] = max(rss_max[p], memory_kib(p, "VmRSS"))
        time.sleep(0.5)
    elapsed = time.monotonic() - started
    result = {}
    for name, p in zip(["program", "emulator"], pids):
        used = (cpu_ticks(p) - start_ticks[p]) / ticks_per_second
        result[name] = {"cpu_percent": round(100 * used / elapsed, 3), "cpu_seconds": used,
                        "rss_max_kib": rss_max[p], "rss_end_kib": memory_kib(p, "VmRSS"),
                        "hwm_kib": memory_kib(p, "VmHWM")}
    result["seconds"] = round(elapsed, 1)
    return result


def milliseconds(text):
    value, unit = re.match(r"([\d.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]


def run_wrk(port, connections, seconds, path, headers, pid=None):
    """wrk's figures: p50, p99 (ms), requests per second, requests, answers other than 2xx or 3xx,
    and, given the program's pid, its CPU time per answer."""
    threads = min(connections, 2)
    start_ticks = cpu_ticks(pid) if pid else 0
    command = ["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s", "--latency"]
    for name, value in headers.items():
        command += ["-H", f"{name}: {value}"]
    output = subprocess.run(command + [f"http://127.0.0.1:{port}{path}"],
                            check=True, capture_output=True, text=True).stdout
    percentiles = dict(re.findall(r"^\s+(50|99)%\s+(\S+)", output, re.M))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", output)
    requests = int(re.search(r"(\d+) requests in", output).group(1))
    # CPU time per answer does not depend on how busy the machine's other work keeps the cores.
    cpu_ms = 1000 * (cpu_ticks(pid) - start_ticks) / os.sysconf("SC_CLK_TCK") / requests if pid and requests else None
    return {"path": path, "connections": connections, "threads": threads,
            "p50_ms": milliseconds(percentiles["50"]), "p99_ms": milliseconds(percentiles["99"]),
            "requests_per_second": float(re.search(r"Requests/sec:\s+([\d.]+)", output).group(1)),
            "requests": requests, "program_cpu_ms_per_request": cpu_ms,
            "errors": int(errors.group(1)) if errors else 0}


def wrk(port, code, connections, seconds, path, pid=None):
    result = run_wrk(port, connections, seconds, path, {"X-Lintera-Code": code}, pid)
    result["bytes"] = len(call(port, code, path)[1])
    return result


def changes_for(address, channels, round_number):
    """One change per channel: a new frequency in every band's lower part and a new name."""
    return [{"id": address, "ch": ch, "freqKHz": 480000 + 25 * (4 * round_number + ch), "name": f"R{round_number}C{ch}"}
            for ch in range(1, channels + 1)]


def timed_apply(port, code, changes):
    started = time.perf_counter()
    status, text = call(port, code, "/api/apply", json.dumps({"changes": changes}).encode())
    seconds = time.perf_counter() - started
    if status != 200:
        sys.exit(f"/api/apply answered {status}: {text.decode()}")
    results = json.loads(text)["results"]
    return seconds, [r for r in results if not r["ok"] or "error" in r]


def apply(port, code, emulator_out, channels, rounds):
    """Each receiver's chain alone (the median of the rounds), then the whole batch interleaved."""
    addresses = [address for address, _ in emulated_receivers(emulator_out)]
    chains = {}
    for round_number in range(rounds):
        for address in addresses:
            seconds, failed = timed_apply(port, code, changes_for(address, channels, round_number))
            chains.setdefault(address, []).append(seconds)
    chain_medians = {address: statistics.median(times) for address, times in chains.items()}
    slowest = max(chain_medians, key=chain_medians.get)
    batches, failures = [], []
    for round_number in range(rounds):
        per_receiver = [changes_for(address, channels, rounds + round_number) for address in addresses]
        batch = [change for position in zip(*per_receiver) for change in position]
        seconds, failed = timed_apply(port, code, batch)
        batches.append(seconds)
        failures += failed
    return {"receivers": len(addresses), "changes": len(addresses) * channels, "rounds": rounds,
            "slowest_receiver": slowest, "slowest_chain_s": round(chain_medians[slowest], 4),
            "fastest_chain_s": round(min(chain_medians.values()), 4),
            "batch_s": [round(s, 4) for s in batches], "batch_median_s": round(statistics.median(batches), 4),
            "failed_in_batches": failures}


def main(port, code, command, *arguments):
    port = int(port)
    if command == "up":
        result = up(port, code)
    elif command == "add":
        result = add(port, code, arguments[0])
    elif command == "ready":
        result = ready(port, code, int(arguments[0]), int(arguments[1]))
    elif command == "idle":
        result = idle(int(arguments[0]), float(arguments[1]), int(arguments[2]) if len(arguments) > 2 else None)
    elif command == "wrk":
        result = wrk(port, code, int(arguments[0]), int(arguments[1]), arguments[2],
                     int(arguments[3]) if len(arguments) > 3 else None)
    elif command == "apply":
        result = apply(port, code, arguments[0], int(arguments[1]), int(arguments[2]))
    else:
        sys.exit(f"unknown command: {command}")
    print(json.dumps(result))


if __name__ == "__main__":
    main(*sys.argv[1:])
