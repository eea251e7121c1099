#!/usr/bin/env bash
# Usage: lv2-path.sh [BUILD] [FOLDER]
# Makes FOLDER (default BUILD/lv2-play) an LV2 path for playing the built plug-in with the user's presets: it links
# the build's bundle and every bundle of ~/.lv2 but a copy of the plug-in itself (an installed subhowl.lv2), so that
# presets saved in the app (subhowl-presets.lv2) and in a host (jalv saves its own into ~/.lv2) show, and lilv never
# has two plug-ins of one URI to choose between. Prints FOLDER. The links are made anew on each call.
set -euo pipefail
BUILD=${1:-build}
BUNDLE=$(cd "$BUILD" && pwd)/subhowl.lv2
FOLDER=${2:-$BUILD/lv2-play}
URI=$(sed -n 's/^<\([^>]*\)>.*/\1/p' "$BUNDLE/manifest.ttl" | head -n 1)
[ -n "$URI" ] || { echo "no plug-in in $BUNDLE" >&2; exit 1; }

mkdir -p "$FOLDER"
FOLDER=$(cd "$FOLDER" && pwd)
find "$FOLDER" -mindepth 1 -maxdepth 1 -type l -delete
ln -s "$BUNDLE" "$FOLDER/subhowl.lv2"

# A bundle that describes the plug-in (its URI as a statement's subject), not only presets that apply to it.
describes_plugin() {
    local manifest=$1/manifest.ttl uri_pattern
    uri_pattern=$(printf '%s' "$URI" | sed 's/[][\.*^$/]/\\&/g')
    [ -f "$manifest" ] && grep -q "^<$uri_pattern>\([[:space:]]\|$\)" "$manifest"
}

user_folder=${HOME:+$HOME/.lv2}
if [ -n "$user_folder" ] && [ -d "$user_folder" ]; then
    for bundle in "$user_folder"/*/; do
        bundle=${bundle%/}
        [ -d "$bundle" ] || continue
        describes_plugin "$bundle" && continue
        name=$(basename "$bundle")
        [ "$name" = subhowl.lv2 ] && name="user-$name"  # a bundle of that name that is no copy keeps its place
        ln -s "$bundle" "$FOLDER/$name"
    done
fi
printf '%s\n' "$FOLDER"
