#!/usr/bin/env python3
"""The page's doc blocks held against rustdoc's own Markdown, block by block.

Every doc block page_docs_dump finds in the crates given is rendered twice,
from the same text: by the page (links as written) and by rustdoc (the text
as a standalone Markdown file, `rustdoc +nightly FILE.md`, rustdoc's own
renderer and options). Both are reduced to their block structure and text:
the sequence of block elements (p, h1-h6 as one kind, pre, li, th, td,
blockquote, hr) each with its own text, whitespace collapsed. Left out on
both sides: what is no part of the text (rustdoc's heading anchors and the
section numbers of a standalone file, its example tooltips, footnote back
links) and the doc-test lines rustdoc hides.

Usage:
  docs_vs_rustdoc.py DUMP_PROGRAM CRATE_DIR... [--jobs N] [--show N]
"""
import argparse
import concurrent.futures
import html.parser
import json
import os
import re
import subprocess
import sys
import tempfile

BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "li", "th", "td", "blockquote", "hr"}
VOID = {"br", "hr", "img", "input", "meta", "link"}


class Blocks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []      # [tag, text]
        self.open = []     # indices into out of the open blocks
        self.stack = []    # (tag, is_block, skipping)
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        cls = attrs.get("class") or ""
        skipping = ("doc-anchor" in cls or "tooltip" in cls or "hidden-line" in cls or tag == "nav"
                    or (tag == "h1" and "title" in cls) or "rev" in attrs
                    or (tag == "a" and (attrs.get("href") or "").startswith("#fnref")))
        is_block = tag in BLOCKS and not skipping and not self.skip
        if is_block:
            self.out.append(["h" if re.fullmatch(r"h[1-6]", tag) else tag, ""])
            self.open.append(len(self.out) - 1)
        if tag in VOID:
            if is_block:
                self.open.pop()
            return
        self.stack.append((tag, is_block, skipping))
        if skipping:
            self.skip += 1

    def handle_endtag(self, tag):
        while self.stack:
            top, is_block, skipping = self.stack.pop()
            if skipping:
                self.skip -= 1
            if is_block:
                self.open.pop()
            if top == tag:
                break

    def handle_data(self, data):
        if self.skip or not self.open:
            return
        self.out[self.open[-1]][1] += data


def structure(text, rustdoc):
    parser = Blocks()
    parser.feed(text)
    parser.close()
    found = []
    for tag, body in parser.out:
        body = " ".join(body.replace("\u00a0", " ").split())
        if rustdoc and tag == "h":
            body = re.sub(r"^\d+(\.\d+)* ", "", body)
        found.append((tag, body))
    return found


def rustdoc_body(md, workdir, n):
    source = os.path.join(workdir, f"b{n}.md")
    with open(source, "w") as f:
        f.write("% block\n\n" + md + "\n")
    subprocess.run(["rustdoc", "+nightly", source, "-o", workdir], check=True, capture_output=True)
    page = open(os.path.join(workdir, f"b{n}.html")).read()
    body = page[page.index("<body"):page.rindex("</body>")]
    return body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dump_program")
    parser.add_argument("crates", nargs="+")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--show", type=int, default=5)
    args = parser.parse_args()
    blocks = []
    for crate in args.crates:
        dump = subprocess.run([args.dump_program, crate], check=True, capture_output=True, text=True).stdout
        for line in dump.splitlines():
            record = json.loads(line)
            if record["kind"] == "block" and record["md"].strip():
                record["crate"] = os.path.basename(crate)
                blocks.append(record)
    agree = 0
    raw_differ = 0  # differ, and show raw HTML as text, as the page does by design
    shown = 0
    per_crate = {}
    with tempfile.TemporaryDirectory() as workdir, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        theirs = pool.map(lambda nb: rustdoc_body(nb[1]["md"], workdir, nb[0]), enumerate(blocks))
        for block, their_html in zip(blocks, theirs):
            ours = structure(block["html"], False)
            want = structure(their_html, True)
            same = ours == want
            agree += same
            raw_differ += not same and block["raw_html"] > 0
            counts = per_crate.setdefault(block["crate"], [0, 0])
            counts[0] += same
            counts[1] += 1
            if not same and shown < args.show:
                shown += 1
                print(f"--- {block['crate']} {block['file']}:{block['first']}")
                for a, b in zip(ours + [None] * len(want), want + [None] * len(ours)):
                    if a != b:
                        print(f"  page:    {a}\n  rustdoc: {b}")
                        break
    for crate, (same, total) in sorted(per_crate.items()):
        print(f"{crate}: {same}/{total}")
    if blocks:
        print(f"doc blocks as rustdoc renders them: {agree}/{len(blocks)} = {100.0 * agree / len(blocks):.2f} %")
        rest = len(blocks) - raw_differ
        print(f"leaving out the {raw_differ} that differ where they hold raw HTML (shown as text by design): "
              f"{agree}/{rest} = {100.0 * agree / rest:.2f} %")


if __name__ == "__main__":
    sys.exit(main())
