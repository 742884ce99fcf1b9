#!/usr/bin/env bash
# The rooms of the tool's library stand below the command line: no file
# outside cli/, commands/, manual/ and main.cpp includes CLI11, cli/ or
# commands/. Usage: room_includes_test.sh TOOL_SOURCE_DIR
set -euo pipefail
dir=$1
cd "$dir"
mapfile -t files < <(find . -path ./cli -prune -o -path ./commands -prune -o -path ./manual \
  -prune -o -name main.cpp -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print |
  sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "room includes: no source file under $dir" >&2
  exit 1
fi
if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](CLI/|cli/|commands/)' "${files[@]}"; then
  echo "room includes: the lines above reach up into the command line" >&2
  exit 1
fi
echo "room includes: ${#files[@]} files of the tool's library include no CLI11, cli/ or commands/"
