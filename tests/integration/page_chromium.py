#!/usr/bin/env python3
"""Builds a site from a small crate with leafpress-page and checks its pages in
headless Chromium, driven through the DevTools protocol.

    page_chromium.py LEAFPRESS_PAGE CRATE_DIR OUT_DIR

Checks, on every page of the site:
  - ids are unique, and every in-page link (footnotes, permalinks, item list)
    leads to an element that exists; every link to another page of the site
    (jump menu, index) leads to a file that exists;
  - at 1400 px each docs column stands left of its code column, at the same
    height; at 400 px the docs stand above the code; at both widths the page
    itself does not scroll sideways;
  - under an emulated dark preference the page is dark, and light otherwise;
  - with script disabled: the code column is coloured (keywords, types,
    strings in colours of their own), every line has a number that links to
    its own anchor and stands at the line's height, a link to #L40 shows
    line 40, and a name in the code links to its definition on the page and
    on another page;
  - the code text of every section is the source's lines, and a source "&lt;"
    shows as "&lt;";
  - hidden doc-test lines are hidden, and shown by the checkbox;
  - in a block long enough to be laid out in parts, a link to any line
    shows it, its number beside it;
  - a page of many chunks is about as long before they are laid out as after;
  - a javascript: link in the docs, clicked, runs nothing (the page's
    Content-Security-Policy blocks it).
Screenshots of a light and a dark page go to OUT_DIR.
"""
import os
import re
import shutil
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SKIP = 77
HIDDEN_TEXT = "use fixture_shapes::Area;\nfn main() {\n}\n"  # the fixture's "# " lines, as rustdoc shows them

PAGE_FACTS = r"""(() => {
  const ids = [...document.querySelectorAll('[id]')].map(e => e.id);
  const links = [...document.querySelectorAll('a[href]')].map(a => a.getAttribute('href'));
  const inPage = links.filter(h => h.startsWith('#'));
  const box = e => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
  return {
    ids,
    unresolved: inPage.filter(h => !document.getElementById(decodeURIComponent(h.slice(1)))),
    inPageCount: inPage.length,
    otherPages: links.filter(h => !h.startsWith('#')),
    rows: [...document.querySelectorAll('main section.row')].map(row => ({
      id: row.id,
      docs: box(row.querySelector('.doc-column')),
      code: box(row.querySelector('.code-column')),
      hasDocs: !!row.querySelector('.docs'),
      hasCode: !!row.querySelector('pre.code code'),
      codeText: row.querySelector('pre.code') ? row.querySelector('pre.code').textContent : null,
    })),
    scrollWidth: document.documentElement.scrollWidth,
    clientWidth: document.documentElement.clientWidth,
    background: getComputedStyle(document.body).backgroundColor,
  };
})()"""

COLOURS = r"""(() => {
  const colour = sel => { const e = document.querySelector(sel); return e ? getComputedStyle(e).color : null; };
  return {
    keywords: document.querySelectorAll('pre.code .k').length,
    keyword: colour('pre.code .k'), type: colour('pre.code .t'), string: colour('pre.code .s'),
    plain: getComputedStyle(document.querySelector('pre.code code')).color,
    scripts: document.scripts.length,
  };
})()"""

LINES = r"""(() => {
  const columns = [...document.querySelectorAll('.code-column')].filter(c => c.querySelector('pre.code code'));
  const lines = [...document.querySelectorAll('.lines a')];
  const problems = [];
  for (const column of columns) {
    const numbers = [...column.querySelectorAll('.lines a')];
    const pre = column.querySelector('pre.code');
    const count = pre.textContent.split('\n').length;
    if (numbers.length !== count) problems.push(`${numbers.length} numbers for ${count} lines`);
    const first = numbers.length ? Number(numbers[0].id.slice(1)) : 0;
    numbers.forEach((a, k) => {
      if (a.id !== 'L' + (first + k) || a.getAttribute('href') !== '#' + a.id || a.dataset.n !== String(first + k))
        problems.push(a.outerHTML);
    });
    // Each number at the height of its line: the first and the last number
    // centred on the code's first and last line boxes.
    const middle = b => (b.top + b.bottom) / 2;
    const boxes = pre.querySelector('code').getClientRects();
    const at = [middle(numbers[0].getBoundingClientRect()), middle(numbers[numbers.length - 1].getBoundingClientRect())];
    const want = [middle(boxes[0]), middle(boxes[boxes.length - 1])];
    if (Math.abs(at[0] - want[0]) > 1 || Math.abs(at[1] - want[1]) > 1)
      problems.push(`numbers at ${at} px beside lines at ${want} px`);
  }
  const a = lines[0];
  return {
    count: lines.length,
    wrong: problems.slice(0, 5),
    shown: a ? getComputedStyle(a, '::before').content : null,
  };
})()"""

