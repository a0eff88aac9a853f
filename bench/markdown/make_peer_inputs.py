#!/usr/bin/env python3
"""Builds the inputs of the side-by-side benchmark from files on this machine.

    make_peer_inputs.py OUT_DIR [SHARED_DIR] [CRATE_DIR]

SHARED_DIR defaults to ../shared beside the checkout, CRATE_DIR to
/usr/share/cargo/registry (crate sources from Debian's librust-*-dev packages).
Writes into OUT_DIR:
  dense.md         ~20 MB: the golden cases that use no footnotes, reference
                   definitions, fences or CRs, joined by blank lines, repeated
  doctext.md       ~12 MB: every doc comment of the crate sources, markers
                   stripped, one block per comment run, joined by blank lines
  doctext.blocks   the same blocks, each ended by a NUL byte
  readmes.md       ~12 MB: the crates' README and CHANGELOG files (.md), in
                   path order, joined by blank lines
  dense.rs, doctext.rs, readmes.rs
                   the three texts as "/// " lines: one documentation block
                   each, whose text is exactly the .md file's
"""
import os
import re
import sys

DENSE_BYTES = 20_000_000
DOC_BYTES = 12_000_000
README_BYTES = 12_000_000

definition = re.compile(rb"^ {0,3}\[[^\]\n]+\]:", re.M)
fence = re.compile(rb"^ {0,3}(```|~~~)", re.M)


def dense_cases(shared):
    folder = os.path.join(shared, "markdown-cases")
    cases = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".md"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            text = f.read()
        # A CR would reach the two renderers differently: leafpress's line
        # reading takes the one before each LF off a "/// " line.
        if b"[^" in text or b"\r" in text or definition.search(text) or fence.search(text):
            continue
        cases.append(text.rstrip(b"\n") + b"\n")
    return cases


doc_line = re.compile(rb"^[ \t]*//[/!] ?(.*)$")


def doc_blocks(crates):
    """Yields one block per run of /// or //! lines, files in sorted order."""
    paths = []
    for root, dirs, files in os.walk(crates):
        dirs.sort()
        paths.extend(os.path.join(root, f) for f in sorted(files) if f.endswith(".rs"))
    for path in paths:
        try:
            with open(path, "rb") as f:
                lines = f.read().split(b"\n")
        except OSError:
            continue
        block = []
        for line in lines:
            m = doc_line.match(line.rstrip(b"\r"))
            if m:
                block.append(m.group(1) + b"\n")
            elif block:
                yield b"".join(block)
                block = []
        if block:
            yield b"".join(block)


readme_name = re.compile(r"^(readme|changelog|changes)(\.md)?$", re.I)


def readmes(crates, limit):
    """The crates' README and CHANGELOG files without CRs, joined by blank lines."""
    texts, size = [], 0
    for root, dirs, files in os.walk(crates):
        dirs.sort()
        for name in sorted(files):
            if not readme_name.match(name):
                continue
            with open(os.path.join(root, name), "rb") as f:
                text = f.read()
            if b"\r" in text or not text.strip():
                continue
            texts.append(text.rstrip(b"\n") + b"\n")
            size += len(texts[-1]) + 1
            if size >= limit:
                return b"\n".join(texts)
    return b"\n".join(texts)


def as_doc_lines(text):
    return b"".join(b"/// " + line + b"\n" for line in text.rstrip(b"\n").split(b"\n"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    shared = sys.argv[2] if len(sys.argv) > 2 else os.path.join(top, "..", "shared")
    crates = sys.argv[3] if len(sys.argv) > 3 else "/usr/share/cargo/registry"
    os.makedirs(out, exist_ok=True)

    unit = b"\n".join(dense_cases(shared))
    dense = unit * max(1, DENSE_BYTES // len(unit))
    blocks = []
    size = 0
    for block in doc_blocks(crates):
        if not block.strip():
            continue
        blocks.append(block)
        size += len(block) + 1
        if size >= DOC_BYTES:
            break
    if not blocks:
        sys.exit(f"no doc comments under {crates}: install some librust-*-dev packages")
    doctext = b"\n".join(blocks)
    readme_text = readmes(crates, README_BYTES)

    for name, data in [("dense.md", dense), ("doctext.md", doctext), ("doctext.blocks", b"\0".join(blocks) + b"\0"),
                       ("readmes.md", readme_text), ("dense.rs", as_doc_lines(dense)),
                       ("doctext.rs", as_doc_lines(doctext)), ("readmes.rs", as_doc_lines(readme_text))]:
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name:16} {len(data) / 1e6:7.1f} MB")
    print(f"{len(blocks)} doc blocks")


main()
