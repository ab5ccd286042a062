#!/usr/bin/env python3
"""Changes against every Shure family of receptor-sim, for bench/changes.sh.

  changes.py PORT CODE CHANGES EMULATOR_OUT...

For each receiver that the emulators listed (one per family), in parallel: at least CHANGES
changes of frequency and name, in batches over every channel and one by one, with pauses of
random length in between so that they fall at every moment of the polls. One change in eight
asks for a frequency outside every band: the receiver refuses it. Prints one JSON object:
per family, the changes made, the ones confirmed, the false refusals (a change inside the band,
which the receiver applies, reported refused: its frequency or its name), the ones left
unconfirmed (no answer within the limit, which a late answer makes right), the real refusals and
the out-of-band changes that were not refused.
"""
import json
import random
import sys
import threading
import time

sys.path.insert(0, __import__("os").path.dirname(__file__))
from bench import call, emulated_receivers_with_models  # noqa: E402

OUT_OF_BAND_KHZ = 999000
REFUSAL = "o receptor recusou 999.000 MHz (fora da faixa dele ou fora do passo)"
# What a refusal says, of the frequency or of the name.
REFUSED_WORDS = ("recusou", "recusado")


def channels_of(port, code, address):
    devices = json.loads(call(port, code, "/api/devices")[1])["devices"]
    return [c["ch"] for d in devices if d["id"] == address for c in d["channels"]]


def run_family(port, code, address, model, wanted, figures, seed):
    rng = random.Random(seed)
    channels = channels_of(port, code, address)
    tally = {"model": model, "changes": 0, "confirmed": 0, "false_refusals": 0, "unconfirmed": 0,
             "real_refusals": 0, "out_of_band_not_refused": 0, "examples": []}
    step = 0
    while tally["changes"] < wanted:
        one_by_one = rng.random() < 0.5
        picked = [rng.choice(channels)] if one_by_one else channels
        batch = []
        for ch in picked:
            step += 1
            out_of_band = rng.random() < 0.125
            kHz = OUT_OF_BAND_KHZ if out_of_band else 480000 + 25 * (step % 1200)
            batch.append({"id": address, "ch": ch, "freqKHz": kHz, "name": f"B{step % 100000}"})
        status, text = call(port, code, "/api/apply", json.dumps({"changes": batch}).encode())
        if status != 200:
            sys.exit(f"/api/apply answered {status}: {text.decode()}")
        for change, result in zip(batch, json.loads(text)["results"]):
            tally["changes"] += 1
            if change["freqKHz"] == OUT_OF_BAND_KHZ:
                if result.get("error") == REFUSAL:
                    tally["real_refusals"] += 1
                else:
                    tally["out_of_band_not_refused"] += 1
            elif result["ok"] and "error" not in result:
                tally["confirmed"] += 1
            elif any(word in result.get("error", "") for word in REFUSED_WORDS):
                tally["false_refusals"] += 1
                if len(tally["examples"]) < 5:
                    tally["examples"].append(result)
            else:
                tally["unconfirmed"] += 1
        time.sleep(rng.random() * 0.3)
    figures[address] = tally


def main(port, code, wanted, *emulator_outs):
    port, wanted = int(port), int(wanted)
    receivers = [r for out in emulator_outs for r in emulated_receivers_with_models(out) if r[1] == "Shure"]
    figures, threads = {}, []
    started = time.perf_counter()
    for index, (address, _, model) in enumerate(receivers):
        thread = threading.Thread(target=run_family, args=(port, code, address, model, wanted, figures, index))
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join()
    print(json.dumps({"seconds": round(time.perf_counter() - started, 1), "families": list(figures.values())}))


if __name__ == "__main__":
    main(*sys.argv[1:])
