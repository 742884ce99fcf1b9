#!/usr/bin/env bash
# The Debian packages as a stranger gets them. cpack makes them from the
# build that the test command made (build/, nothing is compiled again);
# mmdebstrap makes a fresh Debian of this machine's release from its mirror,
# inside the build tree; in it, in a mount namespace of its own, apt installs
# zrcomm alone (`apt install ./zrcomm_*.deb`, its dependencies from the
# mirror), then zrcomm-dev and python3-zrcomm; zrcomm --version, man zrcomm,
# the completion in bash, two programs built with pkg-config against
# zrcomm-dev and the Python module must work; purging the packages must
# leave no file behind. Nothing here sends a datagram.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$PWD/build
root=$build/debian-root
started=$SECONDS

fail() {
  echo "debian-package: $*" >&2
  exit 1
}

[ -f "$build/CPackConfig.cmake" ] || fail "no build in $build: run scripts/test.sh first"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed"
for package in zrcomm zrcomm-dev python3-zrcomm; do
  [ -f "$build/packages/${package}_${version}-1_$(dpkg --print-architecture).deb" ] ||
    fail "cpack made no $package: $(ls "$build/packages")"
done
echo "debian-package: made $(cd "$build/packages" && echo *.deb) in $((SECONDS - started)) s"

# A fresh system of this machine's release, from the mirror its apt uses.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=""
for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
  if [ -z "$sources" ] && [ -s "$file" ]; then sources=$file; fi
done
[ -n "$sources" ] || fail "this machine's apt has no sources"
cleanup() { [ -n "${ZRCOMM_KEEP_ROOT:-}" ] || rm -rf "$root"; }
trap cleanup EXIT
rm -rf "$root"
mmdebstrap --quiet --mode=root --variant=apt --include=man-db,g++,pkg-config \
  "$codename" "$root" "$sources" || fail "mmdebstrap failed"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
echo "debian-package: a fresh $codename in $((SECONDS - started)) s"

# Runs a shell script in the fresh system, with its own /dev and /proc in a
# private mount namespace, which ends with it.
in_root() {
  unshare --mount --fork -- sh -c '
    mount --rbind /dev "$0/dev" && mount -t proc proc "$0/proc" &&
    exec chroot "$0" sh -euc "$1"' "$root" "$1"
}

mkdir -p "$root/tmp/zrcomm"
cp "$build/packages/"*.deb tests/install/consumer/main.cpp "$root/tmp/zrcomm/"
cp tests/install/finder/main.cpp "$root/tmp/zrcomm/finder.cpp"
export DEBIAN_FRONTEND=noninteractive

in_root 'cd /tmp/zrcomm && apt-get update -qq && apt install -y -qq ./zrcomm_*.deb >/dev/null 2>apt.err ||
  { cat apt.err; exit 1; }' || fail "apt install ./zrcomm_*.deb failed"
[ "$(in_root 'zrcomm --version')" = "$version" ] || fail "zrcomm --version is not $version"
[ "$(in_root 'zrcomm discover --version')" = "$version" ] || fail "zrcomm discover --version"
in_root 'MANWIDTH=80 man -P cat zrcomm 2>&1' | grep -qE '^ *zrcomm +- +Discover' || fail "man zrcomm"
in_root 'MANWIDTH=80 man -P cat 5 zrcomm-profile 2>&1' | grep -q '^FORMS' || fail "man zrcomm-profile"
[ "$(in_root 'bash -c "source /usr/share/bash-completion/completions/zrcomm
  COMP_WORDS=(zrcomm disc); COMP_CWORD=1; _zrcomm; echo \${COMPREPLY[*]}"')" = discover ] ||
  fail "the completion does not load in bash"

in_root 'cd /tmp/zrcomm && apt install -y -qq ./zrcomm-dev_*.deb ./python3-zrcomm_*.deb >/dev/null 2>apt.err ||
  { cat apt.err; exit 1; }' || fail "apt install of zrcomm-dev and python3-zrcomm failed"
in_root 'cd /tmp/zrcomm && [ "$(pkg-config --variable=libdir zrcomm)" = /usr/lib ] &&
  test -f /usr/lib/cmake/ZrComm/ZrCommConfig.cmake &&
  c++ -std=c++17 main.cpp $(pkg-config --cflags --libs zrcomm) -o consumer && ./consumer &&
  c++ -std=c++17 finder.cpp -Wl,--as-needed $(pkg-config --cflags --libs zrcomm) -o finder && ./finder' ||
  fail "a program built against zrcomm-dev does not build or run"
in_root 'python3 -c "import zrcomm; print(zrcomm.__name__)"' | grep -qx zrcomm ||
  fail "python3 does not import the module"

# Purged, nothing of the packages stays: none of their files, no folder of
# theirs that no other package holds, no name of theirs anywhere (but in
# /var/cache, where man keeps pages it formatted until its cleaning runs),
# and dpkg keeps no trace of them.
in_root 'dpkg -L zrcomm zrcomm-dev python3-zrcomm' >"$build/debian-files.txt"
in_root 'apt-get purge -y -qq --autoremove zrcomm zrcomm-dev python3-zrcomm >/dev/null' ||
  fail "purging the packages failed"
left=$(in_root 'while read -r path; do
    [ -e "$path" ] || continue
    [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
    echo "$path"
  done; find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /var/cache \) -prune -o -name "*zrcomm*" -print
  dpkg -l | grep zrcomm || true' <"$build/debian-files.txt")
rm -f "$build/debian-files.txt"
[ -z "$left" ] || fail "purged, the packages left: $left"
echo "debian-package: installed, used and purged cleanly; $((SECONDS - started)) s in all"
