#!/usr/bin/env bash
# The LV2 editor in a real host: jalv.gtk3 (Debian's, on a private Xvfb and a
# private JACK server with no hardware) finds the UI in the bundle, embeds it,
# and shows exactly what the editor draws for the values jalv holds: its
# window on the screen is compared pixel for pixel with the editor drawn
# alone (editor_images --render) after each step, with the values as the
# ports carry them (a stepped port's integer is the smallest value of that
# step: Predlay's default 0.54 is port value 1194):
#   1. started with Dry/Wet 0.25 and Distance 0.5 (jalv's -c);
#   2. "0.5" typed into Dry/Wet's value box;
#   3. Dry/Wet's knob dragged up past the top, to 1;
#   4. the factory preset Small Room chosen from the editor's menu;
# then jalv quits on SIGINT, as a user's Ctrl-C, with status 0.
#   jalv_editor.sh BUNDLE_DIR RENDERER WORKDIR
# Run under tests/editor/with_xvfb.sh.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../editor/private_shm.sh"
source "$(dirname "$(realpath "$0")")/../editor/real_host.sh"
lv2=$(realpath "$1") render=$2 work=$(realpath -m "$3")
rm -rf "$work" && mkdir -p "$work/home"
export HOME=$work/home LV2_PATH=$lv2:/usr/lib/lv2 JACK_DEFAULT_SERVER=vantorelle-jalv-$$
trap cleanup EXIT
start_jack

jalv.gtk3 -c dryWet=0.25 -c distance=0.5 urn:fenwhistle:vantorelle > "$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)

# The editor's window: 760x480, without a name, inside jalv's.
geometry=
for _ in $(seq 100); do
  geometry=$(xwininfo -root -tree 2> /dev/null | awk '/has no name/ && / 760x480\+/ { print $NF; exit }')
  [[ -n $geometry ]] && break
  sleep 0.1
done
[[ -n $geometry ]] || fail "no editor window appeared in jalv ($(cat "$work/jalv.log"))"
editor_at "$geometry" "jalv's window"
same start --step 4=1194 --value 5=0.25 --value 6=0.5

type_dry_wet 0.5
same typed --step 4=1194 --value 5=0.5 --value 6=0.5

drag_dry_wet_up 150  # past the top of its travel: fully wet
same dragged --step 4=1194 --value 5=1 --value 6=0.5

choose_preset 60  # the first item
same preset --value 0=0.80080086 --value 1=0.601202428 --value 2=0.601202428 --value 3=0.400801629 \
  --value 4=0.1875 --value 5=0.3 --value 6=0

kill -INT "$jalv"
status=0
wait "$jalv" || status=$?
[[ $status == 0 ]] || fail "jalv ended with status $status ($(tail -3 "$work/jalv.log"))"
echo "jalv quit cleanly"
