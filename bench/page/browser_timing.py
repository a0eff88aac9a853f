#!/usr/bin/env python3
"""Loads a large page in headless Chromium and measures what a reader feels:
the time to the load event, and the longest pause of the page while one
scrolls through all of it.

    browser_timing.py PAGE.html [RUNS]

Prints, per run: load event (ms from navigation start), the longest task
the browser reports while loading and scrolling, the longest gap between
two ticks of a 10 ms timer while scrolling, and how many elements the page
has (colour spans and numbered lines apart). The figures to hold against: load within 1500 ms, no pause over
250 ms.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "integration"))
import cdp  # noqa: E402

# Installed before the page's own scripts run, so long tasks during loading count too.
WATCH = """window.__longest = 0;
new PerformanceObserver(l => { for (const e of l.getEntries()) __longest = Math.max(__longest, e.duration); })
  .observe({type: 'longtask', buffered: true});"""

SCROLL = r"""(async () => {
  const longestBefore = window.__longest;
  const estimated = document.documentElement.scrollHeight;
  let last = performance.now(), gap = 0;
  const tick = setInterval(() => { const now = performance.now(); gap = Math.max(gap, now - last); last = now; }, 10);
  const start = performance.now();
  // To the very end: the height grows as parts laid out replace their estimates.
  let y = 0;
  for (; y < document.documentElement.scrollHeight; y += 2 * innerHeight) {
    scrollTo(0, y);
    await new Promise(r => requestAnimationFrame(() => setTimeout(r, 16)));
  }
  await new Promise(r => setTimeout(r, 500));
  clearInterval(tick);
  const nav = performance.getEntriesByType('navigation')[0];
  return {
    load: nav.loadEventStart, longestLoading: longestBefore, longest: window.__longest, gap,
    scrollMs: performance.now() - start, height: document.documentElement.scrollHeight, estimated,
    elements: document.getElementsByTagName('*').length,
    spans: document.querySelectorAll('pre.code span').length,
    lines: document.querySelectorAll('.lines a, pre.code a[data-n]').length,
    coloured: !!document.querySelector('pre.code .k'),
  };
})()"""


def main():
    page = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not cdp.chromium_path():
        print("chromium is not installed")
        return 1
    with cdp.Browser() as browser:
        for run in range(runs):
            tab = browser.new_tab(1400, 900)
            tab.send("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
            tab.navigate("file://" + page)
            r = tab.evaluate(SCROLL, timeout=600)
            print(f"run {run + 1}: load event {r['load']:.0f} ms; longest task while loading "
                  f"{r['longestLoading']:.0f} ms, in all {r['longest']:.0f} ms; longest timer gap while scrolling "
                  f"{r['gap']:.0f} ms; scrolled {r['height']} px (at first {r['estimated']}) in {r['scrollMs']:.0f} ms; "
                  f"{r['elements']} elements ({r['spans']} colour spans, {r['lines']} numbered lines); "
                  f"coloured: {r['coloured']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
