#!/usr/bin/env bash
# Plays the built plug-in in jalv on a JACK server: the running one, or one started here on the sound card
# (on the dummy driver when the machine has none). Connect a MIDI source and the outputs with any patchbay.
set -euo pipefail
BUILD=${1:-build}
BUNDLE_PARENT=$(cd "$BUILD" && pwd)
URI=$(sed -n 's/^<\([^>]*\)>.*/\1/p' "$BUNDLE_PARENT/subhowl.lv2/manifest.ttl" | head -n 1)
[ -n "$URI" ] || { echo "no plug-in in $BUNDLE_PARENT/subhowl.lv2" >&2; exit 1; }

# A folder holding only the bundle, so that the host looks at nothing else of the build tree.
lv2_dir=$(mktemp -d)
ln -s "$BUNDLE_PARENT/subhowl.lv2" "$lv2_dir/subhowl.lv2"
started_jack=
cleanup() {
    [ -n "$started_jack" ] && kill "$started_jack" 2>/dev/null || true
    rm -rf "$lv2_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if ! jack_lsp >/dev/null 2>&1; then
    if [ -n "$(sed -n '/^ *[0-9]/p' /proc/asound/cards 2>/dev/null)" ]; then driver=alsa; else driver=dummy; fi
    echo "starting jackd -d $driver"
    jackd -d "$driver" >/dev/null 2>&1 &
    started_jack=$!
    for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
fi
LV2_PATH="$lv2_dir${LV2_PATH:+:$LV2_PATH}" jalv "$URI"
