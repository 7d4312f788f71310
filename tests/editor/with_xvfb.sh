#!/bin/sh
# with_xvfb.sh COMMAND [ARG...]: runs the command on a display of its own, a
# private Xvfb server on the first free display number, stopped afterwards.
# Several of these may run at once (ctest -j, other build trees).
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$tmp"' EXIT INT TERM
i=0
while [ ! -s "$tmp/display" ]; do
  if ! kill -0 $server 2>/dev/null || [ $i -ge 200 ]; then
    echo "with_xvfb.sh: Xvfb did not start:" >&2
    cat "$tmp/log" >&2
    exit 1
  fi
  sleep 0.05
  i=$((i + 1))
done
DISPLAY=:$(cat "$tmp/display") "$@"
