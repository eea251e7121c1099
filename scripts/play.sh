#!/usr/bin/env bash
# Plays the built plug-in in jalv on a JACK server: the running one, or one started here on the sound card
# (on the dummy driver when the machine has none). Connect a MIDI source and the outputs with any patchbay.
set -euo pipefail
BUILD=${1:-build}
BUNDLE_PARENT=$(cd "$BUILD" && pwd)
URI=$(sed -n 's/^<\([^>]*\)>.*/\1/p' "$BUNDLE_PARENT/subhowl.lv2/manifest.ttl" | head -n 1)
[ -n "$URI" ] || { echo "no plug-in in $BUNDLE_PARENT/subhowl.lv2" >&2; exit 1; }

started_jack=
if ! jack_lsp >/dev/null 2>&1; then
    if [ -n "$(sed -n '/^ *[0-9]/p' /proc/asound/cards 2>/dev/null)" ]; then driver=alsa; else driver=dummy; fi
    echo "starting jackd -d $driver"
    jackd -d "$driver" >/dev/null 2>&1 &
    started_jack=$!
    trap '[ -n "$started_jack" ] && kill "$started_jack" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
fi
LV2_PATH="$BUNDLE_PARENT${LV2_PATH:+:$LV2_PATH}" jalv "$URI"
