# Sourced by the tests that drive a real host (bash): the processes they
# start, a private JACK server, the editor on the screen against the editor
# drawn alone. The caller sets work (its directory), clap for Qtractor, and
# for the editor render (editor_images; editor_at sets x and y).
fail() { echo "FAIL $*"; exit 1; }

# Ours only, by their ids; a host that does not quit on TERM (a dialog asking
# to save) is killed after a second. The caller sets the trap.
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  sleep 1
  for p in "${pids[@]}"; do kill -KILL "$p" 2> /dev/null || true; done
  wait 2> /dev/null || true
}

# A JACK server with no hardware, named by JACK_DEFAULT_SERVER.
start_jack() {
  jackd --no-realtime -d dummy -r 48000 -p 1024 -C 2 -P 2 > "$work/jackd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.2; done
}

# Qtractor (pid in qtractor) on $work/NAME.qtr, written here: one audio track
# on Master holding the CLAP plug-in $clap, with STATE (as Qtractor stores
# it) if given. The ALSA sequencer is a stand-in.
start_qtractor() {
  cc -w -shared -fPIC -o "$work/fakeseq.so" "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../clap/qtractor/fake_alsa_seq.c"
  cat > "$work/$1.qtr" <<EOF
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="$1">
 <properties><directory>$work</directory><sample-rate>48000</sample-rate></properties>
 <tracks>
  <track name="T1" type="audio">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><monitor>1</monitor><gain>1</gain><panning>0</panning></state>
   <plugins>
    <plugin type="CLAP">
     <filename>$clap</filename><index>0</index><label>Vantorelle</label>
     <activated>1</activated>${2:+
     <configs><config key=\"state\">$2</config></configs>}
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF
  LD_PRELOAD=$work/fakeseq.so qtractor "$work/$1.qtr" > "$work/qtractor.log" 2>&1 &
  qtractor=$!
  pids+=($qtractor)
}

# The editor's place from xwininfo's WxH+X+Y, in HOST's window.
editor_at() {
  x=$(cut -d+ -f2 <<< "$1") y=$(cut -d+ -f3 <<< "$1")
  echo "the editor at $x,$y in $2"
}

# The screen's view of the editor (the pointer away from it) against the
# editor drawn alone with editor_images' ARGS.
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

# TEXT typed into Dry/Wet's value box (control 5 of the layout at scale 1).
type_dry_wet() {
  xdotool mousemove $((x + 585)) $((y + 178)) click 1
  sleep 0.3
  xdotool type --delay 50 "$1"
  xdotool key Return
}

# Dry/Wet's knob dragged up by PIXELS in moves of 10, the button held.
drag_dry_wet_up() {
  xdotool mousemove $((x + 585)) $((y + 120)) mousedown 1
  for _ in $(seq $(($1 / 10))); do xdotool mousemove_relative -- 0 -10; sleep 0.02; done
  xdotool mouseup 1
}

# The item of the editor's presets menu at Y below the editor's top.
choose_preset() {
  xdotool mousemove $((x + 596)) $((y + 24)) click 1
  sleep 0.3
  xdotool mousemove $((x + 300)) $((y + $1)) click 1
}
