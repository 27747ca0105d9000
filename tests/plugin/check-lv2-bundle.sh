#!/bin/sh
# Checks the built LV2 bundle the way an LV2 host's library reads it: lilv
# (through lv2info) must find the plug-in under our URI, with its name and
# maker, and with the seven parameters as writable properties.
#
# Usage: check-lv2-bundle.sh <path to Orvandel.lv2> <plug-in URI>
set -eu

bundle=$1
uri=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$bundle/manifest.ttl" ] || fail "no manifest in $bundle"

export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"

lv2info "$uri" > "$work/info" 2> "$work/errors" || { cat "$work/info" "$work/errors"; fail "lv2info does not find $uri"; }
cat "$work/info"

# lilv reports Turtle syntax and semantic problems on stderr.
if [ -s "$work/errors" ]; then
    cat "$work/errors" >&2
    fail "lv2info reported problems"
fi

[ "$(head -n 1 "$work/info")" = "$uri" ] || fail "the first line is not the URI $uri"
grep -q "^[[:space:]]*Name:[[:space:]]*Orvandel$" "$work/info" || fail "name is not Orvandel"
grep -q "^[[:space:]]*Author:[[:space:]]*Kelvarro$" "$work/info" || fail "author is not Kelvarro"
grep -q "^[[:space:]]*Class:[[:space:]]*Plugin$" "$work/info" || fail "unexpected plug-in class"

# The plug-in's full description as lilv parsed it: each parameter must be a
# writable property of the plug-in, under our URI.
lv2info -p "$work/description.ttl" "$uri" > /dev/null 2>&1 || fail "lv2info -p failed"
writable=$(awk '/patch#writable>/ { on = 1 } on { print } on && /;[[:space:]]*$/ { exit }' "$work/description.ttl")

for id in isotope halflife glow intensity mix mode active; do
    echo "$writable" | grep -q "<$uri:$id>" || fail "parameter $id is not listed as writable"
done

count=$(echo "$writable" | grep -o "<$uri:[a-z]*>" | wc -l)
[ "$count" -eq 7 ] || fail "expected 7 writable parameters, found $count"

# Names, in the plug-in's order, as the bundle's description gives them.
labels=$(grep -h 'a lv2:Parameter' -A 1 "$bundle"/*.ttl | sed -n 's/^[[:space:]]*rdfs:label "\(.*\)" ;$/\1/p' | tr '\n' '|')
[ "$labels" = "Isotope|Half-Life|Glow|Intensity|Mix|Mode|Active|" ] || fail "parameter names or order: $labels"

echo "OK: $uri with parameters $labels"
