"""Load and cost measurements of the cloud link (cloud-chain.py,
cloud-endurance.py): a fleet of bridges, each with its own emulator and
TopicPrefix on one broker, that cleans up every process it started; an
open-loop MQTT 5 sender (requests at a fixed rate whatever the answers do,
each answer matched by its Correlation Data); the CPU time and resident
memory of a process from /proc; and the broker's packet counters from
$SYS. Run with Debian's /usr/bin/python3."""

import os
import signal
import socket
import statistics
import subprocess
import threading
import time

import paho.mqtt.client as mqtt
from paho.mqtt.packettypes import PacketTypes
from paho.mqtt.properties import Properties
from paho.mqtt.subscribeoptions import SubscribeOptions

from cloud_rig import PASSWORD, USER, cloud_bridge, percentile
from soak import free_port, post

STATUS = '{"ConsultarEstado":{}}'
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system CPU time of Pid so far, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def status_kb(pid, field):
    """A "kB" field of /proc/PID/status (VmRSS, VmHWM), or 0."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def pss_kb(pid):
    """Proportional set size: shared pages (the program's) split among
    the processes that map them."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def idle_cpu(pids, seconds):
    """CPU seconds per minute of each of Pids over Seconds of waiting."""
    before = [cpu_seconds(p) for p in pids]
    time.sleep(seconds)
    return [(cpu_seconds(p) - b) * 60 / seconds for p, b in zip(pids, before)]


def spread(values, unit, digits=1):
    """"median M, max X unit" of Values."""
    return (f"median {statistics.median(values):.{digits}f} max {max(values):.{digits}f} {unit}")


class Fleet:
    """Bridges named b00, b01...: each its own emulator, scratch folder
    (journal, log), HTTP port, ClientId and TopicPrefix ROOT/bNN. close()
    ends every process started here, by its own PID."""

    def __init__(self, build, scratch, broker, root, keep_alive=None):
        self.build, self.scratch, self.broker = build, scratch, broker
        self.root, self.keep_alive = root, keep_alive
        self.emulators, self.bridges, self.names = [], [], []

    def add(self):
        name = f"b{len(self.names):02d}"
        folder = os.path.join(self.scratch, name)
        os.makedirs(folder)
        emulator = subprocess.Popen([os.path.join(self.build, "tools", "zorbel-emulator")],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.emulators.append(emulator)
        pty = emulator.stdout.readline().strip()
        if not pty:
            raise RuntimeError(f"emulator {name} gave no pseudo-terminal")
        bridge = cloud_bridge(self.build, folder, pty, free_port(), self.broker,
                              prefix=self.prefix(name), client_id=f"zorbel-chain-{name}",
                              keep_alive=self.keep_alive, copy=False)
        self.bridges.append(bridge)
        bridge.start()
        self.names.append(name)
        return name

    def prefix(self, name):
        return f"{self.root}/{name}"

    def request_topics(self):
        return [f"{self.prefix(n)}/caja1/request" for n in self.names]

    def bridge_pids(self):
        """The PIDs of the bridges that started (not one that failed to)."""
        return [b.proc.pid for b in self.bridges[:len(self.names)]]

    def close(self):
        for bridge in self.bridges:
            if bridge.proc is not None and bridge.proc.poll() is None:
                bridge.proc.send_signal(signal.SIGINT)
        for bridge in self.bridges:
            if bridge.proc is not None:
                try:
                    bridge.proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    bridge.kill()
        for emulator in self.emulators:
            if emulator.poll() is None:
                emulator.send_signal(signal.SIGTERM)
        for emulator in self.emulators:
            try:
                emulator.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                emulator.kill()
                emulator.wait()


def ending_on_signals():
    """SIGTERM and SIGHUP end the script like Ctrl-C, so that its
    finally blocks stop what it started."""
    def interrupt(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGHUP, interrupt)


class Client:
    """One Paho MQTT 5 connection (TCP_NODELAY), with its subscriptions
    made again on every connection; on_publish(topic, payload, props)."""

    def __init__(self, port, name, subscriptions, on_publish, keep_alive=60):
        self.cond = threading.Condition()
        self.ready = False
        self.subscriptions = subscriptions
        self.on_publish = on_publish
        self.client = mqtt.Client(client_id=name, protocol=mqtt.MQTTv5)
        self.client.username_pw_set(USER, PASSWORD)
        self.client.max_inflight_messages_set(0)  # no cap: the sender is open-loop
        self.client.max_queued_messages_set(0)
        self.client.on_connect = self._connected
        self.client.on_subscribe = self._subscribed
        self.client.on_message = lambda c, u, m: self.on_publish(m.topic, m.payload,
                                                                 m.properties)
        self.client.connect("127.0.0.1", port, keepalive=keep_alive)
        self.client.loop_start()

    def _connected(self, client, userdata, flags, rc, properties=None):
        sock = client.socket()
        if isinstance(sock, socket.socket):
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client.subscribe([(t, SubscribeOptions(qos=q)) for t, q in self.subscriptions])

    def _subscribed(self, client, userdata, mid, rc, properties=None):
        with self.cond:
            self.ready = True
            self.cond.notify_all()

    def wait_ready(self, seconds=20):
        with self.cond:
            self.cond.wait_for(lambda: self.ready, seconds)
            if not self.ready:
                raise RuntimeError("the MQTT client did not subscribe")

    def close(self):
        self.client.disconnect()
        self.client.loop_stop()


class Presence:
    """Waits for the bridges' retained "online" on ROOT/+/status."""

    def __init__(self, port, root):
        self.online = set()
        self.cond = threading.Condition()
        self.client = Client(port, "chain-presence", [(f"{root}/+/status", 1)], self._status)
        self.client.wait_ready()

    def _status(self, topic, payload, props):
        with self.cond:
            if payload == b"online":
                self.online.add(topic.split("/")[-2])
            else:
                self.online.discard(topic.split("/")[-2])
            self.cond.notify_all()

    def wait(self, names, seconds):
        """The names not online after Seconds."""
        with self.cond:
            self.cond.wait_for(lambda: self.online.issuperset(names), seconds)
            return sorted(set(names) - self.online)

    def close(self):
        self.client.close()


class Figures:
    """Round trips (ms), errors by kind and late answers of a load."""

    def __init__(self):
        self.lock = threading.Condition()
        self.rtts, self.errors, self.late = [], {}, 0

    def report(self):
        with self.lock:
            rtts, errors, late = list(self.rtts), dict(self.errors), self.late
        if not rtts:
            return "no answers; errors " + str(errors)
        errs = ", ".join(f"{k} {v}" for k, v in sorted(errors.items())) or "0"
        return (f"answered {len(rtts)}  round trip median {statistics.median(rtts):.2f} ms  "
                f"p99 {percentile(rtts, 0.99):.2f} ms  max {max(rtts):.1f} ms  "
                f"errors/time-outs {errs}  late answers {late}")


class HttpLoad(Figures):
    """The same status queries over HTTP, one connection each as a till
    does, paced at Rate (closed-loop: a slow answer delays the next)."""

    def __init__(self, port):
        super().__init__()
        self.port = port

    def run(self, rate, seconds, timeout=10.0, stop=None):
        start = time.perf_counter()
        for i in range(int(rate * seconds)):
            if stop is not None and stop.is_set():
                break
            delay = start + i / rate - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            t = time.perf_counter()
            a = post(self.port, STATUS, timeout=timeout)
            with self.lock:
                if a is None:
                    self.errors["timeout"] = self.errors.get("timeout", 0) + 1
                elif a[0] != 200 or '"Error"' in a[1]:
                    self.errors[str(a[0])] = self.errors.get(str(a[0]), 0) + 1
                else:
                    self.rtts.append((time.perf_counter() - t) * 1000)
        return time.perf_counter() - start

    def close(self):
        pass


class Load(Figures):
    """Open-loop status queries: request i goes at start + i/rate to
    topics[i % len], with its own Correlation Data and a Message Expiry
    Interval of Timeout; its round trip ends when the answer arrives. An
    answer after Timeout (or none) is a time-out; Zorbel-Status other than
    200, or an error document, is an error."""

    def __init__(self, port, name="chain-load"):
        super().__init__()
        self.replies = f"load/{name}/replies"
        self.sent = {}  # key -> send time
        self.client = Client(port, name, [(self.replies, 1)], self._answer)
        self.client.wait_ready()

    def _answer(self, topic, payload, props):
        now = time.perf_counter()
        key = props.CorrelationData.decode() if hasattr(props, "CorrelationData") else ""
        user = dict(props.UserProperty) if hasattr(props, "UserProperty") else {}
        status = user.get("Zorbel-Status", "?")
        with self.lock:
            start = self.sent.pop(key, None)
            if start is None:
                self.late += 1
            elif status != "200" or b'"Error"' in payload:
                self.errors[status] = self.errors.get(status, 0) + 1
            else:
                self.rtts.append((now - start) * 1000)
            self.lock.notify_all()

    def run(self, topics, rate, seconds, timeout=10.0, tag="q", stop=None):
        """Sends rate*seconds requests, then waits up to Timeout for the
        last answers; Stop (an Event) ends the sending early."""
        count = int(rate * seconds)
        start = time.perf_counter()
        props = Properties(PacketTypes.PUBLISH)
        props.ResponseTopic = self.replies
        props.ContentType = "application/json"
        props.MessageExpiryInterval = int(timeout)
        for i in range(count):
            if stop is not None and stop.is_set():
                break
            delay = start + i / rate - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            key = f"{tag}-{i}"
            props.CorrelationData = key.encode()
            with self.lock:
                self.sent[key] = time.perf_counter()
            self.client.client.publish(topics[i % len(topics)], STATUS.encode(), qos=1,
                                       properties=props)
            self.expire(timeout)
        end = time.perf_counter() + timeout
        with self.lock:
            self.lock.wait_for(lambda: not self.sent, max(0, end - time.perf_counter()))
        self.expire(0)
        return time.perf_counter() - start

    def expire(self, timeout):
        """Requests waiting longer than Timeout become time-outs."""
        limit = time.perf_counter() - timeout
        with self.lock:
            for key in [k for k, t in self.sent.items() if t < limit]:
                del self.sent[key]
                self.errors["timeout"] = self.errors.get("timeout", 0) + 1

    def close(self):
        self.client.close()


class BrokerCounters:
    """The broker's $SYS counters of the packets (all kinds), bytes and
    PUBLISH packets it received."""

    TOPICS = ("$SYS/broker/messages/received", "$SYS/broker/bytes/received",
              "$SYS/broker/publish/messages/received")

    def __init__(self, port):
        self.cond = threading.Condition()
        self.values = {}
        # A long keep-alive and QoS 0: this client adds no packets of its own.
        self.client = Client(port, "chain-sys", [(t, 0) for t in self.TOPICS], self._value,
                             keep_alive=3600)
        self.client.wait_ready()

    def _value(self, topic, payload, props):
        with self.cond:
            self.values[topic] = (time.monotonic(), int(payload))
            self.cond.notify_all()

    def snapshot(self):
        """{topic: value} now. The broker publishes a counter only when it
        changed, once every sys_interval: wait that long after the last
        activity for a current figure."""
        with self.cond:
            return {t: v for t, (_, v) in self.values.items()}

    def close(self):
        self.client.close()
