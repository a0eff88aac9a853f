#!/bin/sh
# Whole-process time of stubwright against /bin/true, on a typical header line
# and on 1 MB adversarial lines.
# Usage: bench/stubwright/process_time.sh [path/to/stubwright]
set -eu
binary=${1:-build/stubwright/stubwright}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf "impl<'a> Add<MyValue<'a>> for MyOtherValue<'a> {\n" >"$work/typical"
# head, the unit repeated to about 1 MB, tail
line() {
  awk -v head="$2" -v unit="$3" -v tail="$4" 'BEGIN {
    n = int((1048576 - length(head) - length(tail)) / length(unit))
    s = head; for (i = 0; i < n; i++) s = s unit; print s tail
  }' >"$work/$1"
}
line rejected_at_end "impl<" "> A<> for B<" "!"
line accepted_many_ends "impl<" "> A<> for B<" "> for C<D> {"
line closing_brackets "impl<T> A<" ">" " for B<x> {"
line across_for "impl<T> A<" "> for B<" "> for C<D> {"

hyperfine --warmup 20 --min-runs 300 \
  "/bin/true < $work/typical" "$binary < $work/typical >/dev/null"

for name in rejected_at_end accepted_many_ends closing_brackets across_for; do
  hyperfine -i --warmup 3 --min-runs 20 "$binary < $work/$name >/dev/null"
done
