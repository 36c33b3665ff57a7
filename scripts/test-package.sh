#!/usr/bin/env bash
# Builds the Debian package in a build directory, checks it with lintian
# (no errors or warnings), installs it, checks what was installed (programs,
# manual pages, conffile, guides, unit, service user), that the installed bridge
# takes its configuration and state directories from the unit's environment,
# runs the installed service as its unit runs it (a sale through the
# emulator; with systemd as PID 1 also through systemctl), then purges it.
#   scripts/test-package.sh [build-dir]     (default: build; run as root)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sale_lib.sh
build_dir=${1:-build}
if [ "$(id -u)" -ne 0 ]; then echo "test-package: run as root" >&2; exit 1; fi
for p in lintian adduser; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$p"
done

cmake --build "$build_dir" -j "$(nproc)"
(cd "$build_dir" && rm -f zorbel_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build_dir"/zorbel_*.deb)
echo "== lintian $deb"
lintian --fail-on error,warning "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1

# The unit's process, without systemd: /usr/bin/zorbel with no argument, as
# the user zorbel with its groups (dialout for the serial line), from /, with
# the unit's umask and the environment systemd gives it, a notify socket of
# our own that must hear READY=1, against the installed emulator on a
# pseudo-terminal only the dialout group may open. A sale goes through, the
# status page answers, SIGTERM ends it with 0, and the answer journal is in
# the state directory beside the log.
service_as_unit() {
  local notify="$scratch/notify" heard="$scratch/notify.heard" state=/var/lib/zorbel
  chmod 755 "$scratch"
  /usr/bin/zorbel-emulator >"$scratch/emulator.out" 2>&1 &
  emulator=$!
  for _ in $(seq 50); do pty=$(head -n 1 "$scratch/emulator.out" 2>/dev/null); [ -n "$pty" ] && break; sleep 0.1; done
  [ -n "$pty" ] || { echo "the emulator did not start" >&2; exit 1; }
  chgrp dialout "$pty" && chmod 660 "$pty"
  port=""
  for p in $(seq 18300 18400); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
  done
  printf '<config><SerialPort>%s</SerialPort><HttpPort>%s</HttpPort><AllowedClients>127.0.0.1</AllowedClients></config>\n' \
    "$pty" "$port" >/etc/zorbel/proxyconfig.xml
  python3 - "$notify" "$heard" <<'PY' &
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o666)
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        out.write(s.recv(4096) + b"\n")
PY
  listener=$!
  for _ in $(seq 50); do [ -S "$notify" ] && break; sleep 0.1; done
  (cd / && umask 0027 && exec setpriv --reuid=zorbel --regid=zorbel --init-groups \
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin LANG=C.UTF-8 \
    USER=zorbel LOGNAME=zorbel HOME=/var/lib/zorbel SHELL=/usr/sbin/nologin \
    INVOCATION_ID=0123456789abcdef0123456789abcdef NOTIFY_SOCKET="$notify" \
    CONFIGURATION_DIRECTORY=/etc/zorbel STATE_DIRECTORY="$state" \
    /usr/bin/zorbel) >"$scratch/zorbel.out" 2>&1 &
  local bridge=$!
  for _ in $(seq 100); do grep -qx 'READY=1' "$heard" 2>/dev/null && break; kill -0 "$bridge" 2>/dev/null || break; sleep 0.1; done
  if ! grep -qx 'READY=1' "$heard" 2>/dev/null; then
    echo "the installed service never reported READY=1" >&2
    cat "$scratch/zorbel.out" "$state"/zorbel.log1.log >&2 2>/dev/null || true
    exit 1
  fi
  local answers
  answers=$(sale_run "http://127.0.0.1:$port/fiscal.json" quiet)
  for name in ConsultarEstado AbrirDocumento ImprimirItem ImprimirPago CerrarDocumento; do
    grep -q "\"$name\"" <<<"$answers" || { echo "no $name answer in: $answers" >&2; exit 1; }
  done
  if grep -q '"Error"' <<<"$answers"; then echo "the sale failed: $answers" >&2; exit 1; fi
  curl -s "http://127.0.0.1:$port/status.json" | grep -q '"CerrarDocumento"'
  kill -TERM "$bridge"
  local status=0
  wait "$bridge" || status=$?
  kill "$emulator" "$listener" 2>/dev/null || true
  wait "$emulator" "$listener" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "the service ended with $status after SIGTERM" >&2
    cat "$scratch/zorbel.out" "$state"/zorbel.log1.log >&2 2>/dev/null || true
    exit 1
  fi
  grep -qx 'STOPPING=1' "$heard"
  test -s "$state/journal1.dat" && test -e "$state/journal2.dat"
  test "$(stat -c %U "$state/journal1.dat")" = zorbel
  compgen -G "$state/zorbel.log*" >/dev/null
  ! compgen -G "/usr/bin/journal*" >/dev/null
  echo "installed service: READY=1, a sale, status, SIGTERM exit 0, journal in $state: passed"
}

