#!/usr/bin/python3
"""Endurance of one bridge's cloud link: idle cost, then a long steady load.

Starts Debian's mosquitto on loopback (with $SYS every 5 s), zorbel-emulator
on a pseudo-terminal and one bridge with a <Cloud> section (KeepAlive
--keep-alive). Once it is online and has settled, it measures the idle
link for --idle seconds: the bridge's CPU seconds a minute and the packets
and bytes the broker received in that time (its $SYS counters; no other
client sends anything then). Then one MQTT 5 client (Paho) sends
ConsultarEstado requests at --rate a second, open-loop, for --minutes,
while the bridge's VmRSS is sampled every --sample seconds. Prints the
first, last and largest VmRSS, the growth after the first minute (flat:
at most --flat kB), the round trip's median and 99th percentile, errors
and time-outs, and the CPU under load. --via http sends the same load to the
bridge's HTTP port instead (one connection a request), for comparison.

  /usr/bin/python3 scripts/cloud-endurance.py --build build --minutes 10
Every process it starts is ended by its PID, also on Ctrl-C, SIGTERM or an error.
"""

import argparse
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cloud_load import (BrokerCounters, Fleet, HttpLoad, Load, Presence,  # noqa: E402
                        cpu_seconds, ending_on_signals, status_kb)
from cloud_rig import Broker  # noqa: E402

ROOT = "endurance"
SYS_INTERVAL = 5
PACKETS, BYTES, PUBLISHES = BrokerCounters.TOPICS


def measure_idle(args, pid, counters):
    """CPU a minute and the broker's received counts over the idle window
    (Idle seconds, and one $SYS interval more for the last figures)."""
    window = args.idle + SYS_INTERVAL + 1
    start = counters.snapshot()
    cpu = cpu_seconds(pid)
    time.sleep(window)
    cpu = (cpu_seconds(pid) - cpu) * 60 / window
    end = counters.snapshot()
    if not all(t in start for t in BrokerCounters.TOPICS):
        print("the broker published no $SYS counters")
    got = {t: end.get(t, 0) - start.get(t, 0) for t in BrokerCounters.TOPICS}
    print(f"idle link, {window:.0f} s with KeepAlive {args.keep_alive}: bridge CPU "
          f"{cpu:.4f} s/min; broker received {got[PACKETS]} packets "
          f"({got[PUBLISHES]} PUBLISH), {got[BYTES]} bytes "
          f"= {got[PACKETS] * 60 / window:.2f} packets/min")


def sample_rss(pid, every, sender):
    """(seconds since start, VmRSS kB) every Every seconds while Sender
    runs, and once at its end."""
    samples = []
    start = time.monotonic()
    while sender.is_alive():
        samples.append((time.monotonic() - start, status_kb(pid, "VmRSS")))
        sender.join(every)
    samples.append((time.monotonic() - start, status_kb(pid, "VmRSS")))
    return samples


def rss_report(args, samples, pid):
    values = [kb for _, kb in samples]
    after_minute = [kb for t, kb in samples if t >= 60] or values
    growth = values[-1] - after_minute[0]
    print(f"VmRSS every {args.sample:.0f} s ({len(samples)} samples): first {values[0]} kB, "
          f"last {values[-1]} kB, max {max(values)} kB, VmHWM {status_kb(pid, 'VmHWM')} kB")
    minutes = [kb for t, kb in samples if int(t) % 60 < args.sample]
    print("VmRSS each minute, kB: " + " ".join(str(kb) for kb in minutes))
    print(f"RssAnon {status_kb(pid, 'RssAnon')} kB, RssFile {status_kb(pid, 'RssFile')} kB")
    later = args.rate * (samples[-1][0] - 60)  # commands after the first minute
    each = (f" ({growth / later:.2f} kB a command; the answer journal keeps each command "
            "in memory for a day, up to its limit)" if later > 0 else "")
    print(f"growth after the first minute {growth:+d} kB{each}: "
          f"{'flat' if growth <= args.flat else 'GROWING'} (limit {args.flat} kB)")
    return growth <= args.flat


def endure(args, fleet, broker):
    pid = fleet.bridge_pids()[0]
    counters = BrokerCounters(broker.port)
    try:
        time.sleep(max(args.settle, SYS_INTERVAL + 1))
        measure_idle(args, pid, counters)
    finally:
        counters.close()
    done = threading.Event()
    seconds = args.minutes * 60
    if args.via == "http":
        load = HttpLoad(fleet.bridges[0].port)
        send = lambda: load.run(args.rate, seconds, args.timeout, stop=done)  # noqa: E731
    else:
        load = Load(broker.port, "endurance-load")
        send = lambda: load.run(fleet.request_topics(), args.rate, seconds,  # noqa: E731
                                args.timeout, stop=done)
    cpu = cpu_seconds(pid)
    result = {}
    sender = threading.Thread(target=lambda: result.update(elapsed=send()))
    sender.start()
    try:
        samples = sample_rss(pid, args.sample, sender)
    finally:
        done.set()
        sender.join()
        load.close()
    cpu = (cpu_seconds(pid) - cpu) * 60 / result.get("elapsed", 1)
    print(f"load: {args.rate:g} ConsultarEstado/s for {args.minutes:g} min over {args.via}")
    print(load.report())
    print(f"bridge CPU under load {cpu:.2f} s/min")
    flat = rss_report(args, samples, pid)
    alive = fleet.bridges[0].proc.poll() is None
    print("bridge still running" if alive else "THE BRIDGE ENDED")
    return flat and alive and not load.errors


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build")
    p.add_argument("--rate", type=float, default=50, help="requests a second")
    p.add_argument("--minutes", type=float, default=10, help="minutes of load")
    p.add_argument("--sample", type=float, default=10, help="seconds between VmRSS samples")
    p.add_argument("--flat", type=int, default=1024, help="kB of growth still flat")
    p.add_argument("--idle", type=float, default=60, help="seconds of the idle measurement")
    p.add_argument("--settle", type=float, default=10, help="seconds after it came online")
    p.add_argument("--keep-alive", type=int, default=60, help="the bridge's KeepAlive")
    p.add_argument("--timeout", type=float, default=10, help="seconds an answer may take")
    p.add_argument("--via", choices=("mqtt", "http"), default="mqtt",
                   help="the same load over HTTP instead, for comparison")
    p.add_argument("--keep", action="store_true", help="keep the scratch directory")
    args = p.parse_args()
    ending_on_signals()
    sys.stdout.reconfigure(line_buffering=True)  # figures as they come, also into a file
    build = os.path.abspath(args.build)
    scratch = tempfile.mkdtemp(prefix="zorbel-cloud-endurance-")
    broker = Broker(scratch, extra=f"sys_interval {SYS_INTERVAL}\n")
    fleet = Fleet(build, scratch, broker, ROOT, keep_alive=args.keep_alive)
    ok = False
    try:
        broker.start()
        presence = Presence(broker.port, ROOT)
        try:
            fleet.add()
            missing = presence.wait(fleet.names, 60)
        finally:
            presence.close()  # its keep-alive would count in the idle packets
        if missing:
            print("the bridge did not come online")
            return 1
        ok = endure(args, fleet, broker)
    except KeyboardInterrupt:
        print("interrupted")
    finally:
        fleet.close()
        broker.stop()
        if args.keep or not ok:
            print(f"scratch directory kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
