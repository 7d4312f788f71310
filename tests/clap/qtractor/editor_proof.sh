#!/usr/bin/env bash
# The CLAP editor in a real host: Qtractor 0.9.31 (on a private Xvfb and a
# private JACK server with no hardware, a stand-in for the ALSA sequencer)
# opens Vantorelle's editor from the track's plug-in list (a double-click),
# and its window shows exactly what the editor draws alone (editor_images
# --render) after each step:
#   1. opened, at the default values;
#   2. "0.25" typed into Dry/Wet's value box;
#   3. the factory preset Chamber chosen from the editor's menu;
# then Qtractor saves the session (SIGUSR1): the plug-in's state and
# Qtractor's own copy of the values (what it heard as the editor's events)
# hold Chamber's values.
#   editor_proof.sh TREE RENDERER WORKDIR [SCREENSHOT.png]
# Run under tests/editor/with_xvfb.sh. SCREENSHOT keeps the screen of step 3.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../editor/private_shm.sh"
source "$(dirname "$(realpath "$0")")/../../editor/real_host.sh"
tree=$(realpath "$1") render=$2 work=$(realpath -m "$3") shot=${4:-}
clap=$tree/formats/clap/Vantorelle.clap
rm -rf "$work" && mkdir -p "$work/home"

export JACK_DEFAULT_SERVER=vantorelle-editor-$$ HOME=$work/home
trap cleanup EXIT
start_jack
start_qtractor editor
for _ in $(seq 100); do xwininfo -root -tree 2> /dev/null | grep -q '"editor.qtr — Qtractor"\|editor.qtr' && break; sleep 0.2; done
sleep 2  # the session and its plug-in loaded

# The plug-in in the track's list (Qtractor's main window at 1024x768).
geometry=
for _ in $(seq 5); do
  xdotool mousemove 180 180 click --repeat 2 --delay 80 1
  for _ in $(seq 20); do
    geometry=$(xwininfo -root -tree 2> /dev/null |
      awk '/"Vantorelle - T1/ { inside = 1; next } inside && /has no name/ && / 760x480\+/ { print $NF; exit }')
    [[ -n $geometry ]] && break 2
    sleep 0.2
  done
done
[[ -n $geometry ]] || fail "Qtractor showed no editor ($(tail -3 "$work/qtractor.log"))"
editor_at "$geometry" "Qtractor's window"

same opened

type_dry_wet 0.25
same typed --value 5=0.25

choose_preset 100  # the second item
chamber=(0.60060066 0.801603258 0.601202428 0.601202428 0.3125 0.375 0)
args=()
for i in "${!chamber[@]}"; do args+=(--value "$i=${chamber[$i]}"); done
same preset "${args[@]}"
[[ -z $shot ]] || import -window root "png:$shot"

kill -USR1 "$qtractor"  # Qtractor saves the session to its file
sleep 2
python3 - "$work/editor.qtr" "${chamber[@]}" <<'EOF'
import base64, re, struct, sys, zlib
saved = open(sys.argv[1]).read()
want = [float(v) for v in sys.argv[2:]]
f32 = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]
m = re.search(r'<config key="state">([^<]*)</config>', saved)
if not m:
    sys.exit("FAIL the saved session holds no state of the plug-in")
blob = base64.b64decode(m.group(1))
state = struct.unpack("<7f", zlib.decompress(blob[4:]))
if list(state) != [f32(v) for v in want]:
    sys.exit("FAIL the saved state is %s, not Chamber's" % (state,))
heard = {}
for attributes, value in re.findall(r'<param ([^>]*)>([^<]*)</param>', saved):
    a = dict(re.findall(r'(\w+)="([^"]*)"', attributes))
    heard[int(a["index"])] = float(value)
if sorted(heard) != list(range(7)) or any(abs(heard[i] - want[i]) > 1e-6 for i in range(7)):
    sys.exit("FAIL Qtractor's own copy of the values is %s, not Chamber's" % (heard,))
print("saved session: the state and Qtractor's own values are Chamber's")
EOF
