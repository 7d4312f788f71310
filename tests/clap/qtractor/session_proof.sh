#!/usr/bin/env bash
# Vantorelle.clap in a real host, headless: a Qtractor session whose audio
# track holds the plug-in with a saved state (RT60 step 3, Predlay 0.8,
# Dry/Wet 1), a metronome fed through it on a JACK server with no hardware,
# the output recorded, the session saved by Qtractor. Not part of make test
# (it needs a few seconds of real time and Qtractor's whole engine); run by
# hand:
#   tests/clap/qtractor/session_proof.sh build/linux WORKDIR
# Prints what it measured; WORKDIR keeps the session, the saved session,
# the recording and the logs.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../editor/private_shm.sh"
source "$(dirname "$(realpath "$0")")/../../editor/real_host.sh"
tree=$(realpath "$1")
work=$(realpath -m "$2")
clap=$tree/formats/clap/Vantorelle.clap
rm -rf "$work" && mkdir -p "$work/home"

# The state as the CLAP build saves it, wrapped as Qtractor stores it:
# base64 of a 4-byte big-endian length and the zlib stream.
"$tree/testing/claphost/claphost" state-save "$clap" "$work/state" 0=0.3504 4=0.8 5=1
blob=$(python3 -c "import base64,struct,sys,zlib; d=open(sys.argv[1],'rb').read(); \
print(base64.b64encode(struct.pack('>I',len(d))+zlib.compress(d)).decode())" "$work/state")

# A private JACK server, so that nothing else on the machine is touched.
export JACK_DEFAULT_SERVER=vantorelle-proof-$$ HOME=$work/home QT_QPA_PLATFORM=offscreen
trap cleanup EXIT
start_jack
start_qtractor proof "$blob"
for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q 'Qtractor:Master/out_2' && break; sleep 0.2; done
jack_lsp | grep -q 'Qtractor:Master/out_2' || { echo "Qtractor's ports did not appear"; exit 1; }
sleep 2  # the session and its plug-in loaded

# The metronome is recorded beside Qtractor's output (in the same JACK
# cycles) from before it is connected, so the reverb starts silent; it
# clicks into the track for about a second, then goes, and the tail sounds
# alone.
jack_metro -n metro -b 120 -f 440 -A 0.3 -D 100 > /dev/null 2>&1 &
metro=$!
pids+=($metro)
for _ in $(seq 50); do jack_lsp | grep -q 'metro:120_bpm' && break; sleep 0.05; done
jack_rec -f "$work/out.wav" -d 5 -b 32 metro:120_bpm Qtractor:Master/out_1 Qtractor:Master/out_2 \
  > "$work/jack_rec.log" 2>&1 &
rec=$!
pids+=($rec)
sleep 0.4
jack_connect metro:120_bpm Qtractor:Master/in_1
jack_connect metro:120_bpm Qtractor:Master/in_2
sleep 1.2
kill "$metro"
wait "$rec" || true

kill -USR1 "$qtractor"  # Qtractor saves the session to its file
sleep 2
cp "$work/proof.qtr" "$work/saved.qtr"
kill -TERM "$qtractor"
wait "$qtractor" 2> /dev/null || true

python3 - "$work" <<'EOF'
import base64, math, re, struct, sys, wave, zlib
work = sys.argv[1]
w = wave.open(work + "/out.wav")
rate, n, ch = w.getframerate(), w.getnframes(), w.getnchannels()
raw = w.readframes(n)
frames = [struct.unpack_from("<%di" % ch, raw, 4 * ch * i) for i in range(n)]
inp = [f[0] / 2147483648.0 for f in frames]
left = [f[1] / 2147483648.0 for f in frames]
right = [f[2] / 2147483648.0 for f in frames]
print("recording: %d frames at %d Hz, %d channels" % (n, rate, ch))
print("peaks: input %.3f, output left %.3f, right %.3f" % (
    max(map(abs, inp)), max(map(abs, left)), max(map(abs, right))))
clicks = [i for i in range(1, n) if abs(inp[i]) > 0.01 and
          all(abs(x) <= 0.01 for x in inp[max(0, i - 2400):i])]
start = next(i for i in range(n) if abs(left[i]) > 1e-3)
fed = [c for c in clicks if c >= max(c2 for c2 in clicks if c2 <= start)]
print("%d clicks recorded, the last %d fed to the track; before the first fed, the output "
      "is at most %.2g" % (len(clicks), len(fed), max(abs(x) for x in left[:fed[0]])))
print("the first output above 1e-3 comes %.1f ms after the first click fed" % (1000.0 * (start - fed[0]) / rate))
onsets = fed
# Decay of the tail after the last click: energy in 20 ms windows, the
# slope between -5 and -35 dB below the loudest window, extended to 60 dB.
last = max(i for i in range(n) if abs(inp[i]) > 0.01) if onsets else 0
win = rate // 50
levels = []
for s in range(last, n - win, win):
    e = sum(x * x for x in left[s:s + win]) / win
    levels.append(10 * math.log10(e) if e > 0 else -300)
top = max(levels)
peak = levels.index(top)
t = [(k * win / rate, l) for k, l in enumerate(levels) if k >= peak and top - 35 <= l <= top - 5]
if len(t) > 2:
    mt = sum(a for a, _ in t) / len(t); ml = sum(b for _, b in t) / len(t)
    slope = sum((a - mt) * (b - ml) for a, b in t) / sum((a - mt) ** 2 for a, _ in t)
    print("tail after the last click: %.1f dB per second, a 60 dB decay in %.2f s" % (slope, -60 / slope))
saved = open(work + "/saved.qtr").read()
m = re.search(r'<config key="state">([^<]*)</config>', saved)
if m:
    blob = base64.b64decode(m.group(1))
    data = zlib.decompress(blob[4:])
    print("saved session: state of %d bytes, values %s" % (
        len(data), " ".join("%.4g" % v for v in struct.unpack("<7f", data))))
    print("  the same bytes as loaded:", data == open(work + "/state", "rb").read())
params = {}
for attributes, value in re.findall(r'<param ([^>]*)>([^<]*)</param>', saved):
    a = dict(re.findall(r'(\w+)="([^"]*)"', attributes))
    params[int(a["index"])] = "%s %s" % (a["name"], value)
print("  and Qtractor's own copy of the values:", ", ".join(params[k] for k in sorted(params)))
EOF
