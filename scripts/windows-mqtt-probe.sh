#!/usr/bin/env bash
# Proves that the Windows MQTT libraries in PREFIX (scripts/build-windows-mqtt.sh)
# work: builds scripts/windows-mqtt-probe.c against them with MinGW-w64,
# starts Debian's mosquitto on a free loopback port with TLS (a CA and a
# server certificate for 127.0.0.1 made here) and a password file, and runs
# the probe under Wine. The right password must complete the MQTT 5 round
# trip; a wrong one must be refused by the broker, and a broker whose
# certificate another CA signed must not be trusted.
#   scripts/windows-mqtt-probe.sh PREFIX WORKDIR
# Runs in $WINEPREFIX when it is set (the Windows suite's own), else in
# WORKDIR/wine-prefix. Skips, saying so and exiting 0, when the mosquitto
# broker is not installed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "$1")
work=$(realpath -m "$2")
say() { echo "windows-mqtt-probe: $*"; }

broker_program=$(command -v mosquitto || echo /usr/sbin/mosquitto)
if [ ! -x "$broker_program" ] || ! command -v mosquitto_passwd >/dev/null; then
  say "skipped: the mosquitto broker is not installed (apt-get install mosquitto)"
  exit 0
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

mkdir -p "$work"
exe=$work/windows-mqtt-probe.exe
x86_64-w64-mingw32-gcc-posix -std=c11 -O2 -Wall -Wextra -Werror -DLIBMOSQUITTO_STATIC \
  -I"$prefix/include" "$repo/scripts/windows-mqtt-probe.c" -o "$exe" \
  "$prefix/lib/libmosquitto_static.a" "$prefix/lib/libssl.a" "$prefix/lib/libcrypto.a" \
  -lws2_32 -lcrypt32 -lpthread -static

# The broker, started as root, reads its files as the mosquitto user: the
# folder and everything in it are readable by all (test keys only).
broker=$work/broker
rm -rf "$broker"
mkdir -m 755 "$broker"
(
  cd "$broker"
  ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -days 2 -subj "/CN=Zorbel probe CA" -keyout ca.key -out ca.crt
  openssl req -x509 "${ec[@]}" -days 2 -subj "/CN=Other CA" -keyout other.key -out other.crt
  openssl req "${ec[@]}" -subj "/CN=127.0.0.1" -keyout server.key -out server.csr
  printf 'subjectAltName=IP:127.0.0.1\n' >san.ext
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile san.ext -out server.crt
  mosquitto_passwd -b -c passwd probe 'clave de prueba'
  chmod 644 ./*
) >"$work/certificates.log" 2>&1
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$broker/mosquitto.conf" <<EOF
per_listener_settings false
allow_anonymous false
password_file $broker/passwd
persistence false
log_dest stderr
listener $port 127.0.0.1
cafile $broker/ca.crt
certfile $broker/server.crt
keyfile $broker/server.key
EOF
chmod 644 "$broker/mosquitto.conf"
"$broker_program" -c "$broker/mosquitto.conf" >"$work/broker.log" 2>&1 &
broker_pid=$!
own_wine=
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$work/wine-prefix
  own_wine=1
fi
export WINEDEBUG=-all
if [ -n "$own_wine" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi
stop() {
  kill "$broker_pid" 2>/dev/null || true
  [ -z "$own_wine" ] || "$wineserver" -k 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$broker_pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$broker_pid" 2>/dev/null; then
  say "the broker did not start: $(tail -3 "$work/broker.log")" >&2
  exit 1
fi

probe() {  # probe <password> [CA]: runs the probe, output to WORKDIR/probe.out
  (cd "$work" && timeout 120 "$wine" ./windows-mqtt-probe.exe 127.0.0.1 "$port" \
    "Z:$broker/${2:-ca.crt}" probe "$1") >"$work/probe.out" 2>&1
}
code=0
probe 'clave de prueba' || code=$?
if [ "$code" -ne 0 ]; then
  say "failed (exit $code): $(tr -d '\r' <"$work/probe.out")" >&2
  say "broker log: $(tail -5 "$work/broker.log")" >&2
  exit 1
fi
tr -d '\r' <"$work/probe.out"
code=0
probe 'otra clave' || code=$?
if [ "$code" -ne 3 ]; then
  say "a wrong password was not refused by the broker (exit $code): $(tr -d '\r' <"$work/probe.out")" >&2
  exit 1
fi
say "a wrong password: $(tr -d '\r' <"$work/probe.out" | sed 's/^windows-mqtt-probe: //')"
code=0
probe 'clave de prueba' other.crt || code=$?
if [ "$code" -ne 1 ]; then
  say "a broker certificate from another CA was trusted (exit $code): $(tr -d '\r' <"$work/probe.out")" >&2
  exit 1
fi
say "a broker certificate from another CA: $(tr -d '\r' <"$work/probe.out" | sed 's/^windows-mqtt-probe: //')"
say "$(basename "$exe") is $(stat -c %s "$exe") bytes: passed"
