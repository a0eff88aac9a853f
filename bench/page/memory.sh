#!/bin/sh
# Peak memory of leafpress-page on one file, against its bound: 10 times the
# file and 64 MB. Real Rust (the largest file of make_inputs.sh's tree, and
# 200 MB of real files end to end, big.rs 40 times) and shapes that cost the most memory a byte or a block: a
# file of quotes (each escaped to six bytes), and files of tiny blocks (a
# section, ids and items each) just inside and just outside the size and
# block limits of a laid-out page.
#
#   memory.sh LEAFPRESS_PAGE [WORK_DIR]
set -eu
tool=$(realpath "$1")
work=${2:-/tmp/leafpress-page-bench}
here=$(dirname "$(realpath "$0")")
[ -f "$work/big.rs" ] && [ -d "$work/tree" ] || "$here/make_inputs.sh" "$work"
mkdir -p "$work/memory"
cd "$work/memory"

python3 - <<'PY'
def fill(name, unit, size):
    text = (unit * (size // len(unit) + 1))[:size]
    open(name, "w").write(text[: text.rfind("\n") + 1])
M = 1 << 20
fill("quotes-7.9mb.rs", '"' * 63 + "\n", 8 * M - 100 * 1024)
fill("quotes-9mb.rs", '"' * 63 + "\n", 9 * M)
fill("blocks-2mb.rs", "/// d\nfn f(){}\n", 2 * M)
fill("blocks-16mb.rs", "/// d\nfn f(){}\n", 16 * M)
fill("notes-2mb.rs", "/// [^1]\n///\n/// [^1]: x\nfn a(){}\n", 2 * M)
# as many tiny blocks as a laid-out page may have for its size, and a few more
n = 64 * M // (1024 - 10 * 15 + 18 * 15)
fill("blocks-at-limit.rs", "/// d\nfn f(){}\n", (n // 2 - 8) * 15)
PY
[ -f big200.rs ] || for _ in $(seq 40); do cat ../big.rs; done > big200.rs
cp "$(find ../tree -name '*.rs' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)" largest-real.rs

printf '%-20s %9s %12s %12s  %s\n' file MB "peak KB" "bound KB" "how"
for f in largest-real.rs big200.rs quotes-7.9mb.rs quotes-9mb.rs blocks-2mb.rs blocks-16mb.rs notes-2mb.rs blocks-at-limit.rs; do
  for how in site stdout; do
    rm -rf site
    if [ $how = site ]; then
      /usr/bin/time -v -o time.txt "$tool" -o site "$f" > /dev/null 2> err.txt || true
    else
      /usr/bin/time -v -o time.txt "$tool" "$f" > /dev/null 2> err.txt || true
    fi
    kb=$(awk '/Maximum resident/ { print $6 }' time.txt)
    bytes=$(wc -c < "$f")
    bound=$((bytes * 10 / 1024 + 65536))
    plain=$(grep -q 'too large to lay out' err.txt && echo plain || echo laid out)
    verdict=$([ "$kb" -le "$bound" ] && echo within || echo OVER)
    printf '%-20s %9.1f %12d %12d  %s, %s, %s\n' "$f" "$(echo "$bytes / 1048576" | bc -l)" "$kb" "$bound" $how "$plain" "$verdict"
  done
done
