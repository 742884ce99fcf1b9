#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and the
# tools need (protobuf only for the benchmarks' comparison on the same
# content; the web interface and its browser tests need cpp-httplib,
# chromium and selenium; the escaping rule's table is checked against
# unicode-data; the site service needs SQLite, and its test Prometheus and
# curl; the manual pages' test man and groff; the Debian packages' check
# dpkg-dev and mmdebstrap; the ABI check abigail-tools). Does nothing when
# they are all present already.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libprotobuf-dev protobuf-compiler
  libcli11-dev nlohmann-json3-dev libpcap-dev
  clang libclang-rt-14-dev clang-format
  iproute2 util-linux tshark
  python3-dev pybind11-dev python3-pytest
  libcpp-httplib-dev chromium chromium-driver python3-selenium
  unicode-data
  libsqlite3-dev prometheus curl
  man-db groff-base dpkg-dev mmdebstrap
  abigail-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
