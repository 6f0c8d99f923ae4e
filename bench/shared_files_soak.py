#!/usr/bin/env python3
"""Programs sharing one folder: read, read-all, register and rewrite started at random over
a few minutes, some killed with SIGKILL, then the folder's files are checked against what
every program reported.

  shared_files_soak.py --build DIR --work DIR [--seconds N] [--seed N]

Checks, after all programs have ended:
- kvebaza.kvb is whole entries and holds every meter whose read exited 0, with its read
  time recorded; a register listing made after such a read ended holds that meter too;
- kvelt.ini is 112 bytes and holds a depth that one of the programs stored (never the
  default 30, which no program here stores);
- a program that was not killed ended with a status it documents.
Prints one SUMMARY line; exits 1 when anything was lost or misreported.
"""

import argparse
import json
import os
import random
import signal
import struct
import subprocess
import sys
import time

METERS = [(1000 + n, "%02d" % n) for n in range(1, 7)]
LINES = 3
DEPTHS = [1, 2, 3]  # never the default 30: a default kvelt.ini is told apart
KNOWN_STATUSES = {0, 1, 2, 3, 5, 11, 14, 20, 100, 101, 102}


def line_config():
    meters = [{"modem": modem, "serial": serial, "version": "V1.0.0", "clock_offset_s": 0,
               "totals": [100.5, 0.0, 20.25, 0.0]} for serial, modem in METERS]
    return json.dumps({"baud": 115200, "meters": meters})


def register_entries(path):
    try:
        data = open(path, "rb").read()
    except FileNotFoundError:
        return None, 0
    entries = {}
    for at in range(0, len(data) - len(data) % 28, 28):
        serial, = struct.unpack_from("<i", data, at)
        last_read, = struct.unpack_from("<i", data, at + 20)
        entries.setdefault(serial, last_read)
    return entries, len(data)


