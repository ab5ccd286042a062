#!/usr/bin/env python3
"""How long "/api/devices" waits for the program's event loop, for bench/loop.sh.

  loop.py PORT CODE SECONDS [RECEIVER]

One control app on one keep-alive connection asks for "/api/devices" again and again for the
given time. With RECEIVER (an address as the user types it), a second client meanwhile adds that
receiver and removes it again, over and over: each add and each remove has the configuration
saved. Prints one JSON object: the answers, their p50, p99 and longest time in ms, and the saves
asked for.
"""
import http.client
import json
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "lib"))
import program_api  # noqa: E402

REQUEST_TIMEOUT_SECONDS = 60


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def membership_changes(port, code, receiver, stop, counted):
    """Adds and removes the receiver until told to stop; counts the saves asked for."""
    while not stop.is_set():
        status, body = program_api.call(port, code, "/api/add", json.dumps({"host": receiver}).encode(),
                                        REQUEST_TIMEOUT_SECONDS)
        if status != 200:
            sys.exit(f"the receiver was not added: {status} {body!r}")
        added = json.loads(body)["id"]
        program_api.call(port, code, "/api/remove", json.dumps({"id": added}).encode(), REQUEST_TIMEOUT_SECONDS)
        counted[0] += 2


def main(port, code, seconds, receiver=None):
    port, seconds = int(port), float(seconds)
    stop, saves = threading.Event(), [0]
    changer = None
    if receiver:
        changer = threading.Thread(target=membership_changes, args=(port, code, receiver, stop, saves))
        changer.start()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=REQUEST_TIMEOUT_SECONDS)
    headers = {"X-Lintera-Code": code, "Content-Type": "application/json"}
    times = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        started = time.perf_counter()
        connection.request("POST", "/api/devices", b"", headers)
        reply = connection.getresponse()
        reply.read()
        if reply.status != 200:
            sys.exit(f"/api/devices answered {reply.status}")
        times.append((time.perf_counter() - started) * 1000)
    stop.set()
    if changer:
        changer.join()
    connection.close()
    print(json.dumps({"answers": len(times), "p50_ms": round(statistics.median(times), 3),
                      "p99_ms": round(percentile(times, 0.99), 3), "max_ms": round(max(times), 3),
                      "saves": saves[0]}))


if __name__ == "__main__":
    main(*sys.argv[1:])
