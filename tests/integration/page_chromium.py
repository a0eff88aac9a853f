#!/usr/bin/env python3
"""Makes the two-column page of a sample Rust file with contrib/page/leafpress-page,
loads it in headless Chromium and checks it in the browser's DOM, then takes a
screenshot.

    page_chromium.py PAGE_SCRIPT SAMPLE.rs LEAFPRESS OUT_DIR

Checks:
  - the script ends with status 0 and the page holds every fragment that
    leafpress writes for the sample, byte for byte, in order;
  - in the DOM (a probe script added to a copy of the page reports it): one
    row per docs fragment with the code fragment after it, a code fragment
    without docs before it or a docs fragment without code after it in a row
    of its own; each row has exactly a docs column and a code column, holding
    that fragment with its class and text; the stylesheet is applied, and
    each docs column stands left of its code column, at the same height,
    rows one below the other;
  - the screenshot OUT_DIR/page.png is a PNG of the window size, not blank.
"""
import html
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
WIDTH, HEIGHT = 1000, 760
TIMEOUT = 120  # only so that a hung browser cannot stall the suite
FRAGMENT_START = re.compile(r'^(?=<div class="docs(?: module)?">|<pre class="code">)', re.M)

PROBE = """<script>
(() => {
  const box = e => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
  const rows = [...document.querySelectorAll('body > main > section.row')];
  const report = {
    allRows: document.querySelectorAll('section.row').length,
    display: rows.length ? getComputedStyle(rows[0]).display : '',
    width: document.documentElement.clientWidth,
    rows: rows.map(row => ({
      box: box(row),
      columns: [...row.children].map(column => ({
        tag: column.tagName.toLowerCase(), cls: column.className, box: box(column),
        fragments: [...column.children].map(f => ({
          tag: f.tagName.toLowerCase(), cls: f.className, text: f.textContent })),
      })),
    })),
  };
  const out = document.createElement('pre');
  out.id = 'probe';
  out.textContent = JSON.stringify(report);
  document.body.appendChild(out);
})();
</script>
"""


class TextOf(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = ""

    def handle_data(self, data):
        self.text += data


def text_of(fragment):
    """The textContent a browser gives the fragment's element."""
    parser = TextOf()
    parser.feed(fragment[:-1] if fragment.endswith("\n") else fragment)  # the element only
    parser.close()
    text = parser.text
    if fragment.startswith('<pre class="code">\n'):
        text = text[1:]  # a line feed right after <pre> is not content
    return text


def kind_of(fragment):
    if fragment.startswith('<pre class="code">'):
        return "pre", "code"
    return "div", "docs module" if fragment.startswith('<div class="docs module">') else "docs"


def expected_rows(fragments):
    """(docs fragment or None, code fragment or None) per row."""
    rows, docs = [], None
    for fragment in fragments:
        if kind_of(fragment)[0] == "div":
            if docs is not None:
                rows.append((docs, None))
            docs = fragment
        else:
            rows.append((docs, fragment))
            docs = None
    if docs is not None:
        rows.append((docs, None))
    return rows


def chromium_command(profile):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, f"--window-size={WIDTH},{HEIGHT}",
               "--hide-scrollbars"]
    if os.getuid() == 0:
        command.append("--no-sandbox")
    return command


