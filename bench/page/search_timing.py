#!/usr/bin/env python3
"""Times the search of a cargo-leafpress site in headless Chromium: how
long the search index takes to load and answer its first query, then each
query on its own; and, for the same items, what Debian's lunr (libjs-lunr)
takes to build its index and answer.

    search_timing.py SITE_DIR [RUNS]

Prints, per run: the time from the first keystroke in the search box to the
results on the page when typed at once (the index loaded, read and searched),
then when typed once the page has read the index in the background, and the
median time of a few queries once it is loaded. Then lunr: building its index over
the same names and paths, and its answer to the same queries. The figure to
hold against: the first results within 100 ms.
"""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "integration"))
import cdp  # noqa: E402

LUNR = "/usr/share/javascript/lunr/lunr.min.js"
QUERIES = ["new", "from_str", "Serialize", "serde::ser", "u8", "HashMap", "into_iter", "zzqx_nothing"]

# The first keystroke in the box, until the list answers it.
FIRST = r"""(async () => {
  const box = document.getElementById('search'), list = document.getElementById('search-results');
  const t0 = performance.now();
  box.focus();
  box.value = 'new';
  box.dispatchEvent(new Event('input'));
  while (list.getAttribute('data-query') !== 'new') await new Promise(r => setTimeout(r, 1));
  return { ms: performance.now() - t0, shown: list.querySelectorAll('li[role=option]').length };
})()"""

# From the load event until the index has been read in the background.
PRELOADED = r"""(async () => {
  while (!window.leafpressSearchIndex) await new Promise(r => setTimeout(r, 5));
  return performance.now() - performance.getEntriesByType('navigation')[0].loadEventEnd;
})()"""

QUERY = r"""((queries) => {
  const out = {};
  for (const q of queries) {
    const times = [];
    let count = 0;
    for (let i = 0; i < 7; i++) {
      const t0 = performance.now();
      count = window.leafpressSearch(q).length;
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    out[q] = [times[3], count];
  }
  return out;
})"""

LUNR_BUILD = r"""(() => {
  const raw = window.leafpressSearchIndex;
  const names = raw.names.split('\n');
  const fileOf = [];
  raw.counts.forEach((n, f) => { for (let k = 0; k < n; k++) fileOf.push(f); });
  const t0 = performance.now();
  window.lunrIndex = lunr(function () {
    this.ref('i');
    this.field('name');
    this.field('path');
    this.pipeline.remove(lunr.stemmer);
    this.searchPipeline.remove(lunr.stemmer);
    for (let i = 0; i < names.length; i++) {
      const file = raw.files[fileOf[i]];
      this.add({ i: String(i), name: names[i], path: raw.crates[file[1]][0] + ' ' + file[2].split('::').join(' ') });
    }
  });
  return { ms: performance.now() - t0, items: names.length };
})()"""

LUNR_QUERY = r"""((queries) => {
  const out = {};
  for (const q of queries) {
    const text = q.split('::').map(w => w + '*').join(' ');
    const times = [];
    let count = 0;
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      count = window.lunrIndex.search(text).length;
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    out[q] = [times[2], count];
  }
  return out;
})"""


def main():
    site = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not cdp.chromium_path():
        print("SKIP: chromium is not installed")
        return 0
    index = os.path.join(site, "search-index.js")
    with open(index, "rb") as f:
        head = f.read()
    items = head.count(b"\\n", head.index(b'"names"'), head.index(b'"modules"')) + 1
    print(f"{site}: search-index.js {len(head)} bytes, {items} items")
    page = "file://" + os.path.join(site, "index.html")
    with cdp.Browser() as browser:
        firsts = []
        for _ in range(runs):
            tab = browser.new_tab(1400, 900)
            tab.navigate(page)
            first = tab.evaluate(FIRST)
            firsts.append(first["ms"])
            print(f"  first keystroke to results: {first['ms']:.1f} ms ({first['shown']} shown)")
        print(f"  median of {runs}: {statistics.median(firsts):.1f} ms")
        # The largest part of the first answers, for the worst case.
        parts = sorted((os.path.getsize(os.path.join(site, f)), f) for f in os.listdir(site)
                       if f.startswith("search-first-"))
        if parts:
            size, largest = parts[-1]
            query = largest[len("search-first-"):-len(".js")].replace("_", "")
            query = query if len(query) == 2 else "__"
            worst = []
            for _ in range(runs):
                tab = browser.new_tab(1400, 900)
                tab.navigate(page)
                worst.append(tab.evaluate(FIRST.replace("'new'", repr(query)))["ms"])
            print(f"  the same for {query!r}, whose part is the largest ({largest}, {size} bytes): "
                  f"median {statistics.median(worst):.1f} ms")
        # As a reader meets it: the page up, the index read while the page is
        # idle, then the first keystroke.
        waits, afters = [], []
        for _ in range(runs):
            tab = browser.new_tab(1400, 900)
            tab.navigate(page)
            waits.append(tab.evaluate(PRELOADED))
            afters.append(tab.evaluate(FIRST)["ms"])
        print(f"  read in the background after the load event: {statistics.median(waits):.0f} ms (median); "
              f"then the first keystroke to results: {statistics.median(afters):.1f} ms")
        times = tab.evaluate(QUERY + "(" + json.dumps(QUERIES) + ")")
        print("  each query once loaded (median of 7): " +
              ", ".join(f"{q!r} {ms:.1f} ms ({n})" for q, (ms, n) in times.items()))
        if os.path.exists(LUNR):
            with open(LUNR, encoding="utf-8") as f:
                tab.evaluate(f.read() + ";0")
            built = tab.evaluate(LUNR_BUILD, timeout=600)
            print(f"  lunr ({LUNR}): building its index over the same {built['items']} names and paths: "
                  f"{built['ms']:.0f} ms")
            times = tab.evaluate(LUNR_QUERY + "(" + json.dumps(QUERIES) + ")", timeout=600)
            print("  lunr, each query as words with a trailing * (median of 5): " +
                  ", ".join(f"{q!r} {ms:.1f} ms ({n})" for q, (ms, n) in times.items()))
        else:
            print(f"  lunr: {LUNR} is not installed (libjs-lunr)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
