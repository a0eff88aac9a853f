#!/bin/sh
# Peak memory of leafpress beside md4c_filter, one run each, for inputs as
# make_peer_inputs.py and make_peer_families.py write them (NAME.rs and
# NAME.md), and the bound each is held to: md4c's peak or 1.1 times the
# text and its HTML, whichever is larger.
#   bench/markdown/peer_peaks.sh LEAFPRESS MD4C_FILTER NAME...   (NAME without .rs/.md)
set -eu
leafpress=$1
peer=$2
shift 2
html=$(mktemp)
trap 'rm -f "$html"' EXIT
printf '%-24s %9s %9s %9s %9s\n' input 'ours MiB' 'md4c MiB' 'bound MiB' ''
for name in "$@"; do
  ours=$( { /usr/bin/time -f '%M' "$leafpress" < "$name.rs" > "$html"; } 2>&1 | tail -n 1)
  theirs=$( { /usr/bin/time -f '%M' "$peer" < "$name.md" > /dev/null; } 2>&1 | tail -n 1)
  awk -v name="$(basename "$name")" -v ours="$ours" -v theirs="$theirs" \
      -v text="$(stat -c %s "$name.md")" -v out="$(stat -c %s "$html")" 'BEGIN {
    bound = 1.1 * (text + out) / 1048576
    if (theirs / 1024 > bound) bound = theirs / 1024
    printf "%-24s %9.1f %9.1f %9.1f %9s\n", name, ours / 1024, theirs / 1024, bound, ours / 1024 <= bound ? "within" : "OVER"
  }'
done
