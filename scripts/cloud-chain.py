#!/usr/bin/python3
"""A chain of bridges on one broker: idle cost of each, then status queries to all.

Starts Debian's mosquitto on loopback, then --bridges bridges, each with its
own zorbel-emulator on a pseudo-terminal, its own folder (journal, log),
HTTP port, ClientId and TopicPrefix (chain/b00, chain/b01, ...), and waits
for every bridge's retained "online". After --settle seconds it measures
each idle bridge for --idle seconds: CPU seconds per minute (utime+stime
of /proc/PID/stat) and resident memory (VmRSS; PSS splits the program's
shared pages among the bridges). Then one MQTT 5 client (Paho) sends
ConsultarEstado requests to all bridges in turn, --rate a second in all,
open-loop, for --seconds, and prints the round trip's median and 99th
percentile, the errors and time-outs (no answer within --timeout), and the
CPU of the bridges and the broker under that load. A bridge that does not
start or come online ends the chain there: the figures are for the bridges
that did, and the reason is printed.

  /usr/bin/python3 scripts/cloud-chain.py --build build --bridges 50 --rate 100 --seconds 60
Every process it starts is ended by its PID, also on Ctrl-C, SIGTERM or an error.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cloud_load import (Fleet, Load, Presence, cpu_seconds, ending_on_signals,  # noqa: E402
                        idle_cpu, pss_kb, spread, status_kb)
from cloud_rig import Broker  # noqa: E402

ROOT = "chain"


def start_fleet(fleet, count, presence, seconds):
    """Starts up to Count bridges; the reason it stopped short, or None."""
    for _ in range(count):
        try:
            fleet.add()
        except (RuntimeError, OSError) as e:
            return f"bridge {len(fleet.names)} did not start: {e}"
    missing = presence.wait(fleet.names, seconds)
    if missing:
        return f"not online after {seconds} s: {' '.join(missing)}"
    return None


def measure_idle(args, fleet, broker):
    pids = fleet.bridge_pids()
    cpu = idle_cpu(pids + [broker.proc.pid], args.idle)
    rss = [status_kb(p, "VmRSS") / 1024 for p in pids]
    pss = [pss_kb(p) / 1024 for p in pids]
    print(f"idle, {args.idle:.0f} s after {args.settle:.0f} s of settling, per bridge: "
          f"CPU {spread(cpu[:-1], 's/min', 3)}; VmRSS {spread(rss, 'MB')}; "
          f"PSS {spread(pss, 'MB')}")
    print(f"idle broker CPU {cpu[-1]:.3f} s/min; bridges in all {sum(cpu[:-1]):.2f} s/min, "
          f"VmRSS in all {sum(rss):.0f} MB, PSS in all {sum(pss):.0f} MB")


def measure_load(args, fleet, broker):
    pids = fleet.bridge_pids() + [broker.proc.pid]
    before = [cpu_seconds(p) for p in pids]
    load = Load(broker.port)
    try:
        elapsed = load.run(fleet.request_topics(), args.rate, args.seconds, args.timeout)
    finally:
        load.close()
    used = [(cpu_seconds(p) - b) * 60 / elapsed for p, b in zip(pids, before)]
    rss = [status_kb(p, "VmRSS") / 1024 for p in pids[:-1]]
    print(f"load: {args.rate:g} ConsultarEstado/s in all for {args.seconds:.0f} s "
          f"({args.rate / len(fleet.names):.2f}/s per bridge)")
    print(load.report())
    print(f"under load per bridge: CPU {spread(used[:-1], 's/min', 2)}; VmRSS "
          f"{spread(rss, 'MB')}; broker CPU {used[-1]:.2f} s/min")
    dead = [n for n, b in zip(fleet.names, fleet.bridges) if b.proc.poll() is not None]
    print(f"bridges ended during the run: {len(dead)} {' '.join(dead)}")
    return not dead and not load.errors


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build")
    p.add_argument("--bridges", type=int, default=50)
    p.add_argument("--rate", type=float, default=100, help="requests a second, all bridges")
    p.add_argument("--seconds", type=float, default=60, help="seconds of load")
    p.add_argument("--idle", type=float, default=60, help="seconds of the idle measurement")
    p.add_argument("--settle", type=float, default=10, help="seconds after all came online")
    p.add_argument("--timeout", type=float, default=10, help="seconds an answer may take")
    p.add_argument("--keep", action="store_true", help="keep the scratch directory")
    args = p.parse_args()
    ending_on_signals()
    sys.stdout.reconfigure(line_buffering=True)  # figures as they come, also into a file
    build = os.path.abspath(args.build)
    scratch = tempfile.mkdtemp(prefix="zorbel-cloud-chain-")
    broker = Broker(scratch)
    fleet = Fleet(build, scratch, broker, ROOT)
    presence = None
    ok = False
    try:
        broker.start()
        presence = Presence(broker.port, ROOT)
        started = time.time()
        short = start_fleet(fleet, args.bridges, presence, 60)
        print(f"bridges online {len(fleet.names)} of {args.bridges} "
              f"({time.time() - started:.1f} s to start them)")
        if short:
            print("stopped short:", short)
        if not fleet.names:
            return 1
        time.sleep(args.settle)
        measure_idle(args, fleet, broker)
        ok = measure_load(args, fleet, broker) and not short
    except KeyboardInterrupt:
        print("interrupted")
    finally:
        if presence is not None:
            presence.close()
        fleet.close()
        broker.stop()
        if args.keep or not ok:
            print(f"scratch directory kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
