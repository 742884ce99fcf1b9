#!/usr/bin/env bash
# The manual pages and the shell completion written from the command table,
# and the command line they describe: every command that --help lists has
# a page that man renders without a warning and that names each option of
# its --help, and --version; zrcomm(1) and zrcomm-profile(5) render; bash
# loads the completion, which completes the commands, each command's
# options, the interfaces of this network namespace and file names; help
# fits 80 columns when it is no terminal, and the terminal's width when it
# is one. Runs in a private network namespace of its own.
#   manual_test.sh ZRCOMM MANUAL_DIR
set -euo pipefail
ZRCOMM=$1
MANUAL=$2
export LC_ALL=C.UTF-8
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A page: no warning from groff, and man shows it.
rendered() {
  local warnings
  warnings=$(groff -ww -z -man "$1" 2>&1) || fail "groff refuses $1: $warnings"
  [ -z "$warnings" ] || fail "groff warns of $1: $warnings"
  MANWIDTH=80 man -l "$1" 2>&1 || fail "man -l $1 failed"
}

# The completion's words for a command line whose last word is being typed.
completed() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zrcomm
    printf "%s\n" "${COMPREPLY[@]}"' completion "$MANUAL/bash/zrcomm" zrcomm "$@"
}

version=$("$ZRCOMM" --version)
commands=$("$ZRCOMM" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')
[ "$(wc -w <<<"$commands")" -ge 8 ] || fail "--help lists only: $commands"

tool_page=$(rendered "$MANUAL/man1/zrcomm.1")
grep -q '^EXIT STATUS' <<<"$tool_page" || fail "zrcomm(1) has no exit status: $tool_page"
[ "$("$ZRCOMM" --help | wc -L)" -le 80 ] || fail "zrcomm --help is wider than 80 columns"
# shellcheck disable=SC2086  # one word per command
[ "$(completed '' | sort | tr '\n' ' ')" = "$(printf '%s\n' $commands --help --version -h | sort | tr '\n' ' ')" ] ||
  fail "the completion of a command: $(completed '' | tr '\n' ' ')"

for command in $commands; do
  page=$(rendered "$MANUAL/man1/zrcomm-$command.1")
  help=$("$ZRCOMM" "$command" --help)
  options=$(grep -oE '^  (-[a-zA-Z],)?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+')
  [ -n "$options" ] || fail "zrcomm $command --help lists no option: $help"
  for option in $options; do
    grep -qF -- "$option" <<<"$page" || fail "zrcomm-$command(1) does not name $option"
    grep -qxF -- "$option" <<<"$(completed "$command" --)" ||
      fail "the completion of zrcomm $command -- lacks $option"
  done
  grep -qF "zrcomm-$command" <<<"$tool_page" || fail "zrcomm(1) does not name zrcomm-$command"
  [ "$("$ZRCOMM" "$command" --version)" = "$version" ] || fail "zrcomm $command --version"
  [ "$(wc -L <<<"$help")" -le 80 ] || fail "zrcomm $command --help is wider than 80 columns"
done

profile_page=$(rendered "$MANUAL/man5/zrcomm-profile.5")
for form in ipv4 identity text hex plain; do
  grep -qE "^ +$form( |$)" <<<"$profile_page" || fail "zrcomm-profile(5) does not explain the form $form"
done

# Values: the interfaces of this namespace, files, and nothing for a number.
ip link add zrcomp0 type veth peer name zrcomp1
[ "$(completed discover --interface zrc | sort | tr '\n' ' ')" = "zrcomp0 zrcomp1 " ] ||
  fail "interface names: $(completed discover --interface zrc | tr '\n' ' ')"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/scan.pcap"
[ "$(completed discover --pcap "$work/sc")" = "$work/scan.pcap" ] ||
  fail "file names: $(completed discover --pcap "$work/sc")"
[ -z "$(completed discover --timeout '')" ] || fail "a number completes as: $(completed discover --timeout '')"

# At a terminal, help is wrapped at its width.
narrow=$(script -qec "stty cols 64 rows 40; $ZRCOMM discover --help" /dev/null | tr -d '\r')
grep -q -- '--timeout' <<<"$narrow" || fail "no help at a terminal: $narrow"
[ "$(wc -L <<<"$narrow")" -le 64 ] || fail "help at a 64-column terminal is $(wc -L <<<"$narrow") wide"
echo "manual: passed"