cleanup() {
  for pid in ${emulator:-} ${listener:-}; do kill "$pid" 2>/dev/null || true; done
  dpkg --purge zorbel >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
scratch=$(mktemp -d)
trap cleanup EXIT
dpkg --purge zorbel >/dev/null 2>&1 || true
dpkg -i "$deb"

echo "== installed files"
for f in /usr/bin/zorbel /usr/bin/zorbel-cli /usr/bin/zorbel-emulator; do test -x "$f"; done
for p in zorbel zorbel-cli zorbel-emulator; do
  test -f "/usr/share/man/man1/$p.1.gz"
  if command -v man >/dev/null; then man "$p" >/dev/null; fi
done
test -f /etc/zorbel/proxyconfig.xml
grep -qx /etc/zorbel/proxyconfig.xml /var/lib/dpkg/info/zorbel.conffiles
for doc in README.md ARCHITECTURE.md docs/pos-api.md docs/operations.md docs/development.md; do
  test -f "/usr/share/doc/zorbel/$doc"
done
# The unit's and the manual pages' pointers lead to installed files.
for doc in $(sed -n 's/^Documentation=//p' /lib/systemd/system/zorbel.service | tr ' ' '\n' |
             sed -n 's|^file://||p') \
           $(zcat /usr/share/man/man1/zorbel*.1.gz | grep -o '/usr/share/doc/zorbel/[^ ]*'); do
  test -f "$doc" || { echo "a pointer to a missing document: $doc" >&2; exit 1; }
done
/usr/bin/zorbel-cli catalog | cmp - tests/data/catalog.txt
id -nG zorbel | tr ' ' '\n' | grep -qx dialout
echo "== systemd-analyze verify"
systemd-analyze verify /lib/systemd/system/zorbel.service

echo "== the unit's directories"
# A configuration the bridge refuses (no serial port): it stops with
# status 1 and its log line lands in the state directory, not here.
mkdir -p "$scratch/etc" "$scratch/state" "$scratch/cwd"
printf '<config><SerialPort></SerialPort></config>\n' > "$scratch/etc/proxyconfig.xml"
status=0
(cd "$scratch/cwd" && CONFIGURATION_DIRECTORY="$scratch/etc" STATE_DIRECTORY="$scratch/state" \
  timeout 10 /usr/bin/zorbel test >/dev/null 2>&1) || status=$?
test "$status" -eq 1
compgen -G "$scratch/state/zorbel.log*" >/dev/null
! compgen -G "$scratch/cwd/zorbel.log*" >/dev/null

echo "== the installed service, run as its unit runs it"
service_as_unit
if [ "$(ps -o comm= -p 1 2>/dev/null)" = systemd ]; then
  echo "== systemctl start zorbel"
  systemctl start zorbel
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.2; done
  sale_post "http://127.0.0.1:$port/fiscal.json" '{"ConsultarEstado":{}}' | grep -q '"ConsultarEstado"'
  systemctl stop zorbel
  systemctl is-active -q zorbel && { echo "zorbel still active after stop" >&2; exit 1; }
fi

echo "== purge"
dpkg --purge zorbel
test ! -e /usr/bin/zorbel
test ! -e /etc/zorbel/proxyconfig.xml
! getent passwd zorbel >/dev/null
echo "test-package: passed"
