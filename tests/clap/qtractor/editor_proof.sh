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
tree=$(realpath "$1") render=$2 work=$(realpath -m "$3") shot=${4:-}
here=$(dirname "$(realpath "$0")")
clap=$tree/formats/clap/Vantorelle.clap
rm -rf "$work" && mkdir -p "$work/home"
fail() { echo "FAIL $*"; exit 1; }

cc -w -shared -fPIC -o "$work/fakeseq.so" "$here/fake_alsa_seq.c"
cat > "$work/editor.qtr" <<EOF
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="editor">
 <properties><directory>$work</directory><sample-rate>48000</sample-rate></properties>
 <tracks>
  <track name="T1" type="audio">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><monitor>1</monitor><gain>1</gain><panning>0</panning></state>
   <plugins>
    <plugin type="CLAP">
     <filename>$clap</filename><index>0</index><label>Vantorelle</label>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF

export JACK_DEFAULT_SERVER=vantorelle-editor-$$ HOME=$work/home
pids=()
# Ours only, by their ids; a host that does not quit on TERM (a dialog asking
# to save) is killed after a second.
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2> /dev/null || true; done
  wait 2> /dev/null || true
}
trap cleanup EXIT
jackd --no-realtime -d dummy -r 48000 -p 1024 -C 2 -P 2 > "$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.2; done

LD_PRELOAD=$work/fakeseq.so qtractor "$work/editor.qtr" > "$work/qtractor.log" 2>&1 &
qtractor=$!
pids+=($qtractor)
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
x=$(cut -d+ -f2 <<< "$geometry") y=$(cut -d+ -f3 <<< "$geometry")
echo "the editor at $x,$y in Qtractor's window"

same() {
  local name=$1
  shift
  xdotool mousemove 1590 990
  sleep 2  # the decay picture settles and is measured
  import -window root -crop "760x480+$x+$y" +repage "png:$work/$name.screen.png"
  "$render" --render "$work/$name.expected.png" --rate 48000 "$@"
  local differing
  differing=$(compare -metric AE "$work/$name.screen.png" "$work/$name.expected.png" null: 2>&1 || true)
  [[ $differing == 0 ]] || fail "$name: $differing pixels differ from the editor drawn alone (see $work)"
  echo "$name: the same pixels as the editor drawn alone"
}

same opened

xdotool mousemove $((x + 585)) $((y + 178)) click 1
sleep 0.3
xdotool type --delay 50 "0.25"
xdotool key Return
same typed --value 5=0.25

# The presets menu, its second item.
xdotool mousemove $((x + 596)) $((y + 24)) click 1
sleep 0.3
xdotool mousemove $((x + 300)) $((y + 100)) click 1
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
