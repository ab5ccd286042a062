#!/usr/bin/env python3
"""ew G3/G4 changes with late answers mixed in: how many are reported wrongly.

  bench/ewg_changes.py PROGRAM EMULATOR [CHANGES [REVISION]]     (CHANGES: 1000 unless given)

Runs the program and receptor-sim's ew G4 racks on loopback (127.0.6.x, listening on UDP
53213 so that the program alone holds port 53212, to which every rack answers), remembered
in the program's configuration with their protocol. Every answer leaves 100 ms late and in
order; one set in SLOW_EVERY is answered SLOW_MS late (after the program's 3 s confirmation
limit), and the answers after it wait behind it. Each rack's next change (frequency and
name) goes out as soon as the last one has its result, so late answers, refusals among
them, arrive while the next change waits. One change in ten asks for a frequency outside the
rack's band and must be refused; a late change may honestly end unconfirmed; none that the
emulator applied may be refused or reported as another value.

Writes bench/ewg-changes-results.md and prints it.
"""
import concurrent.futures
import datetime
import json
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ssc_changes  # noqa: E402

RACKS = 10
RACK_PORT = 53213
LATENCY_MS = 100
SLOW_MS = 4000
SLOW_EVERY = 10
BAND = (516000, 558000, 25)  # the emulated rack's RfConfig
GIVE_UP_SECONDS = ssc_changes.GIVE_UP_SECONDS


def start_racks(emulator):
    where = f"127.0.6.1:{RACK_PORT}x{RACKS}"
    return ssc_changes.start_listed([emulator, "--ewg4", where, "--fault", f"delay={LATENCY_MS}@{where}",
                                     "--ewg-slow-sets", f"{SLOW_MS}/{SLOW_EVERY}"])


def remember(home, addresses):
    folder = os.path.join(home, "QuorvexLintera")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as config:
        json.dump({"code": "246810", "port": ssc_changes.PORT,
                   "hostsByProtocol": [f"{a}|Sennheiser|ew-g3g4" for a in addresses]}, config)


def wait_ready(code, count):
    deadline = time.monotonic() + GIVE_UP_SECONDS
    while time.monotonic() < deadline:
        devices = ssc_changes.call(code, "/api/devices")[1]["devices"]
        if sum(1 for d in devices if d["online"] and d["channels"] and d["channels"][0]["name"]) == count:
            return
        time.sleep(0.5)
    sys.exit("gave up: the racks are not all online")


def change_body(address, index, in_band, random_source):
    low, high, step = BAND
    khz = low + step * random_source.randrange((high - low) // step + 1) if in_band else 600000
    return {"changes": [{"id": address, "ch": 1, "freqKHz": khz, "name": f"C{index % 100000}"}]}


def run(program, emulator, changes):
    work = tempfile.mkdtemp()
    racks, addresses = start_racks(emulator)
    remember(work, addresses)
    program_process, code = ssc_changes.start_program(program, work)
    outcomes = []
    lock = threading.Lock()
    try:
        wait_ready(code, len(addresses))
        sent = [0]

        def rack_loop(address, seed):
            random_source = random.Random(seed)
            while True:
                with lock:
                    if sent[0] >= changes:
                        return
                    index = sent[0]
                    sent[0] += 1
                in_band = index % 10 != 9
                result = ssc_changes.apply_change(code, change_body(address, index, in_band, random_source))
                with lock:
                    outcomes.append({"address": address, "kind": ssc_changes.classify(result, in_band, True),
                                     "result": result})

        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(addresses)) as pool:
            for i, address in enumerate(addresses):
                pool.submit(rack_loop, address, 20261217 + i)
        seconds = time.monotonic() - started
    finally:
        for process in (program_process, racks):
            process.terminate()
            process.wait()

    counts = {}
    for outcome in outcomes:
        counts[outcome["kind"]] = counts.get(outcome["kind"], 0) + 1
    false_kinds = sorted(set(counts) - {"confirmed", "real refusal", "unconfirmed, answered late"})
    false_refusals = counts.get("false refusal", 0)
    all_false = sum(counts[kind] for kind in false_kinds)
    lines = [f"- {len(addresses)} ew G4 racks (one channel each), answers {LATENCY_MS} ms late and in order, one set "
             f"in {SLOW_EVERY} answered {SLOW_MS} ms late (the answers after it wait behind it); each rack's next "
             "change sent as soon as the last one has its result; one change in ten out of the band; "
             f"{len(outcomes)} changes in {seconds:.0f} s", "",
             "| changes | confirmed | real refusals | unconfirmed, answered late | false refusals | other false results |",
             "|---|---|---|---|---|---|",
             f"| {len(outcomes)} | {counts.get('confirmed', 0)} | {counts.get('real refusal', 0)} | "
             f"{counts.get('unconfirmed, answered late', 0)} | {false_refusals} | {all_false - false_refusals} |", ""]
    for kind in false_kinds:
        examples = [o for o in outcomes if o["kind"] == kind][:3]
        lines.append(f"- {kind}: " + "; ".join(f"{o['address']}: {o['result'].get('error', '')}" for o in examples))
    return lines, all_false


def main(program, emulator, changes=1000, revision="unknown"):
    lines, false_results = run(program, emulator, changes)
    text = "\n".join(["# ew G3/G4 changes with late answers", "",
                      f"Run {datetime.date.today().isoformat()}, revision {revision}, "
                      "command `bench/ewg_changes.sh " + str(changes) + "`.", ""] + lines) + "\n"
    open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "ewg-changes-results.md"), "w",
         encoding="utf-8").write(text)
    print(text)
    return 1 if false_results else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if len(arguments) < 2:
        sys.exit(__doc__)
    sys.exit(main(arguments[0], arguments[1], int(arguments[2]) if len(arguments) > 2 else 1000,
                  arguments[3] if len(arguments) > 3 else "unknown"))
