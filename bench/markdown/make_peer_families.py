#!/usr/bin/env python3
"""Writes the pathological families of the side-by-side benchmark.

    make_peer_families.py OUT_DIR [SIZE_MB ...]

For every family and size (default 1 and 8 MB) writes NAME-SIZEm.md, the bare
Markdown for md4c_filter, and NAME-SIZEm.rs, the same bytes as "/// " lines
for leafpress (one documentation block). No family holds a CR, so leafpress's
line reading leaves every byte as it is.
"""
import os
import sys


def repeat(unit, size):
    return unit * max(1, size // len(unit))


def nested(open_, middle, close, size):
    k = max(1, size // (len(open_) + len(close)))
    return open_ * k + middle + close * k


def lines_until(size, line):
    out, total, i = [], 0, 0
    while total < size:
        text = line(i)
        out.append(text)
        total += len(text)
        i += 1
    return "".join(out)


def nested_lists(size):
    # Each item one level deeper than the last, as far as the size allows,
    # then again from the top.
    out, total, i = [], 0, 0
    while total < size:
        depth = i % 2048
        text = "  " * depth + "* a\n"
        out.append(text)
        total += len(text)
        i += 1
    return "".join(out)


def backticks(size):
    out, total, i = [], 0, 1
    while total < size:
        text = "e" + "`" * i
        out.append(text)
        total += len(text)
        i += 1
    return "".join(out)


def definitions_then_uses(size, definition, use):
    half = size // 2
    defs = lines_until(half, definition)
    count = defs.count("\n")
    uses, total, i = [], 0, 0
    while total < size - len(defs):
        text = use(i % count)
        uses.append(text)
        total += len(text)
        i += 1
    return defs + "\n" + "".join(uses) + "\n"


def table(columns, size):
    head = "|" + "|".join(f" h{c} " for c in range(columns)) + "|\n"
    rule = "|" + "|".join("---" for _ in range(columns)) + "|\n"
    row = "|" + "|".join(f" c{c} " for c in range(columns)) + "|\n"
    return head + rule + repeat(row, size - len(head) - len(rule))


FAMILIES = {
    # Inline delimiters that never or only partly match.
    "nested-emph": lambda s: nested("*a **a ", "b", " a** a*", s),
    "emph-closers": lambda s: repeat("a_ ", s),
    "emph-openers": lambda s: repeat("_a ", s),
    "mismatched-emph": lambda s: repeat("*a_ ", s),
    "emph-multiple-of-3": lambda s: "a**b" + repeat("c* ", s),
    "link-closers": lambda s: repeat("a]", s),
    "link-openers": lambda s: repeat("[a", s),
    "link-emph": lambda s: repeat("[ a_", s),
    "bracket-paren": lambda s: repeat("[ (](", s),
    "image-brackets": lambda s: repeat("![[]()", s),
    "nested-brackets": lambda s: nested("[", "a", "]", s),
    "unclosed-links-a": lambda s: repeat("[a](<b", s),
    "unclosed-links-b": lambda s: repeat("[a](b", s),
    "backticks": backticks,
    "nul-bytes": lambda s: repeat("abc\0de\0", s),
    "unclosed-comment": lambda s: "<!-- " + repeat("a b -\n", s),
    "angle-autolinks": lambda s: repeat("<https://example.com/a> ", s),
    "superscripts": lambda s: repeat("a^b ", s),
    "strikethrough": lambda s: repeat("~~a~~ ", s),
    # Block structure.
    "nested-quotes": lambda s: nested("> ", "a", "", s),
    "nested-lists": nested_lists,
    "long-table": lambda s: table(3, s),
    "wide-table": lambda s: table(200, s),
    # Definition floods, each defined once and used once or more.
    "many-refs": lambda s: definitions_then_uses(s, lambda i: f"[ref{i}]: /url{i} \"title {i}\"\n",
                                                 lambda i: f"[a][ref{i}] "),
    "many-footnotes": lambda s: definitions_then_uses(s, lambda i: f"[^note{i}]: Note {i}.\n",
                                                      lambda i: f"a[^note{i}] "),
}


def as_doc_lines(text):
    return "".join("/// " + line + "\n" for line in text.rstrip("\n").split("\n"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [1, 8]
    os.makedirs(out, exist_ok=True)
    for name, make in FAMILIES.items():
        for mb in sizes:
            text = make(mb * 1_000_000)
            assert "\r" not in text
            for suffix, data in [(".md", text), (".rs", as_doc_lines(text))]:
                with open(os.path.join(out, f"{name}-{mb}m{suffix}"), "w", encoding="utf-8", newline="") as f:
                    f.write(data)
    print(f"{len(FAMILIES)} families at {', '.join(f'{mb} MB' for mb in sizes)} in {out}")


main()
