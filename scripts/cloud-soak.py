#!/usr/bin/python3
"""Exactly-once and never-late soak of the cloud link: lines through the broker.

Starts Debian's mosquitto, zorbel-emulator with --fault-rate/--fault-seed
(and --slow, so that requests wait behind each other) on a pseudo-terminal,
and `zorbel test` with a <Cloud> section, then runs --tills cloud points of
sale at once (MQTT 5, Paho). Each line is a printing command with its own
Correlation Data and a Message Expiry Interval of --expiry seconds; a till
waits --wait seconds (default: the expiry) for the answer and publishes the
same line again with the same Correlation Data until it is answered without
an error. An
answer 504 (refused as late, nothing sent) makes the till give the line up
with probability --give-up. A 504 speaks for one copy only: a till that
gives up stops resending and still waits out its copies' expiry (and a
printing command's time, GRACE) for their answers; a line given up with none of
them answered 200 must never print. A line whose wait saw a bridge kill or
a broker restart (an answer may be lost there) is counted apart. Every
--kill-every lines the bridge is killed with SIGKILL and started again;
every --broker-every seconds (or every --broker-every-lines lines) the
broker is restarted.

At the end the emulator's summary (executions per packet) gives:
  printed twice         a line executed more than once
  lost                  a line its till saw answered but never executed
  printed after failure a line given up after its 504 that printed anyway

  /usr/bin/python3 scripts/cloud-soak.py --build build --lines 600
Exit status 0 when all three are 0; the figures go to standard output.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cloud_rig import Broker, Pos, cloud_bridge  # noqa: E402
from soak import free_port  # noqa: E402


# How long after its last copy's expiry a copy that began in time may still
# be answered: a printing command with the emulator's faults (retries, a
# packet in doubt settled first) takes several seconds.
GRACE = 15


class Run:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.done = 0
        self.resends = 0
        self.expired = 0
        self.replayed = 0
        self.given_up = set()
        self.given_up_uncertain = set()
        self.answered = set()
        self.disruptions = 0  # bridge kills and broker restarts so far
        self.kill_due = threading.Event()
        self.restart_due = threading.Event()

    def count(self, field, n=1):
        with self.lock:
            setattr(self, field, getattr(self, field) + n)

    def line_done(self):
        with self.lock:
            self.done += 1
            if self.done % self.args.kill_every == 0:
                self.kill_due.set()
            if self.args.broker_every_lines and self.done % self.args.broker_every_lines == 0:
                self.restart_due.set()

    def give_up(self, pos, text, since):
        """Stops resending Text; its copies' answers are still taken."""
        printed = pos.succeeded(text, self.args.expiry + GRACE)
        with self.lock:
            if printed:
                self.answered.add(text)
            elif self.disruptions != since:
                self.given_up_uncertain.add(text)
            else:
                self.given_up.add(text)

    def line(self, pos, text, rng):
        body = '{"ImprimirTextoFiscal":{"Texto":"%s"}}' % text
        since = self.disruptions
        first = True
        while True:
            if not first:
                self.count("resends")
            first = False
            a = pos.request(text, body, self.args.wait or self.args.expiry,
                            expiry=self.args.expiry)
            if a is not None and a[0] == 200 and '"Error"' not in a[1]:
                if a[2]:
                    self.count("replayed")
                with self.lock:
                    self.answered.add(text)
                return
            if pos.succeeded(text):  # an earlier copy's answer, come late
                with self.lock:
                    self.answered.add(text)
                return
            if a is None:
                continue
            if a[0] == 504:
                self.count("expired")
                if rng.random() < self.args.give_up:
                    self.give_up(pos, text, since)
                    return
                continue
            time.sleep(0.1)  # 409, 503, an error document: the same line again

    def till(self, port, name, count):
        pos = Pos(port, name)
        rng = random.Random(f"{self.args.seed}-{name}")
        for n in range(count):
            self.line(pos, f"{name}-{n}", rng)
            self.line_done()
        pos.close()