def png_check(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return "not a PNG file"
    width, height = struct.unpack(">II", data[16:24])
    if (width, height) != (WIDTH, HEIGHT):
        return f"{width}x{height}, not {WIDTH}x{HEIGHT}"
    idat, at = b"", 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    if len(set(zlib.decompress(idat))) < 16:
        return "the screenshot is blank"
    return None


def main():
    script, sample, leafpress, out_dir = (os.path.abspath(a) for a in sys.argv[1:5])
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        print("SKIP: chromium is not installed")
        return SKIP
    os.makedirs(out_dir, exist_ok=True)
    failures = []
    env = dict(os.environ, LEAFPRESS=leafpress)

    fragments_text = subprocess.run([leafpress], stdin=open(sample, "rb"), capture_output=True,
                                    check=True, timeout=TIMEOUT).stdout.decode("utf-8")
    fragments = [f for f in FRAGMENT_START.split(fragments_text) if f]
    if "".join(fragments) != fragments_text:
        failures.append("leafpress's output does not split into fragments")
    result = subprocess.run(["sh", script, sample], env=env, capture_output=True, timeout=TIMEOUT)
    if result.returncode != 0:
        print(f"FAIL: the page script ended with status {result.returncode}: {result.stderr!r}")
        return 1
    page = result.stdout.decode("utf-8")
    page_path = os.path.join(out_dir, "page.html")
    with open(page_path, "w", encoding="utf-8") as f:
        f.write(page)
    if not page.startswith("<!DOCTYPE html>") or "<style>" not in page or not page.rstrip().endswith("</html>"):
        failures.append("the page is not a complete HTML document with a stylesheet")
    at = 0
    for number, fragment in enumerate(fragments):
        found = page.find(fragment, at)
        if found < 0:
            failures.append(f"fragment {number} is not in the page unchanged: {fragment!r}")
            break
        at = found + len(fragment)

    with tempfile.TemporaryDirectory(prefix="page-chromium-") as work:
        probe_path = os.path.join(work, "probe.html")
        with open(probe_path, "w", encoding="utf-8") as f:
            f.write(page.replace("</body>", PROBE + "</body>"))
        dom = subprocess.run(chromium_command(os.path.join(work, "profile-dom"))
                             + ["--dump-dom", "file://" + probe_path],
                             capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        found = re.search(r'<pre id="probe">(.*?)</pre>', dom.stdout.decode("utf-8"), re.S)
        if not found:
            print(f"FAIL: no DOM report from chromium (status {dom.returncode}): {dom.stderr[-2000:]!r}")
            return 1
        report = json.loads(html.unescape(found.group(1)))

        screenshot = os.path.join(out_dir, "page.png")
        if os.path.exists(screenshot):
            os.remove(screenshot)
        shot = subprocess.run(chromium_command(os.path.join(work, "profile-shot"))
                              + ["--screenshot=" + screenshot, "file://" + page_path],
                              capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        if not os.path.exists(screenshot):
            failures.append(f"no screenshot (status {shot.returncode}): {shot.stderr[-2000:]!r}")
        else:
            problem = png_check(screenshot)
            if problem:
                failures.append("screenshot: " + problem)

    rows = expected_rows(fragments)
    if report["allRows"] != len(report["rows"]) or len(report["rows"]) != len(rows):
        failures.append(f"{len(report['rows'])} rows in main ({report['allRows']} in all), expected {len(rows)}")
    if report["display"] != "grid":
        failures.append(f"rows are displayed as {report['display']!r}: the stylesheet is not applied")
    previous_bottom = None
    for number, (row, (docs, code)) in enumerate(zip(report["rows"], rows)):
        columns = row["columns"]
        if [(c["tag"], c["cls"]) for c in columns] != [("div", "column doc-column"), ("div", "column code-column")]:
            failures.append(f"row {number}: columns {[(c['tag'], c['cls']) for c in columns]}")
            continue
        for column, fragment in zip(columns, (docs, code)):
            want = [] if fragment is None else [(*kind_of(fragment), text_of(fragment))]
            got = [(f["tag"], f["cls"], f["text"]) for f in column["fragments"]]
            if got != want:
                failures.append(f"row {number}, {column['cls']}: {got!r}, expected {want!r}")
        (dl, dt, dr, _), (cl, ct, cr, _) = columns[0]["box"], columns[1]["box"]
        if not (dl < cl and dr <= cl + 0.5 and abs(dt - ct) < 0.5):
            failures.append(f"row {number}: docs {columns[0]['box']} is not beside code {columns[1]['box']}")
        if not (dr - dl > 0.3 * report["width"] and cr - cl > 0.45 * report["width"]):
            failures.append(f"row {number}: column widths {dr - dl}, {cr - cl} of {report['width']}")
        if previous_bottom is not None and row["box"][1] < previous_bottom - 0.5:
            failures.append(f"row {number} overlaps the row above it")
        previous_bottom = row["box"][3]

    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print(f"ok: {len(fragments)} fragments in {len(rows)} rows, docs beside code; screenshot {screenshot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
