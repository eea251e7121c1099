#!/usr/bin/env bash
# ardour-keys.sh BUNDLE_PARENT_DIR [N] — whether an edit's end in the plug-in's windows gives Ardour its keys back.
#
# Ardour 7's GUI on a virtual display (Xvfb) with a window manager (openbox) and a dummy JACK server, all of the
# script's own. Each of N runs starts Ardour afresh on a session of two MIDI tracks, each with the plug-in, opens both
# plug-in windows and plays the user: window 1's Save pop-over takes the keys, window 2's takes them from it, window 1
# is closed (as its close button does), Escape in window 2 (the pointer still over it), then Space and Ctrl+S. A run
# keeps the keys when Ardour's shortcuts acted: Space started the transport (the playhead Ctrl+S saved is past 0) and
# Ctrl+S saved the session. The steps are a random 0.05 to 0.8 s apart, so that the plug-in, Ardour and the window
# manager meet in many orders. A run that could not be played through (Ardour slow to start, a click that missed)
# is tried again. Prints a line per run (where the keyboard focus was after Escape, and at the end) and a summary;
# exits non-zero when a run lost the keys. Everything goes under $WORK (default: a new temporary folder) with its own
# HOME. The clicks are placed for Ardour 7.3's mixer and the plug-in's Save button: a changed layout of either needs
# them moved.
#
#     scripts/ardour-keys.sh build/lv2 50
set -u
bundles=$(cd "${1:?folder holding subhowl.lv2}" && pwd); n=${2:-50}
uri=urn:subhowl:instrument
for tool in ardour7-lua Xvfb openbox xdotool xwininfo cc; do
  command -v $tool >/dev/null || { apt-get install -y -qq ardour openbox xvfb xdotool x11-utils gcc libx11-dev \
                                     >/dev/null 2>&1; break; }
done
W=${WORK:-$(mktemp -d)}; rm -rf "$W/tmpl"; mkdir -p "$W/bin" "$W/tmpl/home/.config/ardour7" "$W/logs"
echo "work: $W"

# Two small X clients: where the focus is (and what that window is), and the window manager's close.
cat > "$W/bin/focus.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
static int ignore(Display* d, XErrorEvent* e) { (void)d; (void)e; return 0; }
// The focus window, and what it is: "host-top" (a top-level window the window manager manages, itself), "plugin"
// (a window of one of the plug-in's connections: the arguments are a window of each), "none", "pointer-root", or
// "host-inside" (any other: a window inside a top-level one).
int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    XSetErrorHandler(ignore);
    Window focus; int revert;
    XGetInputFocus(d, &focus, &revert);
    const char* what = "host-inside";
    if (focus == None) what = "none";
    else if (focus == PointerRoot) what = "pointer-root";
    else {
        Atom wmState = XInternAtom(d, "WM_STATE", False), type = None;
        int format; unsigned long n, after; unsigned char* data = NULL;
        XGetWindowProperty(d, focus, wmState, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data);
        if (data) XFree(data);
        if (type != None) what = "host-top";
        for (int i = 1; i < argc; ++i) {
            unsigned long base = strtoul(argv[i], NULL, 0);
            if ((focus & ~0x1fffffUL) == (base & ~0x1fffffUL)) what = "plugin";
        }
    }
    printf("0x%lx %s\n", focus, what);
    return 0;
}
EOF
cat > "$W/bin/wmclose.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    Display* d = argc > 1 ? XOpenDisplay(NULL) : NULL;
    if (!d) return 2;
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = strtoul(argv[1], NULL, 0);
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[1] = 2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    return 0;
}
EOF
for t in focus wmclose; do cc -O1 -o "$W/bin/$t" "$W/bin/$t.c" -lX11 || exit 2; done

