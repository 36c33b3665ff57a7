#!/usr/bin/python3
"""Latency of a status query through the broker against the same over HTTP.

Starts Debian's mosquitto, zorbel-emulator (no faults) on a
pseudo-terminal and `zorbel test` with a <Cloud> section, then sends
--count ConsultarEstado requests, alternating: one over HTTP (a new
connection each, as a till does), one over MQTT 5 (one connected point of
sale, a new Correlation Data each, waiting for its answer). Prints the
median and the 90th percentile of each, in milliseconds, and the median
difference.

  /usr/bin/python3 scripts/cloud-latency.py --build build --count 200
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cloud_rig import Broker, Pos, cloud_bridge, percentile  # noqa: E402
from soak import free_port, post  # noqa: E402

STATUS = '{"ConsultarEstado":{}}'


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build")
    p.add_argument("--count", type=int, default=200)
    args = p.parse_args()
    build = os.path.abspath(args.build)
    scratch = tempfile.mkdtemp(prefix="zorbel-cloud-latency-")
    broker = Broker(scratch)
    broker.start()
    emulator = subprocess.Popen([os.path.join(build, "tools", "zorbel-emulator")],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    pty = emulator.stdout.readline().strip()
    port = free_port()
    bridge = cloud_bridge(build, scratch, pty, port, broker)
    bridge.start()
    pos = Pos(broker.port, "latency")
    http, mqtt, failed = [], [], 0
    # The first of each warms up (connections, the controller's line).
    post(port, STATUS)
    pos.request("warm-up", STATUS, 20)
    for n in range(args.count):
        t = time.perf_counter()
        a = post(port, STATUS)
        if a is not None and a[0] == 200:
            http.append((time.perf_counter() - t) * 1000)
        else:
            failed += 1
        t = time.perf_counter()
        a = pos.request(f"q-{n}", STATUS, 20)
        if a is not None and a[0] == 200:
            mqtt.append((time.perf_counter() - t) * 1000)
        else:
            failed += 1
    pos.close()
    bridge.stop()
    broker.stop()
    emulator.send_signal(signal.SIGTERM)
    emulator.communicate(timeout=30)
    shutil.rmtree(scratch, ignore_errors=True)
    if not http or not mqtt:
        print("no answers")
        return 1
    print(f"status queries {args.count} each, failed {failed}")
    print(f"HTTP  median {statistics.median(http):.2f} ms  p90 {percentile(http, 0.9):.2f} ms")
    print(f"MQTT  median {statistics.median(mqtt):.2f} ms  p90 {percentile(mqtt, 0.9):.2f} ms")
    print(f"median difference (MQTT - HTTP) {statistics.median(mqtt) - statistics.median(http):.2f} ms")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