class Program:
    def __init__(self, kind, args, line, started, process, out):
        self.kind, self.args, self.line = kind, args, line
        self.started, self.process, self.out = started, process, out
        self.killed = False
        self.status = None
        self.ended = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--seconds", type=float, default=180)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--at-once", type=int, default=6)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    build = os.path.abspath(options.build)
    cli = os.path.join(build, "kvelt-cli")
    sim = os.path.join(build, "kvelt-meter-sim")
    work = os.path.abspath(options.work)
    subprocess.run(["rm", "-rf", work], check=True)
    os.makedirs(work)
    config = os.path.join(work, "line.json")
    open(config, "w").write(line_config())

    sims = []
    lines = [os.path.join(work, "line%d" % n) for n in range(LINES)]
    for link in lines:
        sims.append(subprocess.Popen([sim, "--link", link, "--config", config],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    for link in lines:
        for _ in range(50):
            if os.path.exists(link):
                break
            time.sleep(0.1)
    free_lines = list(lines)

    running, done = [], []
    counter = 0
    end = time.monotonic() + options.seconds

    def start(kind):
        nonlocal counter
        counter += 1
        out = os.path.join(work, "out%d.txt" % counter)
        env = dict(os.environ)
        line = None
        if kind == "read":
            serial, modem = rng.choice(METERS)
            args = ["read", "--port", "COM1", "--speed", "115200", "--modem", modem, "--serial",
                    str(serial), "--depth", str(rng.choice(DEPTHS)), "--min", str(rng.choice([3, 4])),
                    "--no-correction", "--work-folder", ".", "--json"]
        elif kind == "read-all":
            args = ["read-all", "--port", "COM1", "--speed", "115200",
                    "--depth", str(rng.choice(DEPTHS)), "--retries", "0", "--json"]
        elif kind == "register":
            args = ["register", "--json"]
        else:
            files = [os.path.join(root, name) for root, _, names in os.walk(work)
                     for name in names if name.startswith("N")]
            if not files:
                return
            args = ["rewrite", rng.choice(files), "--kti", str(rng.choice([1, 2, 5]))]
        if kind in ("read", "read-all"):
            if not free_lines:
                return
            line = free_lines.pop(rng.randrange(len(free_lines)))
            env["KVELT_COM1"] = line
        process = subprocess.Popen([cli] + args, cwd=work, env=env,
                                   stdout=open(out, "wb"), stderr=subprocess.STDOUT)
        running.append(Program(kind, args, line, time.monotonic(), process, out))

    kills = 0
    while time.monotonic() < end or running:
        if time.monotonic() < end and len(running) < options.at_once:
            start(rng.choice(["read", "read", "read", "read-all", "register", "rewrite"]))
        for program in list(running):
            if (time.monotonic() < end and not program.killed and rng.random() < 0.004
                    and program.process.poll() is None):
                program.process.send_signal(signal.SIGKILL)
                program.killed = True
                kills += 1
            if program.process.poll() is not None:
                program.status = program.process.returncode
                program.ended = time.monotonic()
                # A kill that came after the program had ended changed nothing.
                program.killed = program.status == -signal.SIGKILL
                running.remove(program)
                done.append(program)
                if program.line:
                    free_lines.append(program.line)
        time.sleep(0.02)

    for process in sims:
        process.terminate()
        process.wait()

    problems = []
    entries, size = register_entries(os.path.join(work, "kvebaza.kvb"))
    if size % 28:
        problems.append("kvebaza.kvb is %d bytes, no whole number of entries" % size)
    entries = entries or {}
    reads_saved = [p for p in done if p.kind == "read" and p.status == 0]
    for program in reads_saved:
        serial = int(program.args[program.args.index("--serial") + 1])
        if serial not in entries:
            problems.append("meter %d read (exit 0) is missing from the register" % serial)
        elif entries[serial] == 0:
            problems.append("meter %d read (exit 0) has no read time in the register" % serial)
        # Every listing started after this read had saved must hold the meter.
        for listing in done:
            if listing.kind != "register" or listing.status != 0 or listing.started <= program.ended:
                continue
            try:
                listed = {entry["serial"] for entry in json.load(open(listing.out))}
            except (ValueError, KeyError, TypeError):
                problems.append("a register listing printed no JSON")
                continue
            if serial not in listed:
                problems.append("meter %d missing from a listing made after its read" % serial)
                break
    for program in done:
        if not program.killed and program.status not in KNOWN_STATUSES:
            problems.append("%s ended with status %s" % (program.kind, program.status))

    saved_depths = {int(p.args[p.args.index("--depth") + 1]) for p in done
                    if p.kind in ("read", "read-all")}
    settings_saved = any(p.kind == "read" and p.status == 0 for p in done)
    ini = os.path.join(work, "kvelt.ini")
    if os.path.exists(ini):
        data = open(ini, "rb").read()
        if len(data) != 112:
            problems.append("kvelt.ini is %d bytes" % len(data))
        else:
            depth, = struct.unpack_from("<i", data, 20)
            if depth not in saved_depths:
                problems.append("kvelt.ini holds depth %d, which no program stored" % depth)
    elif settings_saved:
        problems.append("kvelt.ini is missing although reads saved it")

    by_kind = {}
    for program in done:
        counts = by_kind.setdefault(program.kind, {"started": 0, "exit 0": 0, "102": 0, "killed": 0})
        counts["started"] += 1
        if program.killed:
            counts["killed"] += 1
        elif program.status == 0:
            counts["exit 0"] += 1
        elif program.status == 102:
            counts["102"] += 1
    for kind, counts in sorted(by_kind.items()):
        print("%-9s %s" % (kind, ", ".join("%s %d" % item for item in counts.items())))
    for problem in problems[:20]:
        print("LOST OR MISREPORTED:", problem)
    print("SUMMARY shared files soak: %d programs in %.0f s (seed %d, up to %d at once), %d killed, "
          "%d reads saved, register %d meters, %d problems"
          % (len(done), options.seconds, options.seed, options.at_once, kills, len(reads_saved),
             len(entries), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
