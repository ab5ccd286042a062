#!/usr/bin/env python3
"""How fast a page elsewhere can guess the pairing code, and what a flood of guesses costs
the control app, for bench/guessing.sh.

  guessing.py PORT CODE SECONDS    measures one running program; prints one JSON object

Guesses are wrong codes on "/api/hello" from a foreign origin; a guess counts when it was
answered (200, "paired": false), not when it was held back (429). The control app asks
"/api/devices" with the right code from its own origin, alone and during a flood of 16
connections.
"""
import json
import sys
import threading

from bench import run_wrk

FOREIGN = {"Origin": "https://intruso.example", "X-Lintera-Code": "000000"}


def control_app(code):
    return {"Origin": "https://solvane.app", "X-Lintera-Code": code}


def guesses(port, connections, seconds):
    result = run_wrk(port, connections, seconds, "/api/hello", FOREIGN)
    answered = result["requests"] - result["errors"]
    return {"connections": connections, "answered_per_second": round(answered / seconds, 1),
            "held_back_per_second": round(result["errors"] / seconds, 1),
            "requests_per_second": result["requests_per_second"]}


def control_app_during_flood(port, code, seconds):
    flood = {}
    flooding = threading.Thread(target=lambda: flood.update(guesses(port, 16, seconds)))
    flooding.start()
    control = run_wrk(port, 1, seconds, "/api/devices", control_app(code))
    flooding.join()
    return {"flood": flood, "control": control}


def main(port, code, seconds):
    port, seconds = int(port), int(seconds)
    # The guesses of one measure must not eat into the next one's burst.
    result = {"control_alone": run_wrk(port, 1, seconds, "/api/devices", control_app(code)),
              "one_connection": guesses(port, 1, seconds),
              "sixteen_connections": guesses(port, 16, seconds),
              "during_flood": control_app_during_flood(port, code, seconds)}
    print(json.dumps(result))


if __name__ == "__main__":
    main(*sys.argv[1:])