# The display, its window manager and a JACK server, all of this script's own.
exec 5>"$W/display"
Xvfb -displayfd 5 -screen 0 2600x1400x24 -nolisten tcp >"$W/logs/xvfb.log" 2>&1 & xvfb=$!
for _ in $(seq 50); do [ -s "$W/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$W/display")
openbox >"$W/logs/openbox.log" 2>&1 & wm=$!
export JACK_DEFAULT_SERVER=ardour-keys-$$ JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$W/logs/jackd.log" 2>&1 & jack=$!
ardour=""
cleanup() {
  [ -n "$ardour" ] && kill -9 "$ardour" 2>/dev/null
  kill "$jack" "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 3' INT TERM

# The session, and a home in which Ardour starts on that JACK server without asking, and the plug-in without its
# welcome.
T=$W/tmpl
(export HOME=$T/home XDG_CONFIG_HOME=$T/home/.config XDG_DATA_HOME=$T/home/.local/share LV2_PATH=$bundles:/usr/lib/lv2 \
        SESSION_DIR=$T/sess PLUGIN_URI=$uri
 cat > "$W/create.lua" <<'EOF'
local s = create_session (os.getenv ("SESSION_DIR"), "sess", 48000)
assert (s, "create_session failed")
local pi = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("PLUGIN_URI"), ARDOUR.PluginType.LV2)
assert (not pi:isnil (), "the plug-in is not listed")
Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	true, pi, nil, nil, 2, "Sub", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
ARDOUR.LuaAPI.usleep (2000000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("created")
EOF
 timeout 120 ardour7-lua "$W/create.lua" >"$W/logs/create.log" 2>&1) ||
  { echo "no session (log: $W/logs/create.log)"; exit 2; }
touch "$T/home/.config/ardour7/.a7"
# No warning of the locked-memory limit: a dialog that would hold the GUI.
cat > "$T/home/.config/ardour7/instant.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <no-memory-warning/>
</instant>
EOF
cat > "$T/home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000" buffer-size="1024" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
mkdir -p "$T/home/.local/share/subhowl/Documents"
cat > "$T/home/.local/share/subhowl/Documents/settings.json" <<'EOF'
{"backgroundAudioOn":false,"bonusPresets":false,"bufferLengthRawValue":7,"currentBankIndex":0,"currentPresetIndex":0,"darkMode":true,"firstRun":false,"firstRunAsAUv3":false,"isEasterEggUnlocked":false,"isPreRelease":false,"labelMode":1,"launches":2,"midiCCs":[],"midiChannel":0,"octaveRange":2,"omniMode":true,"pitchBendLowerSemitones":2.0,"pitchBendUpperSemitones":2.0,"platinum":false,"presetsVersion":1.1,"pushNotifications":false,"settingID":"main","signedMailingList":false,"userEmail":"","velocity":127,"velocitySetting":0}
EOF

pause() { sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.05 + 0.75 * r / 32767 }')"; }
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
waitWindow() {  # name, seconds
  for _ in $(seq $(( $2 * 10 ))); do
    w=$(window "$1"); [ -n "$w" ] && { echo "$w"; return 0; }; sleep 0.1
  done
  return 1
}
# The window of the plug-in's own connection inside a top-level window of Ardour (its id tells the connection).
pluginWindow() {
  local w
  for w in $(xwininfo -tree -id "$1" 2>/dev/null | grep -o '^ *0x[0-9a-f]*'); do
    [ $(( w >> 21 )) != $(( $1 >> 21 )) ] && { echo "$w"; return; }
  done
}

# A run that could not be played through (Ardour slow to start, a click that missed) is tried again, up to ten times
# in all.
lost=0; kept=0; undone=0; i=0
while [ $((kept + lost)) -lt "$n" ] && [ $undone -lt 10 ]; do
  i=$((i + 1))
  R=$W/r$i; rm -rf "$R"; cp -r "$T" "$R"
  export HOME=$R/home XDG_CONFIG_HOME=$R/home/.config XDG_CACHE_HOME=$R/home/.cache XDG_DATA_HOME=$R/home/.local/share \
         XDG_RUNTIME_DIR=$R/home/run LV2_PATH=$bundles:/usr/lib/lv2
  mkdir -p "$XDG_RUNTIME_DIR"
  ardour -n -a "$R/sess/sess.ardour" >"$W/logs/ardour-r$i.log" 2>&1 & ardour=$!
  step="Ardour's window"
  if main=$(waitWindow "^sess - Ardour" 90); then
    sleep 3
    xdotool windowmove "$main" 0 0; sleep 1
    step="the mixer"; xdotool mousemove --window "$main" 1326 71 click 1; sleep 2
    step="plug-in window 1"; xdotool mousemove --window "$main" 330 185 click --repeat 2 --delay 80 1
    if w1=$(waitWindow "^Sub 1: Subhowl" 20); then
      xdotool windowmove "$w1" 1500 0; sleep 1
      step="plug-in window 2"; xdotool mousemove --window "$main" 442 185 click --repeat 2 --delay 80 1
      if w2=$(waitWindow "^Sub 2: Subhowl" 20); then
        xdotool windowmove "$w2" 1500 700; sleep 2
        p1=$(pluginWindow "$w1"); p2=$(pluginWindow "$w2")
        step=""
      fi
    fi
  fi
  if [ -n "$step" ]; then
    echo "r$i: not done (no $step; log: $W/logs/ardour-r$i.log)"; undone=$((undone + 1))
  else
    before=$(stat -c %.9Y "$R/sess/sess.ardour" 2>/dev/null)
    xdotool mousemove --window "$w1" 980 66 click 1; pause
    xdotool mousemove --window "$w2" 980 66 click 1; pause
    "$W/bin/wmclose" "$w1"; pause
    xdotool key Escape; sleep 0.3
    afterEscape=$("$W/bin/focus" "$p1" "$p2")
    pause; xdotool key space; sleep 1
    xdotool key ctrl+s; sleep 2
    later=$("$W/bin/focus" "$p1" "$p2")
    playhead=$(grep -o 'playhead="[0-9]*"' "$R/sess/instant.xml" 2>/dev/null | head -1 | tr -dc 0-9)
    after=$(stat -c %.9Y "$R/sess/sess.ardour" 2>/dev/null)
    played=no; saved=no
    [ "${playhead:-0}" -gt 0 ] && played=yes
    [ "$before" != "$after" ] && saved=yes
    if [ $played = yes ] && [ $saved = yes ]; then kept=$((kept + 1)); verdict=kept
    else lost=$((lost + 1)); verdict=LOST; fi
    echo "r$i: $verdict (Space played: $played, Ctrl+S saved: $saved;" \
         "focus after Escape: $afterEscape; at the end: $later)"
  fi
  kill -9 "$ardour" 2>/dev/null; wait "$ardour" 2>/dev/null; ardour=""
  sleep 1
done
echo "runs: $((kept + lost)); keys lost: $lost; kept: $kept; not played through: $undone (work: $W)"
[ $lost = 0 ] && [ $((kept + lost)) = "$n" ]