def executions(summary):
    runs = {}
    faults = "?"
    for line in summary.splitlines():
        if line.startswith("packets "):
            faults = line
        parts = line.split("\t")
        if len(parts) == 3 and parts[0] == "exec":
            found = re.search(r"\[FS\](T\d+-\d+)(\[FS\]|$)", parts[2])
            if found:
                runs[found.group(1)] = runs.get(found.group(1), 0) + int(parts[1])
    return runs, faults


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build")
    p.add_argument("--lines", type=int, default=600, help="lines, all tills together")
    p.add_argument("--tills", type=int, default=3)
    p.add_argument("--kill-every", type=int, default=150)
    p.add_argument("--broker-every", type=float, default=20.0)
    p.add_argument("--broker-every-lines", type=int, default=0,
                   help="restart the broker every so many lines instead of by time")
    p.add_argument("--fault-rate", default="0.05")
    p.add_argument("--slow", type=int, default=150, help="ms per printing command")
    p.add_argument("--expiry", type=int, default=2, help="each copy's expiry interval, seconds")
    p.add_argument("--wait", type=float, default=0, help="seconds a till waits (default --expiry)")
    p.add_argument("--give-up", type=float, default=0.5)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--keep", action="store_true", help="keep the scratch directory")
    args = p.parse_args()
    build = os.path.abspath(args.build)
    scratch = tempfile.mkdtemp(prefix="zorbel-cloud-soak-")
    broker = Broker(scratch)
    broker.start()
    emulator = subprocess.Popen(
        [os.path.join(build, "tools", "zorbel-emulator"), "--fault-rate", args.fault_rate,
         "--fault-seed", str(args.seed), "--slow", str(args.slow)],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    pty = emulator.stdout.readline().strip()
    bridge = cloud_bridge(build, scratch, pty, free_port(), broker)
    run = Run(args)
    started = time.time()
    try:
        return soak(args, scratch, broker, emulator, bridge, run, started)
    finally:
        bridge.kill()
        broker.stop()
        if emulator.poll() is None:
            emulator.kill()


def soak(args, scratch, broker, emulator, bridge, run, started):
    kills = 0
    bridge.start()
    each = args.lines // args.tills
    tills = [threading.Thread(target=run.till, args=(broker.port, f"T{i}", each))
             for i in range(args.tills)]
    for t in tills:
        t.start()
    next_restart = time.time() + args.broker_every
    while any(t.is_alive() for t in tills):
        if run.kill_due.wait(0.2):
            run.kill_due.clear()
            bridge.kill()
            kills += 1
            run.count("disruptions")
            bridge.start()
        by_lines = args.broker_every_lines > 0
        if (run.restart_due.is_set() if by_lines else time.time() >= next_restart):
            run.restart_due.clear()
            run.count("disruptions")
            broker.restart()
            next_restart = time.time() + args.broker_every
    bridge.stop()
    broker.stop()
    emulator.send_signal(signal.SIGTERM)
    summary, _ = emulator.communicate(timeout=30)
    elapsed = time.time() - started

    runs, faults = executions(summary)
    wanted = [f"T{i}-{n}" for i in range(args.tills) for n in range(each)]
    twice = [t for t in wanted if runs.get(t, 0) > 1]
    lost = [t for t in run.answered if runs.get(t, 0) == 0]
    late = [t for t in run.given_up if runs.get(t, 0) > 0]
    print(f"lines {len(wanted)}  tills {args.tills}  bridge kills {kills}  broker restarts "
          f"{broker.restarts}  seconds {elapsed:.0f}")
    uncertain = [t for t in run.given_up_uncertain if runs.get(t, 0) > 0]
    print(f"resends {run.resends}  answers 504 {run.expired}  given up {len(run.given_up)}  "
          f"replayed {run.replayed}")
    print(f"given up across a kill or restart {len(run.given_up_uncertain)}, of them printed "
          f"{len(uncertain)} (their answer may have been lost)")
    print(f"emulator: {faults}")
    print(f"printed twice {len(twice)}  lost {len(lost)}  printed after failure {len(late)}")
    if twice or lost or late:
        print("twice:", " ".join(twice[:20]), " lost:", " ".join(lost[:20]), " late:",
              " ".join(late[:20]))
    if args.keep or twice or lost or late:
        print(f"scratch directory kept: {scratch}")
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0 if not twice and not lost and not late else 1


if __name__ == "__main__":
    sys.exit(main())
