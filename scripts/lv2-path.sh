#!/usr/bin/env bash
# Usage: lv2-path.sh [BUILD] [FOLDER]
# Makes FOLDER (default BUILD/lv2-play) an LV2 path for playing the built plug-in with the user's presets: it links
# the build's bundle and every bundle of ~/.lv2 but a copy of the plug-in itself (an installed subhowl.lv2), so that
# presets saved in the app (subhowl-presets.lv2) and in a host (jalv saves its own into ~/.lv2) show, and lilv never
# has two plug-ins of one URI to choose between. Prints FOLDER. The links are made anew on each call: those it made
# before are removed, nothing else. They are named beside FOLDER (in .FOLDER.lv2-path-links), not in it: lilv takes
# every entry of FOLDER for a bundle, and says that a file is none. It stops, changing nothing, when FOLDER is
# ~/.lv2 itself or already holds something of a name it would link.
set -euo pipefail
BUILD=${1:-build}
BUNDLE=$(cd "$BUILD" && pwd)/subhowl.lv2
FOLDER=${2:-$BUILD/lv2-play}
URI=$(sed -n 's/^<\([^>]*\)>.*/\1/p' "$BUNDLE/manifest.ttl" | head -n 1)
[ -n "$URI" ] || { echo "no plug-in in $BUNDLE" >&2; exit 1; }

user_folder=${HOME:+$HOME/.lv2}
if [ -n "$user_folder" ] && [ "$(realpath -m "$user_folder")" = "$(realpath -m "$FOLDER")" ]; then
    echo "$FOLDER is your own LV2 folder, which this links from: give a folder of its own" >&2
    exit 1
fi
mkdir -p "$FOLDER"
FOLDER=$(cd "$FOLDER" && pwd -P)

# A bundle that describes the plug-in (its URI as a statement's subject), not only presets that apply to it.
describes_plugin() {
    local manifest=$1/manifest.ttl uri_pattern
    uri_pattern=$(printf '%s' "$URI" | sed 's/[][\.*^$/]/\\&/g')
    [ -f "$manifest" ] && grep -q "^<$uri_pattern>\([[:space:]]\|$\)" "$manifest"
}

# The links to make: a name in FOLDER and the bundle it points to.
names=(subhowl.lv2)
targets=("$BUNDLE")
if [ -n "$user_folder" ] && [ -d "$user_folder" ]; then
    for bundle in "$user_folder"/*/; do
        bundle=${bundle%/}
        [ -d "$bundle" ] || continue
        describes_plugin "$bundle" && continue
        name=$(basename "$bundle")
        [ "$name" = subhowl.lv2 ] && name="user-$name"  # a bundle of that name that is no copy keeps its place
        names+=("$name")
        targets+=("$bundle")
    done
fi

# The links named as made here before; only these go. A link that is the very one to make (someone's, or made
# before links were named) serves as it is, and stays someone else's.
record=$(dirname "$FOLDER")/.$(basename "$FOLDER").lv2-path-links
old_record=$FOLDER/.lv2-path-links  # where they were named before
made=()
for file in "$record" "$old_record"; do
    [ -f "$file" ] && mapfile -t -O "${#made[@]}" made <"$file"
done
ours() {
    local each
    for each in "${made[@]}"; do [ "$each" = "$1" ] && [ -L "$FOLDER/$1" ] && return 0; done
    return 1
}
same_link() { [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ]; }
for i in "${!names[@]}"; do
    link=$FOLDER/${names[$i]}
    ours "${names[$i]}" || same_link "$link" "${targets[$i]}" && continue
    if [ -e "$link" ] || [ -L "$link" ]; then
        echo "$link is there already and was not made by this script: give a folder of its own" >&2
        exit 1
    fi
done
for name in "${made[@]}"; do
    [ -n "$name" ] && [ "${name#*/}" = "$name" ] && ours "$name" && rm -f "$FOLDER/$name"
done
[ -f "$old_record" ] && rm -f "$old_record"
: >"$record"
for i in "${!names[@]}"; do
    same_link "$FOLDER/${names[$i]}" "${targets[$i]}" && continue
    ln -s "${targets[$i]}" "$FOLDER/${names[$i]}"
    printf '%s\n' "${names[$i]}" >>"$record"
done
printf '%s\n' "$FOLDER"