# Where an element is, in the view or not, and whether it is the target.
IN_VIEW = r"""(id => {
  const e = document.getElementById(id);
  if (!e) return null;
  const b = e.getBoundingClientRect();
  return { top: b.top, bottom: b.bottom, inView: b.top >= 0 && b.bottom <= innerHeight, target: e.matches(':target') };
})"""

HIDDEN_LINES = r"""(() => {
  const lines = [...document.querySelectorAll('.hidden-line')];
  return { count: lines.length, shown: lines.filter(l => getComputedStyle(l).display !== 'none').length,
           text: lines.map(l => l.textContent).join('') };
})()"""


# Where line n's first letter stands, and its number; the number's part
# and the code's part around it, laid out or not.
LONG_LINE = r"""(n => {
  const pre = document.querySelector('pre.code');
  const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  let line = 1, node, range = null;
  while (!range && (node = walker.nextNode())) {
    for (let k = 0; k < node.data.length; k++) {
      if (line === n && node.data[k] !== '\n') { range = document.createRange(); range.setStart(node, k); range.setEnd(node, k + 1); break; }
      if (node.data[k] === '\n') line++;
    }
  }
  const a = document.getElementById('L' + n);
  if (!range || !a) return null;
  const middle = b => (b.top + b.bottom) / 2;
  return { number: middle(a.getBoundingClientRect()), line: middle(range.getBoundingClientRect()),
           inView: a.getBoundingClientRect().top >= 0 && a.getBoundingClientRect().bottom <= innerHeight,
           target: a.matches(':target'), parts: [document.querySelectorAll('.lines .part').length,
                                                 document.querySelectorAll('pre.code .part').length] };
})"""


def check_long_block(tool, tab, out_dir, failures):
    """A block of more lines than a part holds: each number, in any part or
    after the last, stands beside its line, also when the page opens there."""
    lines = 1000
    source = os.path.join(out_dir, "long.rs")
    with open(source, "w", encoding="utf-8") as f:
        for n in range(1, lines + 1):
            f.write(f"let x{n} = {n}; // {'a long line ' * 20 if n % 97 == 0 else ''}\n")
    page = os.path.join(out_dir, "long.rs.html")
    with open(page, "wb") as f:
        subprocess.run([tool, source], stdout=f, check=True, timeout=120)
    for n in (1, 400, 401, 799, 801, 1000, 850):
        tab.navigate("about:blank")
        tab.navigate(f"file://{page}#L{n}")
        at = tab.evaluate(LONG_LINE + f"({n})")
        if not at or abs(at["number"] - at["line"]) > 1 or not at["inView"] or not at["target"] or at["parts"] != [2, 2]:
            failures.append(f"line {n} of a {lines}-line block: {at}")


def check_guessed_height(tool, tab, out_dir, failures):
    """A page of many chunks is about as long before they are laid out as
    after, so that its scroll bar tells where one is."""
    source = os.path.join(out_dir, "many.rs")
    with open(source, "w", encoding="utf-8") as f:
        for n in range(60):
            f.write(f"/// What f{n} does.\n///\n/// And more of it, in a second paragraph.\nfn f{n}() {{\n")
            f.write("".join(f"    let x{k} = {k};\n" for k in range(30)))
            f.write("}\n")
    page = os.path.join(out_dir, "many.rs.html")
    with open(page, "wb") as f:
        subprocess.run([tool, source], stdout=f, check=True, timeout=120)
    tab.navigate("file://" + page)
    heights = tab.evaluate("""(() => { const first = document.documentElement.scrollHeight;
        const chunks = [...document.querySelectorAll('.chunk')];
        chunks.forEach(c => c.style.contentVisibility = 'visible');
        return [chunks.length, first, document.documentElement.scrollHeight]; })()""")
    chunks, first, laid_out = heights
    if chunks < 3 or not 0.8 * laid_out <= first <= 1.25 * laid_out:
        failures.append(f"{chunks} chunks, {first} px long at first, {laid_out} px laid out")


def luminance(css_colour):
    values = [float(v) for v in re.findall(r"[\d.]+", css_colour)[:3]]
    return sum(values) / 3 if len(values) == 3 else -1


def expected_code_texts(source):
    """The code text of each section: the source's code blocks as leafpress
    splits them, each line as written (an empty doc comment taken into code
    too), trailing whitespace removed. A rough splitter is enough for the
    fixture (no indented markers, no \r)."""
    blocks, kind, lines, has_text = [], None, "", False
    for line in source.split("\n")[:-1] if source.endswith("\n") else source.split("\n"):
        stripped = line.lstrip()
        doc = stripped.startswith("///") or stripped.startswith("//!")
        line_kind = "doc" if doc else "code"
        if doc:
            body = stripped[3:]
            line_text = body[1:] if body.startswith(" ") else body
        else:
            line_text = line
        if has_text and line_kind != kind:
            blocks.append((kind, lines))
            lines, has_text = "", False
        if line_text.strip():
            has_text = True
        lines += line + "\n"
        kind = line_kind
    blocks.append((kind, lines))
    return [t.rstrip() for k, t in blocks if k == "code"]


