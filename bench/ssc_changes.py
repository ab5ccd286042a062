#!/usr/bin/env python3
"""SSC changes timed against the program's polls: how many are reported wrongly, for EW-DX and
Digital 6000 receivers alike.

  bench/ssc_changes.py PROGRAM EMULATOR [CHANGES [REVISION]]     (CHANGES: 1000 unless given)

Runs the program and receptor-sim's receivers of one family at a time on loopback (EW-DX on
127.0.3.x and 127.0.4.x, Digital 6000 on 127.0.6.x and 127.0.7.x, UDP port 4545, so no root is
needed), half of them echoing the request's osc.xid and half
not, all answering 100 ms late and in order, with the program's real timings. Each change
(frequency and name of one channel) goes out when the program has just polled that channel,
so the answer to the poll, with the old values, is still on its way; or a random moment
later in the cycle. Every in-band change is applied by the emulator, so a result other than
confirmed is false; one change in twenty asks for a frequency outside the band and must be
refused (outside both families' ranges).

A second run, with receivers that do not echo osc.xid and answer one set in SLOW_EVERY
SLOW_MS late (after the program's 3 s confirmation limit; the answers after it wait behind
it), sends each channel's next change as soon as the last one has its result, so that late
answers, refusals among them, arrive while the next change of the same channel waits. Those
late changes may honestly end unconfirmed; none that the emulator applied may be refused.

Writes bench/ssc-changes-results.md and prints it.
"""
import concurrent.futures
import datetime
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "lib"))
import program_api  # noqa: E402

PORT = 47802
RECEIVERS_PER_MODE = 5
LATENCY_MS = 100
GIVE_UP_SECONDS = 120
SLOW_MS = 4000
SLOW_EVERY = 10
# Per family: the emulator's option, the channels of a receiver, the program's channel query
# (its answer carries the old values), a frequency outside the range, and the first addresses of
# the polls run's two groups and of the late run.
FAMILIES = {
    "EW-DX": {"option": "--ewdx", "channels": 4, "query": r'\{"rx(\d+)":\{"frequency":null,"name":null\}\}',
              "out_of_band": 560000, "nets": ("127.0.3.1", "127.0.4.1", "127.0.5.1")},
    "Digital 6000": {"option": "--d6000", "channels": 2,
                     "query": r'\{"rx(\d+)":\{"active_bank_channel":null,"carrier":null,"name":null\}\}',
                     "out_of_band": 720000, "nets": ("127.0.6.1", "127.0.7.1", "127.0.8.1")},
}


def call(code, path, body=b""):
    status, text = program_api.call(PORT, code, path, body, 60)
    return status, json.loads(text or b"null")


def start_emulator(emulator, family, first, extra, count=RECEIVERS_PER_MODE):
    where = f"{first}:4545x{count}"
    # Its log (stderr) tells when the program polls each channel.
    return start_listed([emulator, family["option"], where, "--channels", str(family["channels"]), "--log",
                         "--fault", f"delay={LATENCY_MS}@{where}"] + extra, subprocess.PIPE)


