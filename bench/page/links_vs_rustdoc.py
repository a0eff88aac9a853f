#!/usr/bin/env python3
"""The page's intra-doc links held against rustdoc's own resolution.

For each crate folder given: rustdoc's JSON (nightly, private items too)
lists, for every item, the links of its docs that it resolved and to what;
page_docs_dump lists every link the page's docs asked about and where it
points. Of the links rustdoc resolves to an item of the same crate (that has
a place in the source), the script counts how many the page lands on that
item's section: the page of the file that defines it and the anchor of the
item (same name, on a line of the item's span), or for a module the page of
its file. Left out of that count, and counted apart: links rustdoc lists
only from a reference definition that no text of the docs uses, and links of
docs that a macro writes whose link no doc comment of the crate spells out
(a macro of another crate, such as bitflags!, docs in a string, a `$name` in
the text): no reader of the source sees them as docs. Docs that a macro of the crate writes are
placed by rustdoc at the macro's call; they count as landed where the page
resolves the same link, written in the macro's definition, to the item.

Usage:
  links_vs_rustdoc.py DUMP_PROGRAM CRATE_DIR... [--cargo-home DIR] [--work DIR] [--misses N]

Each CRATE_DIR (such as /usr/share/cargo/registry/NAME-VERSION) is copied
under --work without its dev-dependencies and built there with
`cargo +nightly rustdoc` offline (Debian's registry as the source, see
README.md); old build scripts need RUSTFLAGS=-Zallow-features=, which the
script sets.
"""
import argparse
import collections
import glob
import json
import os
import posixpath
import re
import shutil
import subprocess
import sys


def without_dev_tables(manifest):
    """Cargo.toml without [dev-dependencies] (and target-specific ones),
    [[bench]], [[test]] and [[example]]: what they need is often not
    packaged, and rustdoc of the library needs none of it."""
    kept, skip = [], False
    for line in open(manifest):
        m = re.match(r"^\s*\[\[?([^\]]+)\]\]?\s*$", line)
        if m:
            name = m.group(1).strip()
            skip = "dev-dependencies" in name or name in ("bench", "test", "example")
        if not skip:
            kept.append(line)
    return "".join(kept)


