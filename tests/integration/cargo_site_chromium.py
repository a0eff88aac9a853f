#!/usr/bin/env python3
"""Builds the site of the fixture workspace and its dependencies with
cargo-leafpress (offline, Debian's registry folder as a directory source)
and checks it in headless Chromium, driven through the DevTools protocol.

    cargo_site_chromium.py CARGO_LEAFPRESS WORKSPACE OUT_DIR

Checks:
  - on every page: ids are unique, in-page links lead to an element, links to
    other pages of the site lead to files that exist and to an element with
    the id they name (the docs' links into other crates among them), the
    browser reports no
    script error and no refused script or style (the pages' policy admits
    the site's own files only);
  - every page shows a search box once its script runs; `/` and `s` put the
    cursor in it; typing lists matching items of every crate as one types, a
    name before the items that only hold it; the arrow keys move the
    choice and Enter goes to the chosen item's page and anchor; a path query
    (`alpha::shout`) finds the item below its module; Escape leaves the box;
  - without the whole index, the names that start with the query still come,
    from the small part of the index for their first letter: every item of
    every crate's table, with its path, link and crate;
  - from the top page and a crate's index too (other depths in the site).
A screenshot of the results goes to OUT_DIR.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SKIP = 77
REGISTRY = "/usr/share/cargo/registry"

PAGE_FACTS = r"""(() => {
  const ids = [...document.querySelectorAll('[id]')].map(e => e.id);
  const links = [...document.querySelectorAll('a[href]')].map(a => a.getAttribute('href'));
  return {
    ids,
    unresolved: links.filter(h => h.startsWith('#') && !document.getElementById(decodeURIComponent(h.slice(1)))),
    otherPages: links.filter(h => !h.startsWith('#')),
    searchShown: !!document.getElementById('search') && !document.getElementById('search').hidden,
  };
})()"""

RESULTS = r"""(() => {
  const list = document.getElementById('search-results');
  const rows = [...list.querySelectorAll('li[role=option]')];
  return {
    hidden: list.hidden,
    focused: document.activeElement && document.activeElement.id,
    value: document.getElementById('search').value,
    names: rows.map(r => r.querySelector('.name').textContent),
    paths: rows.map(r => r.querySelector('.path').textContent + r.querySelector('.name').textContent),
    hrefs: rows.map(r => r.querySelector('a').getAttribute('href')),
    selected: rows.findIndex(r => r.classList.contains('selected')),
  };
})()"""


def key(tab, name, code=None, text=None):
    params = {"type": "keyDown", "key": name, "code": code or name}
    if text is not None:
        params["text"] = text
    tab.send("Input.dispatchKeyEvent", params)
    tab.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": name, "code": code or name})


def type_text(tab, text):
    tab.send("Input.insertText", {"text": text})


def check_first_answers(tab, site, limit=None):
    """Every item of the crates' tables (or the first `limit`) among the
    first answers to its name, as the page reads them from the parts alone:
    the same link, path and crate as the table gives."""
    import json
    parts = sorted(f for f in os.listdir(site) if f.startswith("search-first-"))
    urls = ["file://" + os.path.join(site, p) for p in parts]
    tab.evaluate("Promise.all(" + json.dumps(urls) + ".map(u => new Promise(r => { "
                 "const s = document.createElement('script'); s.src = u; "
                 "s.onload = r; document.head.appendChild(s); })))")
    failures, checked = [], 0
    for crate in sorted(os.listdir(site)):
        table = os.path.join(site, crate, "items.json")
        if not os.path.isfile(table):
            continue
        with open(table, encoding="utf-8") as f:
            crate_table = json.load(f)
        label = crate_table["package"] + " " + crate_table["version"]
        # A query with "::" is a path, which only the whole index answers.
        items = [it for it in crate_table["items"] if len(it["name"]) >= 2 and "::" not in it["name"]]
        answers = tab.evaluate("((names) => names.map(n => window.leafpressSearchFirstAnswers(n)))(" +
                               json.dumps([it["name"] for it in items]) + ")")
        for it, got in zip(items, answers):
            path = "" if it["kind"] == "crate" else \
                crate_table["name"] + "::" + (it["module"] + "::" if it["module"] else "")
            want = {"name": it["name"], "kind": it["kind"], "path": path, "href": it["href"], "label": label}
            if not any(all(a.get(k) == v for k, v in want.items()) for a in got) and len(got) < 60:
                failures.append(f"first answers for {it['name']!r} miss {want}: {got[:3]}")
            checked += 1
            if limit and checked >= limit:
                return failures
    if checked < 25:
        failures.append(f"only {checked} items checked in the first answers")
    return failures


def settle(tab):
    """Until the index has loaded and the list answers what the box holds."""
    return tab.evaluate("""new Promise(r => { const t0 = performance.now(); (function wait() {
        const list = document.getElementById('search-results'), box = document.getElementById('search');
        if (list.getAttribute('data-query') === box.value || performance.now() - t0 > 20000) r();
        else setTimeout(wait, 10); })(); })""")


def build_site(tool, workspace, site):
    cargo = shutil.which("cargo") or shutil.which("cargo", path=os.path.expanduser("~/.cargo/bin"))
    if not cargo:
        return None, "SKIP: cargo is not installed"
    if not os.path.isfile(os.path.join(REGISTRY, "cfg-if-1.0.0", "Cargo.toml")):
        return None, "SKIP: librust-cfg-if-dev is not installed"
    work = tempfile.mkdtemp(prefix="cargo-site-")
    ws = os.path.join(work, "ws")
    shutil.copytree(workspace, ws)
    os.makedirs(os.path.join(ws, ".cargo"))
    with open(os.path.join(ws, ".cargo", "config.toml"), "w", encoding="utf-8") as f:
        f.write(f'[source.crates-io]\nreplace-with = "debian"\n[source.debian]\ndirectory = "{REGISTRY}"\n')
    env = dict(os.environ, CARGO=cargo)
    result = subprocess.run([tool, "--deps", "-o", site], cwd=ws, env=env, capture_output=True, timeout=120)
    shutil.rmtree(work, ignore_errors=True)
    if result.returncode != 0:
        return None, f"FAIL: cargo-leafpress ended with status {result.returncode}: {result.stderr!r}"
    return True, ""


def check_anchors(tab, wanted, site, failures):
    """Each page that other pages link into, once: every anchor they name is there."""
    for target, anchors in sorted(wanted.items()):
        tab.navigate("file://" + target)
        ids = set(tab.evaluate("[...document.querySelectorAll('[id]')].map(e => e.id)"))
        for anchor, source in sorted(anchors.items()):
            if anchor not in ids:
                failures.append(f"{os.path.relpath(source, site)}: link to {os.path.relpath(target, site)}#{anchor}, "
                                "which has no such id")


def check_page(tab, path, site, failures, wanted):
    name = os.path.relpath(path, site)
    tab.navigate("file://" + path)
    facts = tab.evaluate(PAGE_FACTS)
    if len(set(facts["ids"])) != len(facts["ids"]):
        failures.append(f"{name}: ids used twice: {sorted({i for i in facts['ids'] if facts['ids'].count(i) > 1})}")
    if facts["unresolved"]:
        failures.append(f"{name}: in-page links to nothing: {facts['unresolved']}")
    for href in facts["otherPages"]:
        parts = urllib.parse.urlsplit(href)
        if parts.scheme in ("http", "https", "javascript"):
            continue
        target = os.path.normpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(parts.path)))
        if not os.path.isfile(target):
            failures.append(f"{name}: link to a missing page: {href}")
        elif parts.fragment:
            wanted.setdefault(target, {}).setdefault(urllib.parse.unquote(parts.fragment), path)
    if not facts["searchShown"]:
        failures.append(f"{name}: no search box shown")


def check_search(tab, page, site, failures, shots=None):
    name = os.path.relpath(page, site)
    tab.navigate("file://" + page)
    for opener, code in (("/", "Slash"), ("s", "KeyS")):
        tab.evaluate("document.activeElement && document.activeElement.blur()")
        key(tab, opener, code, opener)
        got = tab.evaluate(RESULTS)
        if got["focused"] != "search" or got["value"] != "":
            failures.append(f"{name}: {opener!r} does not put the cursor in an empty search box: {got}")
    # Results as one types, ranked: the name itself before names that only hold it.
    type_text(tab, "sh")
    settle(tab)
    first = tab.evaluate(RESULTS)
    type_text(tab, "ared")
    settle(tab)
    got = tab.evaluate(RESULTS)
    if first["hidden"] or "shout" not in first["names"] or "shared" not in first["names"]:
        failures.append(f"{name}: typing 'sh' lists {first['names']}")
    if got["names"][:1] != ["shared"] or got["paths"][0] != "beta::shared" or got["selected"] != 0:
        failures.append(f"{name}: 'shared' lists {got['paths']}, chosen {got['selected']}")
    # A prefix, another crate, and the keyboard to go there.
    tab.evaluate("(() => { const b = document.getElementById('search'); b.value = ''; b.focus(); })()")
    type_text(tab, "cfg_i")
    settle(tab)
    got = tab.evaluate(RESULTS)
    if "cfg_if" not in got["names"]:
        failures.append(f"{name}: 'cfg_i' lists {got['paths']}")
    tab.evaluate("(() => { const b = document.getElementById('search'); b.value = ''; b.focus(); })()")
    type_text(tab, "alpha::shout")
    settle(tab)
    got = tab.evaluate(RESULTS)
    if got["paths"] != ["alpha::util::strings::shout"]:
        failures.append(f"{name}: 'alpha::shout' lists {got['paths']}")
    tab.evaluate("(() => { const b = document.getElementById('search'); b.value = ''; b.focus(); })()")
    type_text(tab, "e")
    settle(tab)
    got = tab.evaluate(RESULTS)
    if len(got["names"]) < 3:
        failures.append(f"{name}: 'e' lists only {got['names']}")
    elif shots:
        tab.screenshot(shots)
    key(tab, "ArrowDown")
    key(tab, "ArrowDown")
    key(tab, "ArrowUp")
    moved = tab.evaluate(RESULTS)
    if moved["selected"] != 1:
        failures.append(f"{name}: down, down, up chose result {moved['selected']}, not 1")
    want = urllib.parse.urljoin("file://" + page, moved["hrefs"][1]) if len(moved["hrefs"]) > 1 else None
    tab.browser.events = [e for e in tab.browser.events if e.get("sessionId") != tab.session]
    key(tab, "Enter", "Enter", "\r")
    if want:
        tab.browser.wait_event("Page.loadEventFired", tab.session)
        at = tab.evaluate("[location.href, location.hash ? !!document.getElementById("
                          "decodeURIComponent(location.hash.slice(1))) : true]")
        if urllib.parse.unquote(at[0]) != urllib.parse.unquote(want) or not at[1]:
            failures.append(f"{name}: Enter went to {at[0]} (anchor found: {at[1]}), not {want}")
    # Escape empties and leaves the box.
    tab.navigate("file://" + page)
    key(tab, "/", "Slash", "/")
    type_text(tab, "make")
    settle(tab)
    key(tab, "Escape")
    got = tab.evaluate(RESULTS)
    if not got["hidden"] or got["value"] != "" or got["focused"] == "search":
        failures.append(f"{name}: Escape left {got}")


def main():
    tool, workspace, out_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    if not cdp.chromium_path():
        print("SKIP: chromium is not installed")
        return SKIP
    site = os.path.join(out_dir, "cargo-site")
    shutil.rmtree(site, ignore_errors=True)
    built, message = build_site(tool, workspace, site)
    if not built:
        print(message)
        return SKIP if message.startswith("SKIP") else 1
    pages = sorted(os.path.join(d, f) for d, _, fs in os.walk(site) for f in fs if f.endswith(".html"))
    failures = []
    with cdp.Browser() as browser:
        tab = browser.new_tab(1400, 900)
        wanted = {}
        for path in pages:
            check_page(tab, path, site, failures, wanted)
        check_anchors(tab, wanted, site, failures)
        # The docs' links into the other crates are among them.
        into_others = [t for t in wanted if "/beta-0.1.0/" in t or "/cfg-if-1.0.0/" in t]
        if len(into_others) < 2:
            failures.append(f"links from alpha into beta and cfg-if: {into_others}")
        check_search(tab, os.path.join(site, "alpha-0.2.0", "src", "util", "mod.rs.html"), site, failures,
                     os.path.join(out_dir, "cargo-site-search.png"))
        for page in ("index.html", os.path.join("cfg-if-1.0.0", "index.html")):
            check_search(tab, os.path.join(site, page), site, failures)
        # Every item of every crate's table is found by its name, with the
        # same link as the table gives (the index's columns read back right).
        tab.navigate("file://" + os.path.join(site, "index.html"))
        tab.evaluate("new Promise(r => { const s = document.createElement('script'); "
                     "s.src = 'search-index.js'; s.onload = r; document.head.appendChild(s); })")
        import json
        checked = 0
        for crate in sorted(os.listdir(site)):
            table = os.path.join(site, crate, "items.json")
            if not os.path.isfile(table):
                continue
            with open(table, encoding="utf-8") as f:
                items = json.load(f)["items"]
            for it in items:
                found = tab.evaluate(f"window.leafpressSearch({json.dumps(it['name'])}).map(r => r.href)")
                checked += 1
                if it["href"] not in found:
                    failures.append(f"search for {it['name']!r} ({it['kind']}) does not give {it['href']}: {found[:5]}")
        if checked < 25:
            failures.append(f"only {checked} items in the item tables")
        # Before the whole index is there (here: never, it is taken away), the
        # names that start with the query come from the part of their letter.
        whole = os.path.join(site, "search-index.js")
        os.rename(whole, whole + ".away")
        try:
            tab.navigate("file://" + os.path.join(site, "beta-0.1.0", "src", "lib.rs.html"))
            key(tab, "/", "Slash", "/")
            type_text(tab, "Sha")
            settle(tab)
            got = tab.evaluate(RESULTS)
            if got["names"][:1] != ["shared"] or got["hrefs"][:1] != ["../../beta-0.1.0/src/lib.rs.html#fn.shared"]:
                failures.append(f"first answers for 'Sha' without the whole index: {got['names']}")
            elif not all(os.path.isfile(os.path.normpath(os.path.join(site, "beta-0.1.0", "src",
                                                                      urllib.parse.urlsplit(h).path)))
                         for h in got["hrefs"]):
                failures.append(f"first answers link to missing pages: {got['hrefs']}")
            failures.extend(check_first_answers(tab, site))
        finally:
            os.rename(whole + ".away", whole)
        refused = [t for t in tab.console_texts() if "Content Security Policy" in t or "Uncaught" in t]
        if refused:
            failures.append(f"the browser reported: {refused}")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print(f"ok: {len(pages)} pages checked, search from three depths of the site; screenshot in {out_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
