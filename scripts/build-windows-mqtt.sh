#!/usr/bin/env bash
# Builds static OpenSSL and libmosquitto for 64-bit Windows with MinGW-w64,
# from Debian's own source packages (Debian ships no MinGW build of either),
# for the Windows program's MQTT link.
#   scripts/build-windows-mqtt.sh [PREFIX]      (default build-win/mqtt-prefix)
#
# PREFIX then holds
#   include/mosquitto.h include/mqtt_protocol.h include/openssl/*.h
#   lib/libmosquitto_static.a lib/libssl.a lib/libcrypto.a
#   share/licenses/{openssl,mosquitto}/   the licences a shipped program carries
#   zorbel-mqtt.stamp                     what it was built from
# A program links them with -DLIBMOSQUITTO_STATIC and
#   libmosquitto_static.a libssl.a libcrypto.a -lws2_32 -lcrypt32 -lpthread -static
#
# Cached at two levels. PREFIX's stamp records the Debian source versions and
# a checksum of this script, the toolchain file and the MinGW-w64 compiler
# and runtime packages: when they are the ones apt would use now, nothing is
# done. Otherwise a finished build is copied from the machine-wide cache
# $ZORBEL_MQTT_CACHE (default /var/cache/zorbel-mingw-mqtt, one folder per
# stamp, the newest three kept; empty: no machine-wide cache), so a fresh
# build folder does not build again. Only when neither holds it are the
# sources fetched (adding deb-src to apt's sources and updating the lists if
# needed, which takes root) and built: about four minutes on two cores.
# Prints one line saying which of the three happened. Exits nonzero when the
# libraries could not be had; the build log is then PREFIX.log.
set -euo pipefail
self=$(realpath "${BASH_SOURCE[0]}")
repo=$(dirname "$(dirname "$self")")
prefix=$(realpath -m "${1:-$repo/build-win/mqtt-prefix}")
cache=${ZORBEL_MQTT_CACHE-/var/cache/zorbel-mingw-mqtt}
jobs=${ZORBEL_MQTT_JOBS:-$(nproc 2>/dev/null || echo 2)}
host=x86_64-w64-mingw32
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
stamp_name=zorbel-mqtt.stamp
win_ssl='C:/Program Files/Common Files/SSL'
win_lib='C:/Program Files/OpenSSL/lib'
log=$prefix.log
started=$(date +%s%N)
say() { echo "build-windows-mqtt: $*"; }
elapsed() {
  local ms=$((($(date +%s%N) - started) / 1000000))
  printf '%d.%02d s' $((ms / 1000)) $((ms % 1000 / 10))
}

# What the build depends on besides the sources: this script, the toolchain
# file and the compiler and runtime that compile and link it.
tools_line() {
  local sums compilers
  sums=$(cat "$self" "$toolchain" | sha256sum | cut -c1-16)
  compilers=$(dpkg-query -W -f='${Package}=${Version} ' gcc-mingw-w64-x86-64-posix \
    mingw-w64-x86-64-dev 2>/dev/null || true)
  echo "tools $sums $compilers"
}

