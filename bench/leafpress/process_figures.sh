#!/bin/sh
# Whole-program figures for leafpress, beside cat on the same input:
#   throughput (MB/s) on the shared Rust corpus, all files one after another,
#   and on about 100 MB of it repeated;
#   peak resident memory on a generated 1 GB stream of ordinary blocks;
#   the renderer alone on the documentation blocks of the 100 MB input.
#
#   bench/leafpress/process_figures.sh [BUILD_DIR]    (default: build)
#
# Needs hyperfine and GNU time. Inputs go to a temporary folder, removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
leafpress=$build/leafpress/leafpress
parts=$build/bench/leafpress/leafpress_bench
corpus=$top/../shared/rust-corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -d "$corpus" ]; then
  cat "$corpus"/*.rs > "$work/corpus.rs"
else
  echo "no Rust corpus at $corpus: generated source instead"
  i=0
  while [ $i -lt 2000 ]; do
    printf '/// Returns the *sum* of `a` and `b`.\n///\n/// ```\n/// assert_eq!(add(1, 2), 3);\n/// ```\npub fn add(a: i32, b: i32) -> i32 {\n    a + b\n}\n\n'
    i=$((i + 1))
  done > "$work/corpus.rs"
fi
: > "$work/100mb.rs"
while [ "$(stat -c %s "$work/100mb.rs")" -lt 100000000 ]; do cat "$work/corpus.rs" >> "$work/100mb.rs"; done

throughput() {  # FILE LABEL
  size=$(stat -c %s "$1")
  # Both through "sh -c exec", timed whole: correcting for the shell's start
  # goes wrong on runs of a few milliseconds.
  hyperfine -N --warmup 2 --runs 10 --export-json "$work/$2.json" \
    -n leafpress "sh -c 'exec $leafpress < $1'" -n cat "sh -c 'exec cat < $1'" > /dev/null 2>&1
  python3 - "$work/$2.json" "$size" "$2" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
size = int(sys.argv[2])
for r in runs:
    print(f"{sys.argv[3]:<8} {r['command']:<10} {size / 1e6:8.1f} MB  mean {r['mean'] * 1000:8.1f} ms"
          f" (± {r['stddev'] * 1000:.1f})  {size / 1e6 / r['mean']:8.1f} MB/s")
PY
}

echo "== throughput (hyperfine, output to /dev/null)"
throughput "$work/corpus.rs" corpus
throughput "$work/100mb.rs" 100mb

echo "== the 100 MB input against the renderer alone on its documentation blocks plus cat"
if [ -x "$parts" ]; then
  "$parts" --benchmark_filter='render_doc_blocks' --benchmark_repetitions=5 \
    --benchmark_format=json --benchmark_out="$work/parts.json" "$work/100mb.rs" > /dev/null 2>&1
  python3 - "$work/100mb.json" "$work/parts.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
render = min(b["real_time"] for b in json.load(open(sys.argv[2]))["benchmarks"]
             if b.get("run_type") == "iteration")  # milliseconds
leafpress, cat = runs["leafpress"]["mean"] * 1000, runs["cat"]["mean"] * 1000
print(f"leafpress {leafpress:.0f} ms; renderer alone {render:.0f} ms + cat {cat:.0f} ms = {render + cat:.0f} ms;"
      f" leafpress takes {leafpress / (render + cat):.2f} times that")
PY
else
  echo "(no $parts)"
fi

echo "== peak memory, 1 GB stream of ordinary blocks through a pipe"
head -c 1048576 "$work/corpus.rs" > "$work/1mb.rs"
# End the chunk on a whole line so that repeats stay ordinary source.
python3 - "$work/1mb.rs" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data[: data.rfind(b"\n") + 1])
PY
chunk=$(stat -c %s "$work/1mb.rs")
repeats=$((1000000000 / chunk + 1))
feed() {
  i=0
  while [ $i -lt $repeats ]; do cat "$work/1mb.rs"; i=$((i + 1)); done
}
for prog in "$leafpress" cat; do
  feed | /usr/bin/time -f "%M %e" -o "$work/time.txt" "$prog" > /dev/null
  read -r kb seconds < "$work/time.txt"
  printf '%-10s %6.0f MB in %6.2f s: peak RSS %6.1f MiB\n' "$(basename "$prog")" \
    "$(echo "$repeats * $chunk / 1000000" | bc)" "$seconds" "$(echo "scale=1; $kb / 1024" | bc)"
done
