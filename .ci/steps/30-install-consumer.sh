#!/usr/bin/env bash
# Runs the README's install and consumer commands exactly as the README shows
# them (the blocks after its "install-check" markers), in a copy of the source
# tree and with a temporary prefix in place of /opt/zrcomm, then checks that
# the consumers use the install and what the installed libraries export.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=$(mktemp -d "${TMPDIR:-/tmp}/zrcomm-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
src="$work/src"

fail() {
  echo "install-consumer: $*" >&2
  exit 1
}

# readme_block NAME: the fenced block after "<!-- install-check: NAME -->".
readme_block() {
  awk -v marker="<!-- install-check: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' README.md
}

# The README's commands run from a source tree of their own, so that their
# build directory is not this one's.
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    [ -e "$file" ] && cp --parents -- "$file" "$src/"
  done

script="$work/readme-commands.sh"
{
  echo 'set -euo pipefail'
  for block in install cmake pkg-config; do
    commands=$(readme_block "$block")
    [ -n "$commands" ] || fail "the README has no install-check block '$block'"
    echo "echo 'install-consumer: README block $block'"
    echo "$commands"
  done
} >"$script"
# The one line that is not run as written: the prefix, which CI keeps private.
grep -qx 'prefix=/opt/zrcomm' "$script" || fail "the README's install block sets no prefix=/opt/zrcomm"
sed -i "s|^prefix=/opt/zrcomm\$|prefix='$prefix'|" "$script"
echo "install-consumer: running the README's commands with prefix=$prefix"
(cd "$src" && bash "$script") || fail "the README's commands failed"

# Every public header is installed, names its library on its first line, and
# compiles on its own against the install (the compiles run side by side).
for path in include/zrcomm/*.h; do
  header=${path##*/}
  installed="$prefix/include/zrcomm/$header"
  [ -f "$installed" ] || fail "header zrcomm/$header not installed"
  head -n 1 "$installed" | grep -Eq '^// libzrcomm(-discovery)?( and libzrcomm-discovery)?\b' ||
    fail "zrcomm/$header does not say on its first line which library it belongs to"
done
# shellcheck disable=SC2016
printf '%s\n' include/zrcomm/*.h | xargs -P "$(nproc)" -n 1 bash -c '
  echo "#include <zrcomm/${1##*/}>" |
    c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$0/include" -x c++ - ||
    { echo "install-consumer: zrcomm/${1##*/} does not compile on its own" >&2; exit 255; }' \
  "$prefix" || fail "a header does not compile on its own"
library=$(find "$prefix" -name 'libzrcomm.so.1' -print -quit)
[ -n "$library" ] || fail "libzrcomm.so.1 not installed"
layer=$(find "$prefix" -name 'libzrcomm-discovery.so.3' -print -quit)
[ -n "$layer" ] || fail "libzrcomm-discovery.so.3 not installed"
pcdir=$(dirname "$(find "$prefix" -name zrcomm.pc -print -quit)")
[ -f "$pcdir/zrcomm.pc" ] || fail "zrcomm.pc not installed"

# Each build must use the installed library and nothing else.
uses_install() {
  ldd "$1" | grep -q "libzrcomm.so.1 => $prefix/" || fail "$1 does not load the installed library"
  ldd "$1" | grep -q "libzrcomm-discovery.so.3 => $prefix/" ||
    fail "$1 does not load the installed discovery layer"
}

uses_install "$src/myapp/build/zrcomm_consumer"
uses_install "$src/myapp/myapp"
# A program that calls only the discovery layer, linked --as-needed, records
# only libzrcomm-discovery.so.3: it starts from this prefix, outside the
# loader's paths, only because that library finds the core beside itself.
# Built by both routes, as a stranger would build it.
finder="$work/finder"
cp -r tests/install/finder "$finder"
cmake -S "$finder" -B "$finder/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
  fail "the discovery-only program does not configure against the install"
cmake --build "$finder/build" >/dev/null || fail "the discovery-only program does not build"
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir zrcomm)
[ "$libdir" = "$(realpath -m "$libdir")" ] || fail "pkg-config's libdir $libdir is not normalised"
[ "$libdir" = "$(dirname "$layer")" ] || fail "pkg-config's libdir $libdir is not where the libraries are"
# shellcheck disable=SC2046  # pkg-config's flags are meant to split
c++ -std=c++17 "$finder/main.cpp" -Wl,--as-needed $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs zrcomm) \
  -Wl,-rpath,"$libdir" -o "$finder/finder" || fail "the discovery-only program does not build with pkg-config"
for program in "$finder/build/zrcomm_finder" "$finder/finder"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -qx 'libzrcomm-discovery.so.3' <<<"$needed" || fail "$program does not record the discovery layer"
  if grep -qx 'libzrcomm.so.1' <<<"$needed"; then fail "$program records the core itself: no check"; fi
  output=$(env -u LD_LIBRARY_PATH "$program") || fail "$program does not start from $prefix: $output"
  grep -q '^finder: opened the discovery layer' <<<"$output" || fail "$program: $output"
  ldd "$program" | grep -q "libzrcomm.so.1 => $prefix/" || fail "$program does not load the installed core"
done
[ -x "$prefix/bin/zrcomm" ] || fail "the zrcomm tool is not installed"
[ -f "$prefix/share/zrcomm/default.profile" ] || fail "the default profile is not installed"
PKG_CONFIG_LIBDIR="$pcdir" pkg-config --exists zrcomm || fail "pkg-config does not find zrcomm"
[ "$(PKG_CONFIG_LIBDIR="$pcdir" pkg-config --modversion zrcomm)" = 0.2.0 ] ||
  fail "zrcomm.pc has the wrong version"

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
readelf -d "$layer" | grep -q 'SONAME.*\[libzrcomm-discovery\.so\.3\]' ||
  fail "SONAME is not libzrcomm-discovery.so.3"
for lib in $(readelf -d "$layer" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case "$lib" in
    libzrcomm.so.1 | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.* | ld-linux*) ;;
    *) fail "the discovery layer depends on $lib beyond libzrcomm and the runtime" ;;
  esac
done
layer_symbols=$(nm -DC --defined-only "$layer")
for wanted in 'ZrEndpoint::Open(' 'ZrEndpoint::Receive(' 'ZrDiscovery::Run(' 'ZrDiscovery::Step(' \
  'ZrConfigure(' 'ZrResponder::Step(' 'ZrSelectInterfaces(' 'ZrRetryTimes(' 'ZrDecoder::Decode(' 'ZrPackedRecord::Pack('; do
  grep -qF "$wanted" <<<"$layer_symbols" || fail "public symbol $wanted is not exported"
done
echo "install-consumer: passed"
