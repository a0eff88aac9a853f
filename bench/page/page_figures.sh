#!/bin/sh
# Whole-process figures of leafpress-page: a 5 MB file alone, and a ~100 MB
# tree of real crates as a site; then the 5 MB page in headless Chromium.
#
#   page_figures.sh LEAFPRESS_PAGE [WORK_DIR]
#
# WORK_DIR (default /tmp/leafpress-page-bench) gets the inputs (made by
# make_inputs.sh when missing) and the output sites.
set -eu
tool=$(realpath "$1")
work=${2:-/tmp/leafpress-page-bench}
here=$(dirname "$(realpath "$0")")
[ -f "$work/big.rs" ] && [ -d "$work/tree" ] || "$here/make_inputs.sh" "$work"
cd "$work"
runs=5

# best wall time and the peak RSS of that run, over $runs runs of "$@"
best() {
  best_s=999999
  for _ in $(seq $runs); do
    [ -n "${fresh:-}" ] && rm -rf "$fresh"
    /usr/bin/time -f '%e %M' -o time.txt "$@" > /dev/null
    read -r s kb < time.txt
    if awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; best_kb=$kb; fi
  done
}

big=$(wc -c < big.rs)
best "$tool" big.rs
echo "5 MB file ($big bytes) to stdout: best of $runs ${best_s} s, peak RSS ${best_kb} KB"
fresh=site-big best "$tool" -o site-big big.rs
echo "5 MB file as a site:            best of $runs ${best_s} s, peak RSS ${best_kb} KB"

bytes=$(find tree -name '*.rs' -printf '%s\n' | awk '{ s += $1 } END { print s }')
files=$(find tree -name '*.rs' | wc -l)
largest=$(find tree -name '*.rs' -printf '%s\n' | sort -n | tail -1)
fresh=site-tree best "$tool" -o site-tree tree
echo "tree of $files files, $bytes bytes (largest $largest) on $(nproc) cores, fresh output folder:"
awk -v s="$best_s" -v b="$bytes" -v f="$files" -v kb="$best_kb" \
  'BEGIN { printf "  best of 5 %.2f s: %.0f MB/s, %.0f files/s, peak RSS %d KB\n", s, b / s / 1e6, f / s, kb }'
fresh= best "$tool" -o site-tree tree
echo "the same tree over the site it wrote before (every page replaced):"
awk -v s="$best_s" -v b="$bytes" -v f="$files" -v kb="$best_kb" \
  'BEGIN { printf "  best of 5 %.2f s: %.0f MB/s, %.0f files/s, peak RSS %d KB\n", s, b / s / 1e6, f / s, kb }'
fresh= best "$tool" -j 1 -o site-tree tree
awk -v s="$best_s" -v b="$bytes" -v kb="$best_kb" \
  'BEGIN { printf "  on one core (-j 1): %.2f s, %.0f MB/s, peak RSS %d KB\n", s, b / s / 1e6, kb }'

if command -v chromium > /dev/null; then
  echo "the 5 MB page in headless Chromium (1400x900):"
  python3 "$here/browser_timing.py" "$work/site-big/big.rs.html" 3
fi
