#!/bin/sh
# wine_desktop.sh WINE PROGRAM [ARG...]: runs a Windows test host inside wine's
# virtual desktop (where pointer and keyboard input reach its windows) on a
# private Xvfb display. The desktop's exit status is not the program's: the
# run passes when the program's tally reports no failed check (the desktop may
# still say that its display went away after it).
here=$(dirname "$0")
wine=$1
shift
# A program that is not there, or one that hangs, would leave wine's desktop
# showing a dialog for ever.
[ -f "$1" ] || { echo "wine_desktop.sh: no program $1"; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$here/with_xvfb.sh" timeout -k 10 600 "$wine" explorer "/desktop=vantorelle-$$,1600x1000" "$@" > "$out" 2>&1
cat "$out"
tr -d '\r' < "$out" | grep -q '^[a-z]*: *[0-9]* checks, 0 failed$'