def start_listed(command, stderr=subprocess.DEVNULL):
    """Starts receptor-sim and reads the addresses it lists up to its line "ready"."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=stderr, text=True)
    addresses = []
    for line in process.stdout:
        if line.strip() == "ready":
            break
        match = re.search(r" (127\.\d+\.\d+\.\d+:\d+), ", line)
        if match:
            addresses.append(match.group(1))
    return process, addresses


def start_program(program, home):
    env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home, NO_COLOR="1")
    process = subprocess.Popen([program, "-port", str(PORT)], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    config = os.path.join(home, "QuorvexLintera", "config.json")
    deadline = time.monotonic() + GIVE_UP_SECONDS
    while time.monotonic() < deadline:
        try:
            code = json.load(open(config, encoding="utf-8"))["code"]
            call(code, "/api/hello")
            return process, code
        except (OSError, ValueError, KeyError):
            time.sleep(0.1)
    sys.exit("gave up: the program does not answer")


def wait_ready(code, count, channels):
    deadline = time.monotonic() + GIVE_UP_SECONDS
    while time.monotonic() < deadline:
        devices = call(code, "/api/devices")[1]["devices"]
        if sum(1 for d in devices if d["online"] and len(d["channels"]) == channels) == count:
            return
        time.sleep(0.5)
    sys.exit("gave up: the receivers are not all online")


def classify(result, in_band, late_answers=False):
    error = result.get("error", "")
    # An answer that came after the limit: the change honestly ends unconfirmed.
    if late_answers and ("não confirmou" in error or "sem confirmação" in error):
        return "unconfirmed, answered late"
    if not in_band:
        return "real refusal" if "recusou" in error else "out-of-band change not refused"
    if result.get("ok") and not error:
        return "confirmed"
    for text, kind in (("ficou em", "false 'ficou em'"), ("não confirmou", "false 'não confirmou'"),
                       ("recusou", "false refusal"), ("nome", "false name result")):
        if text in error:
            return kind
    return "other false result"


def change_body(family, address, ch, index, in_band, random_source):
    khz = 470200 + 25 * random_source.randrange(3000) if in_band else family["out_of_band"]
    return {"changes": [{"id": address, "ch": ch, "freqKHz": khz, "name": f"C{index % 100000}"}]}


def apply_change(code, body):
    status, reply = call(code, "/api/apply", json.dumps(body).encode())
    return reply["results"][0] if status == 200 else {"error": f"HTTP {status}"}


def add_all(code, addresses, channels):
    for address in addresses:
        status, body = call(code, "/api/add", json.dumps({"host": address}).encode())
        if status != 200:
            sys.exit(f"/api/add {address}: {status} {body}")
    wait_ready(code, len(addresses), channels)


def late_run(program, emulator, changes, name):
    """Changes back to back on every channel of receivers that answer a set now and then too late."""
    family = FAMILIES[name]
    work = tempfile.mkdtemp()
    slow, addresses = start_emulator(emulator, family, family["nets"][2], [
        "--ewdx-no-xid", "--ewdx-slow-sets", f"{SLOW_MS}/{SLOW_EVERY}"], 2 * RECEIVERS_PER_MODE)
    threading.Thread(target=lambda: [None for _ in slow.stderr], daemon=True).start()
    program_process, code = start_program(program, work)
    outcomes = []
    lock = threading.Lock()
    try:
        add_all(code, addresses, family["channels"])
        sent = [0]

        def channel_loop(address, ch, seed):
            random_source = random.Random(seed)
            while True:
                with lock:
                    if sent[0] >= changes:
                        return
                    index = sent[0]
                    sent[0] += 1
                in_band = index % 10 != 9
                result = apply_change(code, change_body(family, address, ch, index, in_band, random_source))
                with lock:
                    outcomes.append({"address": address, "ch": ch, "kind": classify(result, in_band, True),
                                     "result": result})

        started = time.monotonic()
        channels = [(address, ch) for address in addresses for ch in range(1, family["channels"] + 1)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(channels)) as pool:
            for i, (address, ch) in enumerate(channels):
                pool.submit(channel_loop, address, ch, 20261216 + i)
        seconds = time.monotonic() - started
    finally:
        for process in (program_process, slow):
            process.terminate()
            process.wait()

    counts = {}
    for outcome in outcomes:
        counts[outcome["kind"]] = counts.get(outcome["kind"], 0) + 1
    false_kinds = sorted(set(counts) - {"confirmed", "real refusal", "unconfirmed, answered late"})
    false_refusals = counts.get("false refusal", 0)
    all_false = sum(counts[kind] for kind in false_kinds)
    lines = [f"### {name}: answers after the confirmation limit, now and then", "",
             f"- {len(addresses)} {name} receivers of {family['channels']} channels that do not echo osc.xid, answers "
             f"{LATENCY_MS} ms late and in order, one set in {SLOW_EVERY} answered {SLOW_MS} ms late (the "
             "answers after it wait behind it); each channel's next change sent as soon as the last one has its "
             f"result; one change in ten out of the band; {len(outcomes)} changes in {seconds:.0f} s", "",
             "| changes | confirmed | real refusals | unconfirmed, answered late | false refusals | other false results |",
             "|---|---|---|---|---|---|",
             f"| {len(outcomes)} | {counts.get('confirmed', 0)} | {counts.get('real refusal', 0)} | "
             f"{counts.get('unconfirmed, answered late', 0)} | {false_refusals} | {all_false - false_refusals} |", ""]
    for kind in false_kinds:
        examples = [o for o in outcomes if o["kind"] == kind][:3]
        lines.append(f"- {kind}: " + "; ".join(f"{o['address']} canal {o['ch']}: {o['result'].get('error', '')}"
                                               for o in examples))
    return lines, all_false


def polls_run(program, emulator, changes, name):
    family = FAMILIES[name]
    query = re.compile(r' (127\.0\.\d+\.\d+:\d+) ' + family["query"] + "$")
    work = tempfile.mkdtemp()
    echoing, echoing_addresses = start_emulator(emulator, family, family["nets"][0], [])
    silent_xid, silent_addresses = start_emulator(emulator, family, family["nets"][1], ["--ewdx-no-xid"])
    xid_of = {a: True for a in echoing_addresses} | {a: False for a in silent_addresses}
    polls = []  # (address, channel) as the program polls them
    polled = threading.Condition()

    def read_log(process):
        for line in process.stderr:
            match = query.search(line.rstrip("\n"))
            if match:
                with polled:
                    polls.append((match.group(1), int(match.group(2))))
                    polled.notify_all()

    for process in (echoing, silent_xid):
        threading.Thread(target=read_log, args=(process,), daemon=True).start()
    program_process, code = start_program(program, work)
    try:
        add_all(code, list(xid_of), family["channels"])

        random_source = random.Random(20261215)
        busy = set()
        lock = threading.Lock()
        outcomes = []
        sent = [0]

        def change(index, address, ch, right_after_poll):
            if not right_after_poll:
                time.sleep(random_source.uniform(0.1, 4.9))
            in_band = index % 20 != 19
            result = apply_change(code, change_body(family, address, ch, index, in_band, random_source))
            with lock:
                outcomes.append({"address": address, "ch": ch, "xid": xid_of[address],
                                 "after poll": right_after_poll, "kind": classify(result, in_band),
                                 "result": result})
                busy.discard((address, ch))

        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=2 * len(xid_of) * family["channels"]) as pool:
            seen = 0
            while sent[0] < changes:
                with polled:
                    polled.wait_for(lambda: len(polls) > seen, timeout=10)
                    fresh, seen = polls[seen:], len(polls)
                for address, ch in fresh:
                    with lock:
                        if (address, ch) in busy or sent[0] >= changes:
                            continue
                        busy.add((address, ch))
                        index = sent[0]
                        sent[0] += 1
                    pool.submit(change, index, address, ch, index % 2 == 0)
        seconds = time.monotonic() - started
    finally:
        for process in (program_process, echoing, silent_xid):
            process.terminate()
            process.wait()

    kinds = {}
    for outcome in outcomes:
        key = (outcome["xid"], outcome["after poll"])
        kinds.setdefault(key, {}).setdefault(outcome["kind"], 0)
        kinds[key][outcome["kind"]] += 1
    false_kinds = sorted({o["kind"] for o in outcomes} - {"confirmed", "real refusal"})
    lines = [f"### {name}: changes against the polls", "",
             f"- {len(xid_of)} {name} receivers of {family['channels']} channels, answers {LATENCY_MS} ms late and in order; "
             "the program's own timings (1 s poll, channel query every fifth tick, 3 s confirmation limit); "
             f"{len(outcomes)} changes (frequency and name) in {seconds:.0f} s", "",
             "| osc.xid echoed | sent | changes | confirmed | real refusals | false results |",
             "|---|---|---|---|---|---|"]
    for (xid, after_poll), counts in sorted(kinds.items(), reverse=True):
        total = sum(counts.values())
        false = total - counts.get("confirmed", 0) - counts.get("real refusal", 0)
        lines.append(f"| {'yes' if xid else 'no'} | {'right after the channel poll' if after_poll else 'at a random moment'} "
                     f"| {total} | {counts.get('confirmed', 0)} | {counts.get('real refusal', 0)} | {false} |")
    all_false = sum(1 for o in outcomes if o["kind"] in false_kinds)
    lines += ["", f"- Changes: {len(outcomes)}; false results ('ficou em', 'não confirmou', refusals of changes "
              f"the emulator applied, out-of-band changes not refused): {all_false}"]
    for kind in false_kinds:
        examples = [o for o in outcomes if o["kind"] == kind][:3]
        lines.append(f"  - {kind}: " + "; ".join(f"{o['address']} canal {o['ch']}: {o['result'].get('error', '')}"
                                                 for o in examples))
    return lines + [""], all_false


def main(program, emulator, changes=1000, revision="unknown"):
    changes = int(changes)
    lines = ["# SSC changes against the polls", "",
             f"- Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC",
             f"- Command: `bench/ssc_changes.sh {changes}`; program: Release build without sanitizers, "
             f"revision {revision}", ""]
    any_false = 0
    for name in FAMILIES:
        polls_lines, polls_false = polls_run(program, emulator, changes, name)
        late_lines, late_false = late_run(program, emulator, changes, name)
        lines += polls_lines + late_lines
        any_false += polls_false + late_false
    text = "\n".join(lines) + "\n"
    open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "ssc-changes-results.md"), "w",
         encoding="utf-8").write(text)
    print(text)
    return 1 if any_false else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
