#!/usr/bin/env python3
"""Talks to the program's API on 127.0.0.1 as the control app does.

  api_client.py PORT CODE ready        waits until the program answers
  api_client.py PORT CODE discover R   starts a scan of range R, prints the answer
  api_client.py PORT CODE state        prints the scan state and the receivers
  api_client.py PORT CODE discover-then-state R...
                                       starts a scan of each range R in turn, prints each answer,
                                       then the scan state at once (all from one process, so that
                                       a short scan cannot end between them)
  api_client.py PORT CODE idle         waits until no scan runs, then prints as "state"
  api_client.py PORT CODE time-scan R  scans range R, prints the seconds from the request
                                       until "scanning" turned false, and the summary
  api_client.py PORT CODE call PATH [BODY]
                                       prints the answer to a request, as the control app gets it

The state reads "scanning: BOOL", "scanMsg: TEXT", then one "ID BRAND" line per receiver.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from program_api import answering, call, until as poll_until  # noqa: E402

POLL_SECONDS = 0.1
# Fine enough that the poll adds little to a measured scan of several seconds.
TIMING_POLL_SECONDS = 0.01
# Only a bound against a program that never finishes; not a measure of speed.
GIVE_UP_SECONDS = 120


def answer(port, code, path, body=b""):
    status, text = call(port, code, path, body)
    return status, text.decode("utf-8")


def devices(port, code):
    status, text = answer(port, code, "/api/devices")
    if status != 200:
        sys.exit(f"/api/devices answered {status}: {text}")
    return json.loads(text)


def state_text(listing):
    lines = [f"scanning: {str(listing['scanning']).lower()}", f"scanMsg: {listing['scanMsg']}"]
    lines += [f"{device['id']} {device['brand']}" for device in listing["devices"]]
    return "\n".join(lines)


def until(condition, what, poll=POLL_SECONDS):
    result = poll_until(condition, GIVE_UP_SECONDS, poll)
    if result is None:
        sys.exit(f"gave up waiting: {what}")
    return result


def discover(port, code, scan_range):
    status, text = answer(port, code, "/api/discover", json.dumps({"range": scan_range}).encode())
    return status, text.strip()


def idle(port, code):
    listing = devices(port, code)
    return None if listing["scanning"] else listing


def main(port, code, command, *arguments):
    port = int(port)
    if command == "ready":
        until(lambda: answering(port, code), "the program to answer")
    elif command == "discover":
        print(*discover(port, code, arguments[0]))
    elif command == "time-scan":
        started = time.monotonic()
        discover(port, code, arguments[0])
        listing = until(lambda: idle(port, code), "the scan to end", TIMING_POLL_SECONDS)
        print(f"{time.monotonic() - started:.3f} {listing['scanMsg']}")
    elif command == "discover-then-state":
        for scan_range in arguments:
            print(*discover(port, code, scan_range))
        print(state_text(devices(port, code)))
    elif command == "state":
        print(state_text(devices(port, code)))
    elif command == "idle":
        print(state_text(until(lambda: idle(port, code), "the scan to end")))
    elif command == "call":
        print(answer(port, code, arguments[0], (arguments[1] if len(arguments) > 1 else "").encode())[1].strip())
    else:
        sys.exit(f"unknown command: {command}")


if __name__ == "__main__":
    main(*sys.argv[1:])