def check_page(tab, path, site, source, failures):
    name = os.path.relpath(path, site)
    url = "file://" + path
    for width, height, stacked in ((1400, 900, False), (400, 800, True)):
        tab.resize(width, height)
        tab.navigate(url)
        facts = tab.evaluate(PAGE_FACTS)
        if len(set(facts["ids"])) != len(facts["ids"]):
            dupes = sorted({i for i in facts["ids"] if facts["ids"].count(i) > 1})
            failures.append(f"{name}: ids used twice: {dupes}")
        if facts["unresolved"]:
            failures.append(f"{name}: in-page links to nothing: {facts['unresolved']}")
        if facts["inPageCount"] < len(facts["rows"]):
            failures.append(f"{name}: {facts['inPageCount']} in-page links for {len(facts['rows'])} sections")
        for href in facts["otherPages"]:
            if href.startswith("javascript:"):
                continue
            target = urllib.parse.unquote(urllib.parse.urlsplit(href).path)
            if not os.path.isfile(os.path.normpath(os.path.join(os.path.dirname(path), target))):
                failures.append(f"{name}: link to a missing page: {href}")
        if facts["scrollWidth"] > facts["clientWidth"]:
            failures.append(f"{name} at {width}px: the page scrolls sideways "
                            f"({facts['scrollWidth']} > {facts['clientWidth']})")
        for row in facts["rows"]:
            if not (row["hasDocs"] and row["hasCode"]):
                continue
            (dl, dt, dr, db), (cl, ct, cr, _) = row["docs"], row["code"]
            side_by_side = dr <= cl + 0.5 and abs(dt - ct) < 0.5
            above = db <= ct + 0.5 and abs(dl - cl) < 0.5
            if stacked and not above:
                failures.append(f"{name} at {width}px, #{row['id']}: docs {row['docs']} not above code {row['code']}")
            if not stacked and not side_by_side:
                failures.append(f"{name} at {width}px, #{row['id']}: docs {row['docs']} not beside code {row['code']}")
        if source is not None and not stacked:
            got = [r["codeText"].rstrip() for r in facts["rows"] if r["codeText"] is not None]
            want = [t for t in expected_code_texts(source) if t.strip()]
            got = [t for t in got if t.strip()]
            if got != want:
                failures.append(f"{name}: code texts differ from the source: {got!r} != {want!r}")
    return facts


