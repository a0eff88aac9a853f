#!/bin/sh
# Peak memory of leafpress-page on one file, against its bound: 10 times the
# file and 64 MB. Real Rust (the largest file of make_inputs.sh's tree, its
# densest table, 2 to 8 MB and 200 MB of real files end to end) and shapes
# that cost the most memory a byte, a token or a block (punctuation alone,
# tables of numbers in one item, tiny blocks),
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
# tables of numbers in one item (a tree node with a child a token: the
# dearest syntax tree a token), operators, and brackets
def item(name, head, unit, size, tail):
    body = (unit * (size // len(unit) + 1))[:size]
    open(name, "w").write(head + body[: body.rfind("\n") + 1] + tail)
hex_line = "    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,\n"
item("table-900k.rs", "pub static T: [u16; 1] = [\n", hex_line, 900 * K, "];\n")
item("table-1mb.rs", "pub static T: [u16; 1] = [\n", hex_line, M, "];\n")
item("table-2mb.rs", "pub static T: [u16; 1] = [\n", hex_line, 2 * M, "];\n")
item("numbers-2mb.rs", "pub static N: [u8; 1] = [\n", "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,\n", 2 * M, "];\n")
item("ops-1mb.rs", "fn f() {\n", "    a+b-c*d/e%f^g|h&i<j>k==l!=m&&n||o;\n", M, "}\n")
item("parens-1mb.rs", "", "(" * 32 + ")" * 32 + "\n", M, "")
PY
[ -f big200.rs ] || for _ in $(seq 40); do cat ../big.rs; done > big200.rs
head -c 4194304 ../big.rs | sed '$d' > real-4mb.rs
# real Rust up to the limit: big.rs and its first 3 MB again (8 MB)
{ cat ../big.rs; head -c 3000000 ../big.rs | sed '$d'; } > real-8mb.rs
cp "$(find ../tree/ -name '*.rs' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)" largest-real.rs
head -c 2097152 largest-real.rs | sed '$d' > real-2mb.rs
dense=$(find ../tree/ -name iana_registry.rs | head -1)
[ -n "$dense" ] && cp "$dense" dense-real.rs || cp largest-real.rs dense-real.rs

printf '%-20s %9s %12s %12s  %s\n' file MB "peak KB" "bound KB" "how"
cp ../big.rs real-5mb.rs
for f in largest-real.rs dense-real.rs real-2mb.rs real-4mb.rs real-5mb.rs real-8mb.rs big200.rs quotes-232k.rs \
  amps-232k.rs amps-512k.rs blocks-at-limit.rs blocks-2mb.rs notes-2mb.rs table-900k.rs table-1mb.rs table-2mb.rs \
  numbers-2mb.rs ops-1mb.rs parens-1mb.rs; do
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
