#!/usr/bin/env bash
# Installs the Debian packages Zorbel builds with, when any is missing.
#   scripts/install-deps.sh             the Linux build and its tests
#   scripts/install-deps.sh --windows   also the Windows cross build and Wine
set -euo pipefail
# The program needs only the compiler and the standard library, and
# libmosquitto (found through pkg-config) for its optional cloud link. The
# tests, benchmarks and fuzz targets use well-kept parsers as oracles and
# yardsticks (nlohmann-json, expat, RapidJSON, http-parser, Python's
# jsonschema and Prometheus client) and clang's libFuzzer; the end-to-end
# tests load the index page in headless Chromium; the cloud link's tests
# run the mosquitto broker and its clients, with Paho's Python client as
# the point of sale.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libexpat1-dev rapidjson-dev libhttp-parser-dev
          clang libclang-rt-14-dev curl chromium python3-jsonschema
          python3-prometheus-client libmosquitto-dev mosquitto mosquitto-clients
          python3-paho-mqtt)
for arg in "$@"; do
  case "$arg" in
    # MinGW-w64 with the posix thread model (std::thread), Wine to run the
    # Windows test programs, GoogleTest's sources to build for Windows, and
    # makensis for the installer. Debian has no MinGW build of OpenSSL or
    # libmosquitto: scripts/build-windows-mqtt.sh builds them from their
    # source packages (apt-get source needs dpkg-dev; OpenSSL's build needs
    # perl and make), and its probe talks to the mosquitto broker, with
    # certificates made by the openssl tool.
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 googletest nsis
                          dpkg-dev perl make xz-utils mosquitto openssl) ;;
    *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi
