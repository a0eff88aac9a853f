#!/bin/sh
# Peak memory of leafpress-page on one file, against its bound: 10 times the
# file and 64 MB. Real Rust (the largest file of make_inputs.sh's tree, its
# densest table, 4 MB and 200 MB of real files end to end) and shapes that
# cost the most memory a byte or a block (punctuation alone, tiny blocks),
# just inside and outside the limits of a laid-out page (plain_page.h).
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
K, M = 1 << 10, 1 << 20
# punctuation alone: the most a byte costs, laid out up to about 240 KB
fill("quotes-232k.rs", '"' * 63 + "\n", 232 * K)
fill("amps-232k.rs", "&" * 63 + "\n", 232 * K)
fill("amps-512k.rs", "&" * 63 + "\n", 512 * K)
# tiny blocks (a section, ids and items each), just inside the limit and far out
fill("blocks-at-limit.rs", "/// d\nfn f(){}\n", 21000 * 15 // 2)
fill("blocks-2mb.rs", "/// d\nfn f(){}\n", 2 * M)
fill("notes-2mb.rs", "/// [^1]\n///\n/// [^1]: x\nfn a(){}\n", 2 * M)
PY
[ -f big200.rs ] || for _ in $(seq 40); do cat ../big.rs; done > big200.rs
head -c 4194304 ../big.rs | sed '$d' > real-4mb.rs
cp "$(find ../tree -name '*.rs' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)" largest-real.rs
head -c 2097152 largest-real.rs | sed '$d' > real-2mb.rs
dense=$(find ../tree -name iana_registry.rs | head -1)
[ -n "$dense" ] && cp "$dense" dense-real.rs || cp largest-real.rs dense-real.rs

printf '%-20s %9s %12s %12s  %s\n' file MB "peak KB" "bound KB" "how"
for f in largest-real.rs dense-real.rs real-2mb.rs real-4mb.rs big200.rs quotes-232k.rs amps-232k.rs amps-512k.rs blocks-at-limit.rs blocks-2mb.rs notes-2mb.rs; do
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
