#!/bin/sh
# wine_desktop.sh WINE PROGRAM [ARG...]: runs a Windows test host inside wine's
# virtual desktop (where pointer and keyboard input reach its windows) on a
# private Xvfb display. The desktop's exit status is not the program's: the
# run passes when the program's tally reports no failed check (the desktop may
# still say that its display went away after it).
here=$(dirname "$0")
wine=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$here/with_xvfb.sh" "$wine" explorer "/desktop=vantorelle-$$,1600x1000" "$@" > "$out" 2>&1
cat "$out"
tr -d '\r' < "$out" | grep -q '^[a-z]*: *[0-9]* checks, 0 failed$'
