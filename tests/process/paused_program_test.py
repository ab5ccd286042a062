#!/usr/bin/env python3
"""The program paused (SIGSTOP, as a laptop that sleeps or a debugger) for a minute and continued,
with a Shure and an EW-DX receiver of receptor-sim on loopback: in its first second it sends each
receiver at most one round of polls (no burst to catch up the missed ticks), and within 15 s both
receivers are online again with fresh values. receptor-sim's log shows what each receiver received.

  paused_program_test.py PATH_TO_LINTERA PATH_TO_RECEPTOR_SIM
"""
import datetime
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from program_api import call, until  # noqa: E402

PAUSE_SECONDS = 60
BACK_WITHIN_SECONDS = 15
# Only bounds against a program that never gets there; not measures of speed.
READY_SECONDS = 60
POLL_SECONDS = 0.1

# One line of each receiver per round of polls: the Shure battery query of channel 1, and the
# EW-DX meter query of channel 1.
SHURE_ROUND = "< GET 1 TX_BATT_BARS >"
EWDX_ROUND = '{"m":{"rx1":{"rssi":null}}}'


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, seconds, what):
    result = until(condition, seconds, POLL_SECONDS)
    if result is None:
        fail("gave up waiting: " + what)
    return result


def devices(port, code):
    status, body = call(port, code, "/api/devices")
    if status != 200:
        fail(f"/api/devices answered {status}")
    return {device["id"]: device for device in json.loads(body)["devices"]}


def all_back(port, code, ids, since_ms):
    """True when every receiver is online without error and every channel has a value newer than since_ms."""
    listed = devices(port, code)
    for each in ids:
        device = listed.get(each)
        if device is None or not device["online"] or device["error"] or not device["channels"]:
            return None
        if any(channel["updated"] <= since_ms for channel in device["channels"]):
            return None
    return True


def seconds_of_day(stamp):
    hours, minutes, seconds = stamp.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(seconds)


def rounds_before(log_text, label, marker, limit):
    """Rounds of polls of the receiver logged before the time of day limit (seconds)."""
    count = 0
    for line in log_text.splitlines():
        match = re.match(r"^(\d\d:\d\d:\d\d\.\d\d\d) (\S+) (.*)$", line)
        if not match or match.group(2) != label or match.group(3) != marker:
            continue
        # A day may turn during the test: measured from the limit, modulo a day.
        if (seconds_of_day(match.group(1)) - limit) % 86400 > 43200:
            count += 1
    return count


def main(exe, sim):
    work = tempfile.mkdtemp(prefix="lintera-paused-")
    started = []
    try:
        log_path = os.path.join(work, "emulator.log")
        log = open(log_path, "w")
        emulator = subprocess.Popen(
            [sim, "--shure", "slxd@127.0.0.1:0", "--ewdx", "127.0.0.1:0", "--no-slp", "--no-mdns", "--log"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        started.append(emulator)
        wait_for(lambda: True if "\nready\n" in "\n" + open(log_path).read() else None, READY_SECONDS,
                 "receptor-sim ready")
        listed = re.findall(r"^(Shure|Sennheiser) \S+ (\d+\.\d+\.\d+\.\d+:\d+), ", open(log_path).read(), re.M)
        receivers = {brand: address for brand, address in listed}
        if set(receivers) != {"Shure", "Sennheiser"}:
            fail("receptor-sim did not list its two receivers")

        home = os.path.join(work, "home")
        os.makedirs(home)
        port = free_port()
        environment = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home, NO_COLOR="1")
        program = subprocess.Popen([exe, "-port", str(port)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=environment)
        started.append(program)
        config = os.path.join(home, "QuorvexLintera", "config.json")
        wait_for(lambda: True if os.path.exists(config) and os.path.getsize(config) > 0 else None, READY_SECONDS,
                 "the program's configuration")
        code = json.load(open(config))["code"]
        wait_for(lambda: True if call(port, code, "/api/hello")[0] == 200 else None, READY_SECONDS,
                 "the program answering")
        for address in receivers.values():
            status, body = call(port, code, "/api/add", json.dumps({"host": address}).encode())
            if status != 200:
                fail(f"/api/add {address} answered {status}: {body.decode()}")
        ids = list(receivers.values())
        wait_for(lambda: all_back(port, code, ids, 0), READY_SECONDS, "both receivers online with values")

        os.kill(program.pid, signal.SIGSTOP)
        time.sleep(PAUSE_SECONDS)
        logged_before = os.path.getsize(log_path)
        continued_ms = int(time.time() * 1000)
        continued = datetime.datetime.now()
        os.kill(program.pid, signal.SIGCONT)

        wait_for(lambda: all_back(port, code, ids, continued_ms), BACK_WITHIN_SECONDS,
                 f"both receivers back within {BACK_WITHIN_SECONDS} s of the pause's end")
        with open(log_path) as text:
            text.seek(logged_before)
            after = text.read()
        first_second_ends = (continued.hour * 3600 + continued.minute * 60 + continued.second +
                             continued.microsecond / 1e6 + 1.0)
        failures = []
        for brand, marker in (("Shure", SHURE_ROUND), ("Sennheiser", EWDX_ROUND)):
            rounds = rounds_before(after, receivers[brand], marker, first_second_ends)
            print(f"{brand}: {rounds} round(s) of polls in the first second after the pause")
            if rounds > 1:
                failures.append(f"{brand}: {rounds} rounds of polls in the first second, at most 1 expected")
        if failures:
            fail("; ".join(failures))
        print("PASS")
    finally:
        for process in started:
            if process.poll() is None:
                os.kill(process.pid, signal.SIGCONT)
                process.kill()
            process.wait()
        subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