def main():
    tool, crate, out_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    if not cdp.chromium_path():
        print("SKIP: chromium is not installed")
        return SKIP
    site = os.path.join(out_dir, "site")
    shutil.rmtree(site, ignore_errors=True)
    result = subprocess.run([tool, "-o", site, crate], capture_output=True, timeout=120)
    if result.returncode != 0:
        print(f"FAIL: leafpress-page ended with status {result.returncode}: {result.stderr!r}")
        return 1
    pages = sorted(os.path.join(d, f) for d, _, fs in os.walk(site) for f in fs if f.endswith(".html"))
    failures = []
    with cdp.Browser() as browser:
        tab = browser.new_tab(1400, 900)
        for path in pages:
            rel = os.path.relpath(path, site)
            source = None
            if rel.endswith(".rs.html"):
                with open(os.path.join(crate, rel[:-len(".html")]), encoding="utf-8") as f:
                    source = f.read()
            check_page(tab, path, site, source, failures)

        lib = os.path.join(site, "src", "lib.rs.html")
        shapes = os.path.join(site, "src", "shapes", "mod.rs.html")
        tab.resize(1400, 900)
        tab.color_scheme("light")
        # Read as a reader with script turned off reads it.
        tab.send("Emulation.setScriptExecutionDisabled", {"value": True})
        tab.navigate("file://" + lib)
        colours = tab.evaluate(COLOURS)
        distinct = {colours["keyword"], colours["type"], colours["string"], colours["plain"]}
        if colours["keywords"] == 0 or None in distinct or len(distinct) != 4 or colours["scripts"] != 0:
            failures.append(f"colours without script: {colours}")
        lines = tab.evaluate(LINES)
        if lines["count"] == 0 or lines["wrong"] or not (lines["shown"] or "").strip('"').isdigit():
            failures.append(f"line numbers: {lines}")
        tab.navigate("about:blank")  # a fragment of the page at hand would be no new load
        tab.navigate("file://" + lib + "#L40")
        line = tab.evaluate(IN_VIEW + "('L40')")
        if not line or not line["inView"] or not line["target"]:
            failures.append(f"#L40 does not show line 40: {line}")
        # A name in the code, clicked, goes to its definition on the page.
        tab.navigate("file://" + lib)
        x, y = tab.evaluate("""(() => { const a = document.querySelector('pre.code a.t[href="#trait.Area"]');
            if (!a) return [-1, -1]; a.scrollIntoView({block: 'center'}); const b = a.getBoundingClientRect();
            return [b.left + b.width / 2, b.top + b.height / 2]; })()""")
        if x < 0:
            failures.append("no link from the name Area in the code to its definition")
        else:
            tab.click(x, y)
            went = tab.evaluate("location.hash")  # no timers: script is off
            target = tab.evaluate(IN_VIEW + "('trait.Area')")
            if went != "#trait.Area" or not target or not target["inView"]:
                failures.append(f"the link to Area's definition went to {went!r}, {target}")
        # And from another file of the crate.
        tab.navigate("file://" + shapes)
        href = tab.evaluate("""(() => { const a = [...document.querySelectorAll('pre.code a[href]')]
            .find(a => a.textContent === 'Area'); return a ? a.getAttribute('href') : null; })()""")
        if not href or urllib.parse.urljoin("file://" + shapes, href) != "file://" + lib + "#trait.Area":
            failures.append(f"the name Area in shapes/mod.rs links to {href!r}")
        tab.navigate("file://" + lib)
        light = luminance(tab.evaluate("getComputedStyle(document.body).backgroundColor"))
        tab.screenshot(os.path.join(out_dir, "page-light.png"))
        texts = tab.evaluate("[...document.querySelectorAll('pre.code')].map(p => p.textContent).join('\\n')")
        if 'b"&lt;"' not in texts or "a < b && c > d" not in texts:
            failures.append("the source's &lt; and < do not show as written")
        hidden = tab.evaluate(HIDDEN_LINES)
        if hidden["text"] != HIDDEN_TEXT or hidden["shown"] != 0:
            failures.append(f"hidden doc-test lines are not hidden: {hidden}")
        x, y = tab.evaluate("""(() => { const b = document.querySelector('label.show-hidden').getBoundingClientRect();
            return [b.left + b.width / 2, b.top + b.height / 2]; })()""")
        tab.click(x, y)
        hidden = tab.evaluate(HIDDEN_LINES)
        if hidden["shown"] != hidden["count"]:
            failures.append(f"the checkbox does not show the hidden lines: {hidden}")

        check_long_block(tool, tab, out_dir, failures)
        check_guessed_height(tool, tab, out_dir, failures)

        tab.color_scheme("dark")
        tab.navigate("file://" + lib)
        dark = luminance(tab.evaluate("getComputedStyle(document.body).backgroundColor"))
        tab.screenshot(os.path.join(out_dir, "page-dark.png"))
        if not (light > 200 and 0 <= dark < 60):
            failures.append(f"background brightness light {light}, dark {dark}")
        tab.color_scheme("light")
        tab.send("Emulation.setScriptExecutionDisabled", {"value": False})

        # The docs' javascript: links, clicked one after the other.
        tab.navigate("file://" + lib)
        title = tab.evaluate("document.title")
        links = tab.evaluate("""[...document.querySelectorAll('a[href^="javascript:"]')].map(a => {
            a.scrollIntoView({block: 'center'});
            const b = a.getBoundingClientRect();
            return [b.left + b.width / 2, b.top + b.height / 2]; })""")
        if len(links) != 2:
            failures.append(f"{len(links)} javascript: links on the page, expected 2")
        for n in range(len(links)):
            x, y = tab.evaluate(f"""(() => {{ const a = document.querySelectorAll('a[href^="javascript:"]')[{n}];
                a.scrollIntoView({{block: 'center'}}); const b = a.getBoundingClientRect();
                return [b.left + b.width / 2, b.top + b.height / 2]; }})()""")
            tab.click(x, y)
        after = tab.evaluate("new Promise(r => setTimeout(() => r([document.title, "
                             "document.body.dataset.pwned || '', location.href]), 300))")
        if after[0] != title or after[1] != "" or not after[2].endswith("lib.rs.html"):
            failures.append(f"a javascript: link ran: title {after[0]!r}, data-pwned {after[1]!r}, at {after[2]}")
        blocked = [t for t in tab.console_texts() if "Content Security Policy" in t]
        if len(links) == 2 and len(blocked) < 2:
            failures.append(f"the browser reported {len(blocked)} blocked javascript: URLs, expected 2")

    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print(f"ok: {len(pages)} pages checked at 1400px and 400px, light and dark; screenshots in {out_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