def rustdoc_json(crate_dir, cargo_home, work):
    """rustdoc's JSON of a copy of the crate under `work`, made once."""
    copy = os.path.join(work, os.path.basename(os.path.normpath(crate_dir)))
    docs = os.path.join(copy, "target", "doc")
    found = glob.glob(os.path.join(docs, "*.json"))
    if not found:
        if not os.path.isdir(copy):
            shutil.copytree(crate_dir, copy, ignore=shutil.ignore_patterns("target"))
            with open(os.path.join(copy, "Cargo.toml"), "w") as f:
                f.write(without_dev_tables(os.path.join(crate_dir, "Cargo.toml")))
            if os.path.exists(os.path.join(copy, "Cargo.lock")):
                os.remove(os.path.join(copy, "Cargo.lock"))
        env = dict(os.environ, RUSTFLAGS="-Zallow-features=")
        if cargo_home:
            env["CARGO_HOME"] = cargo_home
        subprocess.run(["cargo", "+nightly", "rustdoc", "-q", "--lib", "--", "-Zunstable-options",
                        "--output-format", "json", "--document-private-items"],
                       cwd=copy, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = glob.glob(os.path.join(docs, "*.json"))
    return json.load(open(found[0]))


def kind_of(item):
    inner = item.get("inner") or {}
    return next(iter(inner)) if isinstance(inner, dict) and inner else str(inner)


def bare(dest):
    dest = dest.strip()
    while len(dest) >= 2 and dest[0] == "`" and dest[-1] == "`":
        dest = dest[1:-1].strip()
    return dest


def unused_definition(docs, dest):
    """Whether rustdoc has the link only from a reference definition that no
    text of the docs uses: rustdoc resolves it, but no reader sees it."""
    labels = [m.group(1) for m in re.finditer(r"^[ \t]*\[([^\]]+)\]:[ \t]*(\S+)", docs or "", re.M)
              if bare(m.group(2)) == bare(dest)]
    if not labels:
        return False
    for label in labels:
        uses = len(re.findall(re.escape("[" + label + "]"), docs, re.I))
        if uses > 1:
            return False
    return True


def written_in_span(crate_dir, source, dest):
    """Whether the link's destination is written in the source lines of the
    item whose docs hold it (docs that a macro writes are not)."""
    span = source["span"]
    try:
        with open(os.path.join(crate_dir, span["filename"]), encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError:
        return True
    text = "\n".join(lines[max(span["begin"][0] - 40, 0):span["end"][0]])
    return dest.strip("`") in text


def compare(dump_program, crate_dir, cargo_home, work, misses):
    data = rustdoc_json(crate_dir, cargo_home, work)
    index = data["index"]
    records = [json.loads(line) for line in subprocess.run([dump_program, crate_dir], check=True,
                                                           capture_output=True, text=True).stdout.splitlines()]
    items_by_page = collections.defaultdict(dict)  # page -> anchor -> item record
    mods = collections.defaultdict(list)           # file -> [(line, name)] of `mod` items
    item_lines = collections.defaultdict(list)     # file -> lines of its items
    for r in records:
        if r["kind"] == "item":
            items_by_page[r["page"]][r["anchor"]] = r
            item_lines[r["file"]].append(r["line"])
            if r["item_kind"] == "mod":
                mods[r["file"]].append((r["line"], r["name"]))
    links = collections.defaultdict(list)  # (file, bare dest) -> link records
    for r in records:
        if r["kind"] == "link":
            links[(r["file"], bare(r["dest"]))].append(r)

    def find_record(source, key):
        span = source.get("span")
        if not span:
            return None
        file, begin = span["filename"], span["begin"][0]
        if kind_of(source) == "module":
            inner = [r for r in links.get((file, key), []) if r["inner"]]
            if inner:
                return inner[0]
            # Outer docs on `mod name;` in the parent file.
            for (f, k), found in links.items():
                if k != key:
                    continue
                for r in found:
                    if not r["inner"] and any(r["last"] < line <= r["last"] + 30 and name == source["name"]
                                              for line, name in mods[f]):
                        return r
            return None
        # The nearest block before the item with no other item between
        # (an attribute between can cut an item's docs in two).
        before = [r for r in links.get((file, key), []) if not r["inner"] and r["last"] < begin]
        if before:
            nearest = max(before, key=lambda r: r["last"])
            if not any(nearest["last"] < line < begin for line in item_lines[file]):
                return nearest
        # Docs inside the macro call that made the item.
        inside = [r for r in links.get((file, key), []) if begin <= r["first"] and r["last"] <= span["end"][0]]
        return inside[0] if inside else None

    def landed(record, target, dest):
        if not record["resolved"]:
            return False, "unresolved"
        href = record["href"]
        if href.startswith("http"):
            return False, "outside: " + href
        path, _, anchor = href.partition("#")
        page = posixpath.normpath(posixpath.join(posixpath.dirname(record["file"] + ".html"), path)) if path \
            else record["file"] + ".html"
        span = target["span"]
        want_page = span["filename"] + ".html"
        if kind_of(target) == "module":
            if page == want_page and anchor in ("", "top"):
                return True, ""
            item = items_by_page[page].get(anchor)
            if item and item["name"] == target["name"] and item["item_kind"] == "mod":
                return True, ""
            return False, f"module at {page}#{anchor}, want {want_page}"
        item = items_by_page[page].get(anchor)
        fragment = bare(dest).partition("#")[2]
        if item and fragment and page == want_page and item["name"] == fragment.rpartition(".")[2] \
                and (span["begin"][0] <= item["line"] <= span["end"][0] or item["anchor"].startswith(target["name"] + ".")):
            return True, ""  # `Trait#method.x`: on the member the fragment names, inside the item
        if page != want_page:
            return False, f"{page}#{anchor}, want {want_page}:{span['begin'][0]}"
        if item is None:
            return False, f"no item {anchor} on {page}"
        if item["name"] != target["name"] or not span["begin"][0] <= item["line"] <= span["end"][0]:
            return False, f"#{anchor} ({item['name']}:{item['line']}), want {target['name']}:{span['begin'][0]}"
        return True, ""

    crate_docs = "\n".join(line for p in glob.glob(os.path.join(crate_dir, "**", "*.rs"), recursive=True)
                           for line in open(p, encoding="utf-8", errors="replace").read().split("\n")
                           if line.lstrip().startswith(("///", "//!")))
    counts = collections.Counter()
    shown = []
    for source in index.values():
        for dest, target_id in (source.get("links") or {}).items():
            counts["rustdoc links"] += 1
            target = index.get(str(target_id))
            if target is None or target.get("crate_id") != 0:
                counts["to other crates"] += 1
                continue
            if not target.get("span") or not source.get("span"):
                counts["own, without a place"] += 1
                continue
            if unused_definition(source.get("docs"), dest):
                counts["own, from a reference definition no text uses"] += 1
                continue
            counts["own"] += 1
            record = find_record(source, bare(dest))
            if record is None and not written_in_span(crate_dir, source, bare(dest)):
                # Docs a macro writes: rustdoc places them at the macro's call. Those whose
                # link no doc comment of the crate spells out (a macro of another crate, a
                # string, a `$name` in the text) no reader of the source sees as docs; the
                # rest the page resolves where the macro's definition writes them.
                if bare(dest).strip("`") not in crate_docs:
                    counts["own, from docs a macro writes that the source does not spell"] += 1
                    counts["own"] -= 1
                    continue
                elsewhere = [r for found in links.values() for r in found
                             if bare(r["dest"]) == bare(dest) and landed(r, target, dest)[0]]
                counts["own: landed" if elsewhere else "own: not asked"] += 1
                counts["own, from docs a macro writes" + (": landed" if elsewhere else "")] += 1
                if elsewhere:
                    continue
                reason = "not asked (docs a macro writes)"
            elif record is None:
                counts["own: not asked"] += 1
                reason = "not asked"
            else:
                ok, reason = landed(record, target, dest)
                counts["own: landed" if ok else "own: " + reason.split(":")[0].split(" ")[0]] += 1
                if ok:
                    continue
            if len(shown) < misses:
                shown.append(f"  {source['span']['filename']}:{source['span']['begin'][0]} [{dest}] -> "
                             f"{kind_of(target)} {target['name']} ({target['span']['filename']}:"
                             f"{target['span']['begin'][0]}): {reason}")
    return counts, shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dump_program")
    parser.add_argument("crates", nargs="+")
    parser.add_argument("--cargo-home", help="a CARGO_HOME whose config.toml takes crates from Debian's registry")
    parser.add_argument("--work", default="/tmp/links-vs-rustdoc", help="where the crates are copied and built")
    parser.add_argument("--misses", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    total = collections.Counter()
    for crate in args.crates:
        try:
            counts, shown = compare(args.dump_program, crate, args.cargo_home, args.work, args.misses)
        except (subprocess.CalledProcessError, IndexError) as error:
            print(f"{os.path.basename(crate)}: skipped ({error})")
            continue
        total.update(counts)
        own = counts["own"]
        print(f"{os.path.basename(crate)}: {counts['own: landed']}/{own} own links land"
              + (f" ({100.0 * counts['own: landed'] / own:.1f} %)" if own else "")
              + f"; rustdoc links {counts['rustdoc links']}, to other crates {counts['to other crates']}")
        for line in shown:
            print(line)
    own = total["own"]
    print("total:", dict(total))
    if own:
        print(f"landed on the item's section: {total['own: landed']}/{own} = {100.0 * total['own: landed'] / own:.2f} %")


if __name__ == "__main__":
    sys.exit(main())
