# Sourced by scripts/abi-baseline.sh and scripts/abi-check.sh: one way to
# describe a library's ABI, so that a baseline and a build compare alike.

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
