#!/usr/bin/env bash
# Installs the library from a fresh build into a temporary prefix, builds the
# consumer project against that install through the CMake package and through
# pkg-config, runs both builds, and checks what the installed library exports.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=$(mktemp -d "${TMPDIR:-/tmp}/zrcomm-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
consumer_src=tests/install/consumer

fail() {
  echo "install-consumer: $*" >&2
  exit 1
}

echo "install-consumer: building and installing into $prefix"
# Installed as the README says: built for the default prefix, then put into
# another with --prefix, which the package files must follow.
cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZRCOMM_BUILD_TESTS=OFF -DZRCOMM_BUILD_TOOLS=OFF -DZRCOMM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
cmake --install "$work/build" --prefix "$prefix" >/dev/null

for header in records.h udppacket.h zrcomm.h catalogue.h export.h layouts.h log.h status.h \
  interfaces.h datagram.h retry.h endpoint.h discovery.h configure.h responder.h; do
  [ -f "$prefix/include/zrcomm/$header" ] || fail "header zrcomm/$header not installed"
done
library=$(find "$prefix" -name 'libzrcomm.so.1' -print -quit)
[ -n "$library" ] || fail "libzrcomm.so.1 not installed"
layer=$(find "$prefix" -name 'libzrcomm-discovery.so.1' -print -quit)
[ -n "$layer" ] || fail "libzrcomm-discovery.so.1 not installed"
pcdir=$(dirname "$(find "$prefix" -name zrcomm.pc -print -quit)")
[ -f "$pcdir/zrcomm.pc" ] || fail "zrcomm.pc not installed"

# Each build must use the installed library and nothing else.
uses_install() {
  ldd "$1" | grep -q "libzrcomm.so.1 => $prefix/" || fail "$1 does not load the installed library"
  ldd "$1" | grep -q "libzrcomm-discovery.so.1 => $prefix/" ||
    fail "$1 does not load the installed discovery layer"
}

echo "install-consumer: CMake package build"
cmake -S "$consumer_src" -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
uses_install "$work/consumer-cmake/zrcomm_consumer"
"$work/consumer-cmake/zrcomm_consumer"

echo "install-consumer: pkg-config build"
export PKG_CONFIG_LIBDIR="$pcdir"  # this install only, not the system's
pkg-config --exists zrcomm || fail "pkg-config does not find zrcomm"
[ "$(pkg-config --modversion zrcomm)" = 0.2.0 ] || fail "zrcomm.pc has the wrong version"
# shellcheck disable=SC2046  # the flags are meant to split into words
"${CXX:-c++}" -std=c++17 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags zrcomm) \
  "$consumer_src/main.cpp" -o "$work/consumer-pc" $(pkg-config --libs zrcomm) \
  -Wl,-rpath,"$(pkg-config --variable=libdir zrcomm)"
uses_install "$work/consumer-pc"
"$work/consumer-pc"

echo "install-consumer: exported symbols of $library"
readelf -d "$library" | grep -q 'SONAME.*\[libzrcomm\.so\.1\]' || fail "SONAME is not libzrcomm.so.1"
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  case "$lib" in
    libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.* | ld-linux*) ;;
    *) fail "depends on $lib beyond the C and C++ runtime" ;;
  esac
done
symbols=$(nm -DC --defined-only "$library")
for wanted in \
  'UDPPacket::UDPPacketCompose(' 'UDPPacket::AppendDataField(' 'UDPPacket::UDPPacketGet(' \
  'UDPPacket::AppendConfigZrHD(' 'UDPPacket::AppendPresetFields(' \
  'UDPUnpacket::UDPUnpacketParse(' 'UDPUnpacket::UDPUnpacketGet(' \
  'ZrCommSendSocket::BroadcastSend(' 'ZrCommSendSocket::UnicastSend(' \
  'ZrCommRecvSocket::Receive(' 'ZrCommRecvSocket::ZrCommRecvSocket(' \
  'ZrCommRequest::Reset(' 'ZrCommRequest::operator=(' 'ZrFindField(' 'ZrRequestFields(' \
  'ZrLayouts(' 'ZrFindLayout(' 'ZrHeaderFields(' 'ZrParseResultText(' 'ZrSetLogHandler(' \
  'ZrLogCollector::ZrLogCollector('; do
  grep -qF "$wanted" <<<"$symbols" || fail "public symbol $wanted is not exported"
done
for hidden in 'CalChkSum' 'zrcomm::detail'; do
  if grep -F "$hidden" <<<"$symbols"; then fail "internal symbol $hidden is exported"; fi
done
echo "install-consumer: exported symbols of $layer"
readelf -d "$layer" | grep -q 'SONAME.*\[libzrcomm-discovery\.so\.1\]' ||
  fail "SONAME is not libzrcomm-discovery.so.1"
for lib in $(readelf -d "$layer" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case "$lib" in
    libzrcomm.so.1 | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.* | ld-linux*) ;;
    *) fail "the discovery layer depends on $lib beyond libzrcomm and the runtime" ;;
  esac
done
layer_symbols=$(nm -DC --defined-only "$layer")
for wanted in 'ZrEndpoint::Open(' 'ZrEndpoint::Receive(' 'ZrDiscovery::Run(' 'ZrDiscovery::Step(' \
  'ZrConfigure(' 'ZrResponder::Step(' 'ZrSelectInterfaces(' 'ZrRetryTimes(' 'ZrDecoder::Decode('; do
  grep -qF "$wanted" <<<"$layer_symbols" || fail "public symbol $wanted is not exported"
done
echo "install-consumer: passed"
