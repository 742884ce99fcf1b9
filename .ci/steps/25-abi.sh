#!/usr/bin/env bash
# The ABI check on the libraries that the README's test command built in
# build/: each against its baseline in abi/ (scripts/abi-check.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash scripts/abi-check.sh
