# shellcheck shell=bash
# Sourced by scripts/abi-baseline.sh and scripts/abi-check.sh: one way to
# describe a library's ABI, so that a baseline and a build compare alike,
# and the options both take.

# abi_soname LIBRARY: the SONAME the library records.
abi_soname() {
  readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'
}

# abi_dump LIBRARY HEADERS OUT: the library's ABI as abidw's XML. Only
# the types declared in the public headers under HEADERS are described
# (a private implementation's types are no part of the ABI), without the
# paths of this machine's build, so that a description made in one tree
# compares with one made in another.
abi_dump() {
  abidw --headers-dir "$2" --drop-private-types --drop-undefined-syms \
    --no-corpus-path --no-comp-dir-path --short-locs --type-id-style hash \
    --out-file "$3" "$1"
}

# abi_options NAME ARGS...: the options both scripts take. Sets baseline
# (--baseline DIR, default abi/), headers (--headers DIR, default the
# public headers) and the array libraries: the libraries named after the
# options, or the two that the default build makes. -h prints the script's
# leading comment; NAME begins the complaint about an unknown option.
abi_options() {
  local name=$1
  shift
  baseline=$root/abi
  headers=$root/include/zrcomm
  while [ $# -gt 0 ]; do
    case "$1" in
      --baseline) baseline=$2; shift 2 ;;
      --headers) headers=$2; shift 2 ;;
      -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
      --) shift; break ;;
      -*) echo "$name: unknown option $1" >&2; exit 2 ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || set -- "$root/build/libzrcomm.so" "$root/build/libzrcomm-discovery.so"
  libraries=("$@")
}
