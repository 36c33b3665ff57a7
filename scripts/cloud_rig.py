"""What the cloud scripts share (cloud-soak.py, cloud-latency.py,
cloud-chain.py, cloud-endurance.py): Debian's
mosquitto broker in a scratch directory (a plain loopback listener, a
password file, no anonymous clients, no persistence), the bridge started
with a <Cloud> section for it, and an MQTT 5 point of sale (Paho, Debian's
python3-paho-mqtt) that publishes one request and waits for the answer with
its Correlation Data. Run with Debian's /usr/bin/python3."""

import os
import socket
import subprocess
import threading
import time

import paho.mqtt.client as mqtt
from paho.mqtt.packettypes import PacketTypes
from paho.mqtt.properties import Properties
from paho.mqtt.subscribeoptions import SubscribeOptions

from soak import Bridge, free_port

USER = "pos"
PASSWORD = "soak-secret"
PREFIX = "zorbel/soak"


def wait_listening(port, proc, what, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            if proc.poll() is not None:
                raise RuntimeError(what + " ended at start")
            time.sleep(0.05)
    raise RuntimeError(what + " did not listen")


class Broker:
    """mosquitto on a free loopback port; its files readable by the
    broker's own user (it drops to "mosquitto" when started as root)."""

    def __init__(self, scratch, extra=""):
        self.dir = os.path.join(scratch, "broker")
        os.makedirs(self.dir)
        os.chmod(scratch, 0o755)
        os.chmod(self.dir, 0o755)
        self.port = free_port()
        passwords = os.path.join(self.dir, "passwords")
        subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, USER, PASSWORD], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.chmod(passwords, 0o644)
        self.config = os.path.join(self.dir, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write("per_listener_settings false\nallow_anonymous false\n"
                    f"password_file {passwords}\npersistence false\nset_tcp_nodelay true\n"
                    f"{extra}listener {self.port} 127.0.0.1\n")
        self.proc = None
        self.restarts = 0

    def start(self):
        log = open(os.path.join(self.dir, "broker.log"), "ab")
        self.proc = subprocess.Popen(["mosquitto", "-c", self.config], stdout=log,
                                     stderr=subprocess.STDOUT)
        wait_listening(self.port, self.proc, "the broker")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)

    def restart(self):
        self.stop()
        self.start()
        self.restarts += 1


def cloud_bridge(build, scratch, pty, http_port, broker, max_age=30, prefix=PREFIX,
                 client_id=None, keep_alive=None, copy=True):
    """The bridge of soak.py with a <Cloud> section for Broker; ClientId and
    KeepAlive only when given (the bridge's defaults otherwise). Copy=False
    runs the build's program in place, so that many bridges share its pages."""
    bridge = Bridge(build, scratch, pty, http_port, 4 << 20, copy=copy)
    extra = f"<ClientId>{client_id}</ClientId>" if client_id else ""
    extra += f"<KeepAlive>{keep_alive}</KeepAlive>" if keep_alive else ""
    with open(os.path.join(scratch, "proxyconfig.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<config>\n'
                f"  <SerialPort>{pty}</SerialPort>\n  <BaudRate>9600</BaudRate>\n"
                f"  <HttpPort>{http_port}</HttpPort>\n  <DebugLevel>0</DebugLevel>\n"
                "  <ControllerName>caja1</ControllerName>\n"
                f"  <Cloud><Broker>mqtt://127.0.0.1:{broker.port}</Broker>"
                f"<TopicPrefix>{prefix}</TopicPrefix><Username>{USER}</Username>"
                f"<Password>{PASSWORD}</Password><MaxCommandAge>{max_age}</MaxCommandAge>"
                f"{extra}</Cloud>\n</config>\n")
    return bridge


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


class Pos:
    """One cloud point of sale: its own connection and Response Topic;
    request() publishes and waits. Reconnects by itself (Paho's loop)."""

    def __init__(self, port, name):
        self.topic = f"{PREFIX}/caja1/request"
        self.replies = f"pos/{name}/replies"
        self.cond = threading.Condition()
        self.answers = {}
        self.printed = set()  # keys with an answer 200 without an error
        self.ready = False
        self.client = mqtt.Client(client_id=f"pos-{name}", protocol=mqtt.MQTTv5)
        self.client.username_pw_set(USER, PASSWORD)
        self.client.on_connect = self._connected
        self.client.on_disconnect = self._disconnected
        self.client.on_subscribe = self._subscribed
        self.client.on_message = self._message
        self.client.reconnect_delay_set(0.2, 2)
        self.client.connect("127.0.0.1", port, keepalive=10)
        self.client.loop_start()

    def _connected(self, client, userdata, flags, rc, properties=None):
        # Without it a request written right after the last answer's PUBACK
        # waits for the broker's delayed ACK (Nagle's algorithm): 40 ms.
        sock = client.socket()
        if isinstance(sock, socket.socket):
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client.subscribe(self.replies, options=SubscribeOptions(qos=1))

    def _disconnected(self, client, userdata, rc, properties=None):
        with self.cond:
            self.ready = False

    def _subscribed(self, client, userdata, mid, rc, properties=None):
        with self.cond:
            self.ready = True
            self.cond.notify_all()

    def _message(self, client, userdata, message):
        props = message.properties
        key = props.CorrelationData.decode("latin-1") if hasattr(props, "CorrelationData") else ""
        user = dict(props.UserProperty) if hasattr(props, "UserProperty") else {}
        answer = (int(user.get("Zorbel-Status", "0")), message.payload.decode("utf-8", "replace"),
                  user.get("Zorbel-Replayed") == "1")
        with self.cond:
            self.answers[key] = answer
            # Any copy's success counts, also one that comes after the
            # till stopped waiting for it.
            if answer[0] == 200 and '"Error"' not in answer[1]:
                self.printed.add(key)
            self.cond.notify_all()

    def request(self, key, document, timeout, expiry=None):
        """(status, payload, replayed), or None after Timeout seconds."""
        end = time.monotonic() + timeout
        with self.cond:
            self.answers.pop(key, None)
            while not self.ready and time.monotonic() < end:
                self.cond.wait(end - time.monotonic())
            if not self.ready:
                return None
        props = Properties(PacketTypes.PUBLISH)
        props.ResponseTopic = self.replies
        props.CorrelationData = key.encode("latin-1")
        props.ContentType = "application/json"
        if expiry is not None:
            props.MessageExpiryInterval = expiry
        self.client.publish(self.topic, document.encode(), qos=1, properties=props)
        with self.cond:
            while key not in self.answers and time.monotonic() < end:
                self.cond.wait(end - time.monotonic())
            return self.answers.pop(key, None)

    def succeeded(self, key, seconds=0):
        """True once any copy of Key was answered 200 without an error,
        waiting up to Seconds for it."""
        end = time.monotonic() + seconds
        with self.cond:
            while key not in self.printed and time.monotonic() < end:
                self.cond.wait(end - time.monotonic())
            return key in self.printed

    def close(self):
        self.client.disconnect()
        self.client.loop_stop()
