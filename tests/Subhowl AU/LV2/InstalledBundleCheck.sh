#!/usr/bin/env bash
# `cmake --install` of a build folder into a temporary prefix: the bundle arrives whole, its library stripped and
# naming its debug file, the debug component adds that file, the Turtle validates and a host loads and runs the
# installed plug-in from there.
# Usage: InstalledBundleCheck.sh <build folder> <plug-in URI>
set -euo pipefail
build=$1
uri=$2
prefix=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$prefix" "$home"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
bundle="$prefix/subhowl.lv2"
library="$bundle/Subhowl_AU.so"
[ -f "$library" ] || fail "no library in $bundle"
for part in manifest.ttl subSubhowl.json Info.json Subhowl_Assets; do
  [ -e "$bundle/$part" ] || fail "$part is missing from the installed bundle"
done
[ -n "$(ls "$bundle"/*.png 2>/dev/null)" ] || fail "the screens' images are missing from the installed bundle"
[ ! -e "$bundle/Subhowl_AU.so.debug" ] || fail "the debug information was installed without being asked for"

sections=$(readelf -S -W "$library")
grep -q '\.debug_info' <<<"$sections" && fail "the installed library carries debug information"
grep -q '\.symtab' <<<"$sections" && fail "the installed library carries its symbol table"
readelf -p .gnu_debuglink "$library" | grep -q 'Subhowl_AU.so.debug' || fail "no debug link to Subhowl_AU.so.debug"
built_size=$(stat -c %s "$build/subhowl.lv2/Subhowl_AU.so")
installed_size=$(stat -c %s "$library")
[ "$installed_size" -lt "$built_size" ] || fail "the installed library ($installed_size) is no smaller than the built one"

cmake --install "$build" --prefix "$prefix" --component debug-info >/dev/null
[ -f "$bundle/Subhowl_AU.so.debug" ] || fail "the debug-info component installed no debug file"
readelf -S -W "$bundle/Subhowl_AU.so.debug" | grep -q '\.debug_info' || fail "the debug file holds no debug information"

(cd "$bundle" && lv2_validate *.ttl >/dev/null) || fail "lv2_validate refuses the installed bundle"
# A host finds the installed plug-in on its path alone, instantiates and runs it (in a home of its own).
output=$(HOME="$home" LV2_PATH="$prefix" lv2bench -b 256 -n 48000 "$uri" 2>&1) ||
  fail "lv2bench ended with an error: $output"
grep -q "$uri" <<<"$output" || fail "lv2bench did not run the installed plug-in: $output"
echo "installed, stripped ($installed_size of $built_size bytes) and loaded from $bundle"
