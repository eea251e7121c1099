#!/usr/bin/env bash
# Runs the whole suite (scripts/run-tests.sh) as a user with the instrument in daily use would: HOME is a folder
# populated like theirs (learned controllers, a user's preset list, the plug-in installed in ~/.lv2, files of the
# app's own), and while the suite runs, the settings are saved again and again as a running app saves them. The
# suite must pass as on a fresh machine and leave that home exactly as it was (every file, folder and mode); what the
# tests leave in the temporary folder is listed. Every test program runs in a home of its own (see
# tests/support/process/TestProcessHome.h): this shows that it does, end to end.
#
#   run-tests-in-populated-home.sh [BUILD]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/subhowl-populated-home-XXXXXX")
home="$work/home"
tmp="$work/tmp"
mkdir -p "$home" "$tmp"

# The user's files: the settings with controllers learned to the cutoff and the volume (among them CC 1, 20 and 64,
# which the tests send), both where the app keeps them and its copy in the documents; their preset list, its first
# preset edited; the plug-in installed; a cache and a configuration of the app's.
shared="$home/.local/share/subhowl/Shared/group.org.subhowl.shared"
documents="$home/.local/share/subhowl/Documents"
mkdir -p "$shared" "$documents" "$home/.lv2" "$home/.cache/subhowl" "$home/.config/subhowl"
settings='{"firstRun": false, "midiCCs": [{"identifier": "subhowlcutoff", "ccs": [1, 20, 64]},
  {"identifier": "subhowlvolumeControl", "ccs": [7, 11]}]}'
printf '%s\n' "$settings" >"$shared/settings.json"
printf '%s\n' "$settings" >"$documents/settings.json"
sed -e '0,/"name": "Clean Sub"/s//"name": "My Own Sub"/' -e '0,/"isUser": false/s//"isUser": true/' \
    -e '0,/"value": 0.777/s//"value": 0.2/' "$source_dir/Assets/subSubhowl.json" >"$shared/subSubhowl.json"
cp "$shared/subSubhowl.json" "$documents/subSubhowl.json"
cp -r "$build/subhowl.lv2" "$home/.lv2/subhowl.lv2"
echo "kept by the user" >"$home/.cache/subhowl/kept"
echo "kept by the user" >"$home/.config/subhowl/kept"
chmod 600 "$shared/settings.json"

# Every file and folder with its mode, and each file's contents.
snapshot() {
  (cd "$home" && find . -printf '%p %y %m\n' | LC_ALL=C sort &&
     find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
snapshot >"$work/before"

# A running app saving its settings, as it saves them: a whole new file renamed over the old one.
saver=
stop_saver() {
  if [ -n "$saver" ]; then
    kill "$saver" 2>/dev/null || true
    wait "$saver" 2>/dev/null || true
    saver=
    rm -f "$shared/.settings.json.saving"  # a save the app did not finish
  fi
}
trap stop_saver EXIT
(
  while :; do
    printf '%s\n' "$settings" >"$shared/.settings.json.saving"
    chmod 600 "$shared/.settings.json.saving"
    mv -f "$shared/.settings.json.saving" "$shared/settings.json"
    sleep 0.5
  done
) &
saver=$!

status=0
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" TMPDIR="$tmp" \
  "$source_dir/scripts/run-tests.sh" "$build" || status=$?
stop_saver

snapshot >"$work/after"
if ! diff -u "$work/before" "$work/after" >"$work/home.diff"; then
  echo "The suite changed the home it ran in ($home):"
  cat "$work/home.diff"
  status=1
else
  echo "The home the suite ran in is as it was."
fi
left=$(cd "$tmp" && find . -mindepth 1 -maxdepth 1 | LC_ALL=C sort)
if [ -n "$left" ]; then
  echo "Left in the temporary folder ($tmp):"
  echo "$left"
fi
if [ "$status" = 0 ]; then rm -rf "$work"; fi
exit "$status"
