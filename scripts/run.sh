#!/usr/bin/env bash
# Builds Zorbel and shows the bridge at work without hardware: starts
# zorbel-emulator on a new pseudo-terminal and `zorbel test` against it on a
# free local port (in a scratch directory with its own proxyconfig.xml),
# sends a short sale through HTTP with curl printing each request and
# answer, prints the receipt the emulated controller printed for it, then
# keeps serving (the paper roll live in a browser too) until Ctrl-C. With
# --once it ends after the sale. Installs the Debian packages it needs when
# run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

once=0
[ "${1:-}" = "--once" ] && once=1

bash scripts/install-deps.sh
command -v curl >/dev/null || { echo "curl is needed (apt-get install curl)" >&2; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target zorbel zorbel-emulator

scratch=$(mktemp -d)
source scripts/bridge_lib.sh
cleanup() {
  bridge_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

bridge_start --paper "$root/build" "$scratch" 18080 "<AllowedClients>127.0.0.1</AllowedClients>"
echo "emulator on $pty (paper roll on $paper_url); bridge on http://127.0.0.1:$port/"

source scripts/sale_lib.sh
sale_run "http://127.0.0.1:$port/fiscal.json"

# The emulator writes each document as it finishes it, before it answers.
receipt=$(ls "$paper_dir"/*.txt 2>/dev/null | tail -n 1)
if [ -n "$receipt" ]; then
  echo "The receipt the controller printed ($(basename "$receipt")):"
  echo
  cat "$receipt"
  echo
else
  echo "The controller printed no receipt: see the answers above." >&2
fi

[ "$once" = 1 ] && exit 0

echo "Serving. The log: http://127.0.0.1:$port/"
echo "The paper roll: $paper_url"
echo "Try: curl -s -H 'Content-Type: application/json' --data '{\"ConsultarEstado\":{}}' http://127.0.0.1:$port/fiscal.json"
echo "Ctrl-C ends."
wait "$bridge" || true