# apt's view of the archive: the versions below change only when this does.
apt_state() {
  # Files that do not exist are left out (stat fails on them: hence || true).
  { cat /var/lib/apt/lists/*Release 2>/dev/null || true
    stat -c '%n %s %Y' /etc/apt/sources.list /etc/apt/sources.list.d/* \
      /etc/apt/preferences /etc/apt/preferences.d/* 2>/dev/null || true
  } | sha256sum | cut -c1-16
}

# The source version apt-get source would fetch for each package: the
# candidate of the binary package of the same name (less a binary-only
# rebuild's +bN).
source_versions() {
  apt-cache policy openssl mosquitto 2>/dev/null | awk '
    /^[^ ].*:$/ { name = substr($1, 1, length($1) - 1) }
    /^ *Candidate:/ && $2 != "(none)" { sub(/\+b[0-9]+$/, "", $2); print name, $2 }'
}

stamp_text() {  # stamp_text <versions>
  echo "$1"
  tools_line
}

complete() {  # complete <folder>: the stamp and every file a link needs
  local f
  for f in "$stamp_name" zorbel-mqtt.sources include/mosquitto.h include/mqtt_protocol.h \
    include/openssl/ssl.h lib/libmosquitto_static.a lib/libssl.a lib/libcrypto.a; do
    [ -s "$1/$f" ] || return 1
  done
}

fresh() {  # fresh <folder> <stamp text>
  complete "$1" && [ "$(cat "$1/$stamp_name")" = "$2" ]
}

# Replaces PREFIX with a copy of a finished folder, in one rename. (Called
# where a failure is tested, so each step checks the one before.)
install_prefix() {  # install_prefix <folder>
  local next=$prefix.new.$$
  rm -rf "$next" && mkdir -p "$(dirname "$prefix")" && cp -a "$1" "$next" &&
    rm -rf "$prefix" && mv "$next" "$prefix"
}

remember_apt_state() { apt_state >"$prefix/apt-state"; }
# The source versions a folder's libraries were built from.
built_from() { tr '\n' ' ' <"$1/zorbel-mqtt.sources" | sed 's/ $//'; }

# The quick answer: the stamp's tools are today's and apt's lists have not
# changed since the versions were last checked.
tools=$(tools_line)
if complete "$prefix" && [ "$(tail -1 "$prefix/$stamp_name")" = "$tools" ] &&
  [ "$(cat "$prefix/apt-state" 2>/dev/null)" = "$(apt_state)" ]; then
  say "cached: $prefix is up to date ($(built_from "$prefix")); nothing to do ($(elapsed))"
  exit 0
fi

versions=$(source_versions)
if [ "$(wc -l <<<"$versions")" -ne 2 ]; then
  say "apt knows no candidate of openssl and mosquitto (run apt-get update)" >&2
  exit 1
fi
stamp=$(stamp_text "$versions")
if fresh "$prefix" "$stamp"; then
  remember_apt_state
  say "cached: $prefix is up to date ($(built_from "$prefix")); nothing to do ($(elapsed))"
  exit 0
fi

# A machine-wide cache this user cannot write (root's) is not used.
if [ -n "$cache" ] && { ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; }; then
  cache=
fi
entry() { echo "$cache/$(sha256sum <<<"$1" | cut -c1-16)"; }
from_cache() {  # from_cache <stamp text>: copies a cached build into PREFIX
  [ -n "$cache" ] || return 1
  local e
  e=$(entry "$1")
  (flock -s 9 && fresh "$e" "$1" && install_prefix "$e") 9>"$cache/.lock" || return 1
  remember_apt_state &&
    say "cached: copied into $prefix from $e ($(built_from "$prefix")) ($(elapsed))"
}
from_cache "$stamp" && exit 0

# Debian 12 lists only binary packages by default: add the source packages
# of the same archives (deb822 Types, or deb-src twins of one-line entries).
add_deb_src() {
  local f=/etc/apt/sources.list.d/debian.sources one_line=/etc/apt/sources.list
  if [ -f "$f" ]; then
    sed -i '/^Types:/{/deb-src/!s/$/ deb-src/}' "$f"
  fi
  if [ -f "$one_line" ] && grep -q '^deb ' "$one_line" && ! grep -q '^deb-src ' "$one_line"; then
    sed -n 's/^deb /deb-src /p' "$one_line" >/etc/apt/sources.list.d/zorbel-deb-src.list
  fi
}

has_sources() {  # has_sources <versions>: apt can fetch each of them
  local name version
  while read -r name version; do
    # grep reads to the end (no -q): an early exit would fail the pipe.
    apt-cache showsrc --only-source "$name" 2>/dev/null |
      grep -xF "Version: $version" >/dev/null || return 1
  done <<<"$1"
}

# The source versions apt lists for a package up to a version, newest first.
versions_down_from() {  # versions_down_from <name> <version>
  local v sorted=() i
  for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p'); do
    dpkg --compare-versions "$v" le "$2" || continue
    i=0
    while [ $i -lt ${#sorted[@]} ] && dpkg --compare-versions "${sorted[$i]}" gt "$v"; do
      i=$((i + 1))
    done
    sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
  done
  echo "${sorted[@]}"
}

# Fetches and unpacks (with Debian's patches) the wanted version of a source
# package or, when the archive no longer serves all of its files (a mirror
# behind its lists), the newest older one it does; records which.
fetch() {  # fetch <name> <version>
  local v
  for v in $(versions_down_from "$1" "$2"); do
    rm -rf "$1"-*/
    if apt-get source -q --only-source "$1=$v"; then
      echo "$1 $v" >>"$out/zorbel-mqtt.sources"
      return 0
    fi
  done
  return 1
}

# Fetches and builds into <work>/out (run with errexit in force).
build() {  # build <work> <versions>
  local work=$1 stage=$1/openssl-install out=$1/out name version
  cd "$work"
  mkdir -p "$out"
  while read -r name version; do
    fetch "$name" "$version"
  done <<<"$2"
  local ossl=(openssl-*/) mosq=(mosquitto-*/)
  [ ${#ossl[@]} -eq 1 ] && [ ${#mosq[@]} -eq 1 ] && [ -d "$ossl" ] && [ -d "$mosq" ]
  # OpenSSL: the static libraries and headers only. The folders compiled in
  # for its configuration file, engines and providers are those of the
  # official Windows builds, which only administrators can write: a folder
  # under the build's prefix would be C:\tmp\... on the shop's computer,
  # where any user could plant a configuration that loads code into the
  # service. (Given to make: Configure takes C:/... for a relative path.)
  (cd "$ossl" &&
    ./Configure mingw64 --cross-compile-prefix=$host- no-shared no-tests \
      --prefix="$stage" --libdir=lib &&
    make -j"$jobs" build_libs OPENSSLDIR="$win_ssl" ENGINESDIR="$win_lib/engines-3" \
      MODULESDIR="$win_lib/ossl-modules" &&
    make install_dev)
  # libmosquitto: the project's own MinGW-w64 toolchain, with OpenSSL's
  # folder as a second find root. Only the static library: the shared one
  # wants a hard-coded pthreads path of the upstream Windows build.
  printf 'include("%s")\nlist(APPEND CMAKE_FIND_ROOT_PATH "%s")\n' "$toolchain" "$stage" \
    >"$work/toolchain.cmake"
  cmake -S "$mosq" -B build-mosquitto -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DWITH_STATIC_LIBRARIES=ON \
    -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF \
    -DDOCUMENTATION=OFF -DWITH_CJSON=OFF -DWITH_TLS=ON -DOPENSSL_ROOT_DIR="$stage" \
    -DOPENSSL_USE_STATIC_LIBS=ON -DWITH_THREADING=ON
  cmake --build build-mosquitto -j "$jobs" --target libmosquitto_static

  mkdir -p "$out/include" "$out/lib" "$out/share/licenses/openssl" "$out/share/licenses/mosquitto"
  cp -a "$stage/include/openssl" "$out/include/"
  cp "$mosq"include/mosquitto.h "$mosq"include/mqtt_protocol.h "$out/include/"
  cp "$stage/lib/libssl.a" "$stage/lib/libcrypto.a" build-mosquitto/lib/libmosquitto_static.a \
    "$out/lib/"
  cp "$ossl"LICENSE.txt "$ossl"debian/copyright "$out/share/licenses/openssl/"
  cp "$mosq"LICENSE.txt "$mosq"epl-v20 "$mosq"edl-v10 "$mosq"debian/copyright \
    "$out/share/licenses/mosquitto/"
}

mkdir -p "$(dirname "$prefix")"
exec 8>"$prefix.lock"
flock 8  # one build of this PREFIX at a time
: >"$log"
if ! has_sources "$versions"; then
  if [ "$(id -u)" -ne 0 ]; then
    say "apt lists no source package for $(tr '\n' ' ' <<<"$versions")(add deb-src" \
      "and run apt-get update as root)" >&2
    exit 1
  fi
  say "adding deb-src to apt's sources and updating the lists"
  add_deb_src
  apt-get update -q >>"$log" 2>&1
  versions=$(source_versions)
  stamp=$(stamp_text "$versions")
  from_cache "$stamp" && exit 0
  if ! has_sources "$versions"; then
    say "apt still lists no source package for $(tr '\n' ' ' <<<"$versions")" >&2
    exit 1
  fi
fi

say "not cached: building $(tr '\n' ' ' <<<"$versions")from Debian's source packages for MinGW-w64 (log: $log)"
work=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-mingw-mqtt.XXXXXX")
trap 'rm -rf "$work"' EXIT
set +e
(
  set -e
  build "$work" "$versions"
) >>"$log" 2>&1
built=$?
set -e
if [ "$built" -ne 0 ]; then
  tail -25 "$log" >&2
  say "the build failed; the whole log is $log" >&2
  exit 1
fi
echo "$stamp" >"$work/out/$stamp_name"
install_prefix "$work/out"
remember_apt_state
if [ "$(cat "$prefix/zorbel-mqtt.sources")" != "$versions" ]; then
  say "warning: the archive does not serve every file of $(tr '\n' ' ' <<<"$versions")-" \
    "built $(built_from "$prefix") instead" >&2
fi
if [ -n "$cache" ]; then
  (
    flock 9
    e=$(entry "$stamp")
    if ! fresh "$e" "$stamp"; then
      rm -rf "$e" "$e.new"
      cp -a "$work/out" "$e.new"
      mv "$e.new" "$e"
    fi
    # The newest three builds stay (other branches may build other ones).
    ls -1dt "$cache"/*/ 2>/dev/null | tail -n +4 | xargs -r rm -rf
  ) 9>"$cache/.lock"
fi
say "built $(built_from "$prefix") into $prefix$([ -n "$cache" ] && echo " (and $cache)") in $(elapsed)"
