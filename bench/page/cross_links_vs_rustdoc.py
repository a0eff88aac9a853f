#!/usr/bin/env python3
"""cargo-leafpress's links into other crates held against rustdoc's own.

For each crate copy that links_vs_rustdoc.py has built (its folder under
--work, with rustdoc's JSON in target/doc), the script runs
`cargo-leafpress --deps` there and, for every link of the crate's docs that
rustdoc resolves to an item of another crate, looks on the page of the file
that holds the docs for a link to that item: for a crate of the site, a link
to the page and anchor that the crate's links.json gives an item of that
name (a module: its file's page); for std, core and alloc, a link into the
standard library's documentation that names the item. The page is searched
as a whole, not link by link, so the figure is an upper bound when one page
links the same name twice; what it catches is a link that goes elsewhere or
nowhere.

Usage:
  cross_links_vs_rustdoc.py CARGO_LEAFPRESS WORK_COPY... [--cargo-home DIR] [--misses N]
"""
import argparse
import collections
import glob
import html
import json
import os
import posixpath
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from links_vs_rustdoc import unused_definition  # noqa: E402

standard = {"std", "core", "alloc", "proc_macro", "test"}
href_re = re.compile(r'href="([^"]*)"')


def site_of(program, copy, cargo_home):
    site = os.path.join(copy, "target", "leafpress-cross")
    shutil.rmtree(site, ignore_errors=True)
    env = dict(os.environ)
    if cargo_home:
        env["CARGO_HOME"] = cargo_home
    subprocess.run([os.path.abspath(program), "--deps", "-o", site], cwd=copy, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return site


def crate_tables(site):
    """Per crate name (as paths spell it), its folders' items by page and anchor."""
    tables = collections.defaultdict(list)
    for path in glob.glob(os.path.join(site, "*", "links.json")):
        data = json.load(open(path))
        by_place = {}
        module_pages = {}
        for f in data["files"]:
            module_pages[f["module"]] = f["page"]
            for item in f["items"]:
                by_place[(f["page"], item["anchor"])] = item
        tables[data["name"]].append({"folder": os.path.basename(os.path.dirname(path)),
                                     "items": by_place, "module_pages": module_pages})
    return tables


def compare(program, copy, cargo_home, misses):
    docs = glob.glob(os.path.join(copy, "target", "doc", "*.json"))
    if not docs:
        return None, [f"  {copy}: no rustdoc JSON (run links_vs_rustdoc.py first)"]
    data = json.load(open(docs[0]))
    site = site_of(program, copy, cargo_home)
    tables = crate_tables(site)
    root_name = data["index"][str(data["root"])]["name"]
    own_folder = next((t["folder"] for t in tables.get(root_name, [])), None)
    counts = collections.Counter()
    shown = []
    pages = {}
    for source in data["index"].values():
        span = source.get("span")
        for dest, target_id in (source.get("links") or {}).items():
            if str(target_id) in data["index"]:
                continue
            target = data["paths"].get(str(target_id))
            if target is None or not span or own_folder is None:
                counts["without a place"] += 1
                continue
            if unused_definition(source.get("docs"), dest):
                counts["from a reference definition no text uses"] += 1
                continue
            crate = data["external_crates"][str(target["crate_id"])]["name"]
            name = target["path"][-1]
            page_path = os.path.join(site, own_folder, span["filename"] + ".html")
            if page_path not in pages:
                try:
                    pages[page_path] = [html.unescape(h) for h in href_re.findall(open(page_path).read())]
                except OSError:
                    pages[page_path] = None
            hrefs = pages[page_path]
            if hrefs is None:
                counts["no page"] += 1
                continue
            page_in_site = posixpath.relpath(page_path, site)
            if crate in standard:
                counts["to std"] += 1
                ok = any(h.startswith("https://doc.rust-lang.org/") and re.search(
                    r"[./]" + re.escape(name) + r"(\.html|$|#|/)", h.split("?")[0]) for h in hrefs)
                counts["to std: landed" if ok else "to std: missed"] += 1
            elif crate not in tables:
                counts["to a crate the site does not hold"] += 1
                continue
            else:
                counts["to the site's crates"] += 1
                ok = False
                for h in hrefs:
                    if h.startswith(("http:", "https:", "#")):
                        continue
                    path, _, anchor = h.partition("#")
                    at = posixpath.normpath(posixpath.join(posixpath.dirname(page_in_site), path))
                    for t in tables[crate]:
                        if target["kind"] == "module":
                            module = "::".join(target["path"][1:])
                            ok = ok or (t["module_pages"].get(module) == at and anchor in ("", "top"))
                        item = t["items"].get((at, anchor))
                        ok = ok or (item is not None and item["name"] == name)
                counts["to the site's crates: landed" if ok else "to the site's crates: missed"] += 1
            if not ok and len(shown) < misses:
                shown.append(f"  {span['filename']}:{span['begin'][0]} [{dest}] -> {crate}::"
                             f"{'::'.join(target['path'][1:])} ({target['kind']})")
    return counts, shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("copies", nargs="+")
    parser.add_argument("--cargo-home")
    parser.add_argument("--misses", type=int, default=5)
    args = parser.parse_args()
    total = collections.Counter()
    for copy in args.copies:
        try:
            counts, shown = compare(args.program, copy, args.cargo_home, args.misses)
        except subprocess.CalledProcessError as e:
            print(f"{os.path.basename(copy)}: skipped ({e})")
            continue
        if counts is None:
            print("\n".join(shown))
            continue
        total.update(counts)
        site_kind = "to the site's crates"
        print(f"{os.path.basename(copy)}: site's crates {counts[site_kind + ': landed']}/{counts[site_kind]}, "
              f"std {counts['to std: landed']}/{counts['to std']}")
        for line in shown:
            print(line)
    print("total:", dict(total))
    for kind in ("to the site's crates", "to std"):
        if total[kind]:
            print(f"{kind}: landed {total[kind + ': landed']}/{total[kind]} = "
                  f"{100.0 * total[kind + ': landed'] / total[kind]:.2f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
