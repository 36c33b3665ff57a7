#!/usr/bin/python3
"""The cloud point of sale of the cloud link's tests: an MQTT 5 client of
another implementation (Eclipse Paho's Python client, Debian's
python3-paho-mqtt) that sends command requests to the bridge's broker and
reports what comes back, one JSON object per line on standard output.

    pos_client.py request --port P --topic T --response-topic R
                  --correlation TEXT --content-type CT --payload TEXT ...
        publishes one request (QoS 1) and waits for the answer that carries
        its Correlation Data; with --resend-every S it publishes the same
        request again after every S seconds without an answer, as a client
        must. Prints {"answer": ...} or {"timeout": true}, and with
        --watch FILTER every other message seen under FILTER.
    pos_client.py watch --port P --topic FILTER --seconds S [--count N]
        prints every message that arrives under FILTER (retained ones
        first) for S seconds or until N have come.

Connection options: --port, --tls-ca FILE (TLS to 127.0.0.1), --user,
--password. Run it with Debian's /usr/bin/python3, which sees the package.
"""
import argparse
import binascii
import json
import sys
import threading
import time

import paho.mqtt.client as mqtt
from paho.mqtt.packettypes import PacketTypes
from paho.mqtt.properties import Properties
from paho.mqtt.subscribeoptions import SubscribeOptions


def describe(message):
    props = getattr(message, "properties", None)
    out = {
        "topic": message.topic,
        "payload": message.payload.decode("latin-1"),
        "size": len(message.payload),
        "retain": bool(message.retain),
        "qos": message.qos,
    }
    if props is not None:
        if hasattr(props, "CorrelationData"):
            out["correlation"] = props.CorrelationData.decode("latin-1")
        if hasattr(props, "ContentType"):
            out["content_type"] = props.ContentType
        if hasattr(props, "UserProperty"):
            out["user"] = {k: v for k, v in props.UserProperty}
    return out


class Client:
    def __init__(self, args):
        self.args = args
        self.client = mqtt.Client(client_id="", protocol=mqtt.MQTTv5)
        if args.user:
            self.client.username_pw_set(args.user, args.password)
        if args.tls_ca:
            self.client.tls_set(ca_certs=args.tls_ca)
        self.lock = threading.Lock()
        self.seen = []
        self.subscribed = threading.Event()
        self.client.on_message = self.on_message
        self.client.on_subscribe = lambda c, u, mid, rc, p: self.subscribed.set()

    def on_message(self, client, userdata, message):
        with self.lock:
            self.seen.append(describe(message))

    def connect(self, filters):
        self.client.connect("127.0.0.1", self.args.port, keepalive=30)
        self.client.loop_start()
        for f in filters:
            self.subscribed.clear()
            self.client.subscribe(f, options=SubscribeOptions(qos=1))
            if not self.subscribed.wait(10):
                raise SystemExit("no SUBACK for " + f)

    def close(self):
        self.client.disconnect()
        self.client.loop_stop()

    def taken(self):
        with self.lock:
            seen, self.seen = self.seen, []
        return seen


def request_properties(args):
    props = Properties(PacketTypes.PUBLISH)
    if args.response_topic:
        props.ResponseTopic = args.response_topic
    if args.correlation is not None:
        props.CorrelationData = args.correlation.encode("latin-1")
    if args.correlation_hex is not None:
        props.CorrelationData = binascii.unhexlify(args.correlation_hex)
    if args.content_type:
        props.ContentType = args.content_type
    if args.expiry is not None:
        props.MessageExpiryInterval = args.expiry
    return props


def payload_of(args):
    if args.payload_size:
        return b"x" * args.payload_size
    return args.payload.encode("utf-8")


def run_request(args):
    c = Client(args)
    filters = [args.response_topic] if args.response_topic else []
    if args.watch:
        filters.append(args.watch)
    c.connect(filters)
    props = request_properties(args)
    key = props.CorrelationData if hasattr(props, "CorrelationData") else None
    payload = payload_of(args)
    end = time.monotonic() + args.timeout
    sends = 0
    answer = None
    others = []
    while answer is None and time.monotonic() < end:
        c.client.publish(args.topic, payload, qos=1, retain=args.retain, properties=props)
        sends += 1
        print(json.dumps({"sent": sends, "at": time.time()}), flush=True)
        until = min(end, time.monotonic() + (args.resend_every or args.timeout))
        while answer is None and time.monotonic() < until:
            for m in c.taken():
                is_answer = m["topic"] == args.response_topic and (
                    key is None or m.get("correlation", "").encode("latin-1") == key)
                if is_answer and answer is None:
                    answer = m
                else:
                    others.append(m)
            time.sleep(0.02)
        if not args.resend_every:
            break
    if answer is not None and args.linger:
        time.sleep(args.linger)
        others.extend(c.taken())
    c.close()
    for m in others:
        print(json.dumps({"other": m}), flush=True)
    print(json.dumps({"answer": answer} if answer else {"timeout": True, "sends": sends}),
          flush=True)


def run_watch(args):
    c = Client(args)
    c.connect([args.topic])
    end = time.monotonic() + args.seconds
    count = 0
    while time.monotonic() < end and (not args.count or count < args.count):
        for m in c.taken():
            print(json.dumps({"message": m}), flush=True)
            count += 1
        time.sleep(0.02)
    c.close()


def run_publish(args):
    c = Client(args)
    c.connect([])
    info = c.client.publish(args.topic, payload_of(args), qos=1, retain=args.retain,
                            properties=request_properties(args))
    info.wait_for_publish(10)
    c.close()
    print(json.dumps({"published": info.is_published()}), flush=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["request", "watch", "publish"])
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--tls-ca")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--topic", required=True)
    p.add_argument("--response-topic")
    p.add_argument("--correlation")
    p.add_argument("--correlation-hex")
    p.add_argument("--content-type")
    p.add_argument("--expiry", type=int)
    p.add_argument("--payload", default="")
    p.add_argument("--payload-size", type=int, default=0)
    p.add_argument("--retain", action="store_true")
    p.add_argument("--timeout", type=float, default=5.0)
    p.add_argument("--resend-every", type=float, default=0.0)
    p.add_argument("--linger", type=float, default=0.0)
    p.add_argument("--watch")
    p.add_argument("--seconds", type=float, default=2.0)
    p.add_argument("--count", type=int, default=0)
    args = p.parse_args()
    {"request": run_request, "watch": run_watch, "publish": run_publish}[args.mode](args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
