// leafpress-page: the search box over every item of the site. Loaded as a
// file of the site, like the index it searches, which is a script too
// (search-index.js, setting window.leafpressSearchIndex; its head says what
// it holds), so that it works from file:// where a page may not fetch another
// file. The index is loaded once the page is idle, or when the box is used.
//
// The index is a plain one: every name in one lowercase string, a newline
// between them, searched with indexOf, the browser's own substring search,
// then the modules of the pages and the first sentences the same way. Each
// hit is ranked (the name itself, a prefix of the name, inside the name,
// inside the path, inside the first sentence) and the best shown. There is
// nothing to build when it loads but the lowercase copies and where each
// line starts. Until it is there, the names that start with the query come
// from a small file of the names with its first two letters (search-first-XY.js).

(function () {
  "use strict";

  var shown_limit = 60;
  var box, list, prefix;
  var index = null;
  var loading = false;
  var results = [];
  var selected = -1;
  var requested = {};  // parts of the first answers asked for

  // Where each line of a column starts, the column's length after the last.
  function lineStarts(text, count) {
    var starts = new Int32Array(count + 1);
    var at = 0;
    for (var i = 0; i < count; i++) {
      starts[i] = at;
      var nl = text.indexOf("\n", at);
      at = nl < 0 ? text.length + 1 : nl + 1;
    }
    starts[count] = text.length + 1;
    return starts;
  }

  function prepare(raw) {
    var count = raw.kind.length;
    var lower = raw.names.toLowerCase();
    var fileOf = new Int32Array(count);
    var fileFirst = new Int32Array(raw.counts.length);
    var n = 0;
    for (var f = 0; f < raw.counts.length; f++) {
      fileFirst[f] = n;
      for (var k = 0; k < raw.counts[f]; k++) fileOf[n++] = f;
    }
    var fileText = [];
    for (var g = 0; g < raw.files.length; g++) {
      var file = raw.files[g];
      fileText.push((raw.crates[file[1]][0] + "::" + file[2]).toLowerCase());
    }
    var ix = {
      raw: raw, count: count, lower: lower, lowerStarts: lineStarts(lower, count), fileOf: fileOf, fileFirst: fileFirst,
      fileText: fileText, lowerSummaries: null, summaryStarts: null, nameStarts: null, columns: {}
    };
    ix.nameStarts = lower.length === raw.names.length ? ix.lowerStarts : lineStarts(raw.names, count);
    return ix;
  }

  function column(name, i) {
    var text = index.raw[name];
    var starts = index.columns[name];
    if (!starts) starts = index.columns[name] = lineStarts(text, index.count);
    return text.substring(starts[i], starts[i + 1] - 1);
  }

  function nameOf(i) {
    return index.raw.names.substring(index.nameStarts[i], index.nameStarts[i + 1] - 1);
  }

  // An item's module and anchor, read forward from the first item of its
  // page, each told as it differs from the one before (see search-index.js).
  function moduleAndAnchor(i) {
    var f = index.fileOf[i];
    var module = index.raw.files[f][2];
    var beginning = "";
    var anchor = "";
    for (var k = index.fileFirst[f]; k <= i; k++) {
      var m = column("modules", k);
      if (m) module = m;
      var a = column("anchors", k);
      if (a === "-") {
        anchor = "-";
      } else if (a.charAt(0) === "|") {
        anchor = a.substring(1);
      } else {
        if (a.charAt(0) === "=") beginning = a.substring(1);
        anchor = beginning + nameOf(k);
      }
    }
    return [module, anchor];
  }

  // Every item's module at once, for queries by path.
  function allModules() {
    if (index.modules) return index.modules;
    var raw = index.raw, text = raw.modules, modules = new Array(index.count);
    var at = 0, f = -1, current = "";
    for (var i = 0; i < index.count; i++) {
      var nl = text.indexOf("\n", at);
      var m = text.substring(at, nl < 0 ? text.length : nl);
      at = nl + 1;
      if (index.fileOf[i] !== f) {
        f = index.fileOf[i];
        current = raw.files[f][2];
      }
      if (m) current = m;
      modules[i] = current;
    }
    return (index.modules = modules);
  }

  function item(i) {
    var raw = index.raw;
    var file = raw.files[index.fileOf[i]];
    var kind = raw.kinds[raw.kind.charCodeAt(i) - 97];
    var name = nameOf(i);
    var both = moduleAndAnchor(i);
    var module = both[0], anchor = both[1];
    var crate = raw.crates[file[1]];
    return {
      name: name, kind: kind, crate: crate, label: crate[3] + " " + crate[1],
      path: kind === "crate" ? "" : crate[0] + "::" + (module ? module + "::" : ""),
      href: file[0] + (anchor === "-" ? "" : "#" + anchor),
      summary: column("summaries", i)
    };
  }

  function load(then) {
    if (index) return then();
    if (window.leafpressSearchIndex) {
      index = prepare(window.leafpressSearchIndex);
      return then();
    }
    if (loading) return;
    loading = true;
    var script = document.createElement("script");
    script.src = prefix + "search-index.js";
    // What was typed while it loaded is answered once it is there.
    script.onload = function () {
      if (window.leafpressSearchIndex) index = prepare(window.leafpressSearchIndex);
      if (index && box.value.trim()) show();
      // What the first answers read besides the names, made ready meanwhile.
      setTimeout(warm, 0);
    };
    // Said once, under whatever the first answers found.
    script.onerror = function () {
      var li = document.createElement("li");
      li.className = "search-none";
      li.textContent = "The search index (search-index.js) could not be loaded; only names that start with it are found.";
      list.appendChild(li);
      list.hidden = false;
    };
    document.head.appendChild(script);
  }

  function warm() {
    if (!index || index.count === 0) return;
    column("modules", 0);
    column("anchors", 0);
    if (!index.lowerSummaries) {
      index.lowerSummaries = index.raw.summaries.toLowerCase();
      index.summaryStarts = lineStarts(index.lowerSummaries, index.count);
    }
  }

  // Every line of `text` holding `q`, as (line, offset in the line), once per line.
  function eachHit(text, starts, q, seen) {
    var hits = [];
    var line = 0;
    var at = text.indexOf(q);
    while (at >= 0) {
      while (starts[line + 1] <= at) line++;
      if (!seen || !seen[line]) hits.push(line, at - starts[line]);
      at = text.indexOf(q, starts[line + 1]);
    }
    return hits;
  }

  // Ranks: 0 the name itself, 1 a prefix of the name, 2 inside the name,
  // 3 inside the path, 4 inside the first sentence. "a::b" finds the items
  // whose path holds "a", then "b", the last as a prefix of the name:
  // "serde::Serialize" finds serde::ser::Serialize.
  function search(query) {
    var q = query.trim().toLowerCase();
    if (!q) return [];
    var ranked = [[], [], [], [], []];
    var seen = new Uint8Array(index.count);
    var starts = index.lowerStarts;
    var i, h;
    var segments = q.indexOf("::") >= 0 ? q.split("::").filter(function (x) { return x; }) : null;
    if (segments && segments.length) {
      var last = segments[segments.length - 1];
      var hits = eachHit(index.lower, starts, last, null);
      for (h = 0; h < hits.length; h += 2) {
        i = hits[h];
        if (hits[h + 1] !== 0 || seen[i]) continue;
        var file = index.raw.files[index.fileOf[i]];
        var module = allModules()[i];
        var name = nameOf(i);
        var path = (index.raw.crates[file[1]][0] + "::" + (module ? module + "::" : "") + name).toLowerCase();
        var it = { name: name };
        var at = 0;
        for (var s = 0; s < segments.length - 1 && at >= 0; s++) {
          at = path.indexOf(segments[s], at);
          if (at >= 0) at += segments[s].length;
        }
        if (at < 0 || at > path.length - it.name.length) continue;
        seen[i] = 1;
        ranked[starts[i + 1] - 1 - starts[i] === last.length ? 0 : 1].push(i);
      }
    } else {
      var nameHits = eachHit(index.lower, starts, q, null);
      for (h = 0; h < nameHits.length; h += 2) {
        i = nameHits[h];
        seen[i] = 1;
        if (nameHits[h + 1] > 0) ranked[2].push(i);
        else ranked[starts[i + 1] - 1 - starts[i] === q.length ? 0 : 1].push(i);
      }
      // Paths and first sentences only when the names leave room in the list.
      var named = ranked[0].length + ranked[1].length + ranked[2].length;
      if (named >= shown_limit) return ranked_out(ranked, starts);
      // Pages whose crate and module hold it: their items, by path.
      var fileOf = index.fileOf;
      var files = {};
      var any = false;
      for (var f = 0; f < index.fileText.length; f++) {
        if (index.fileText[f].indexOf(q) >= 0) {
          files[f] = true;
          any = true;
        }
      }
      if (any) {
        for (i = 0; i < index.count && ranked[3].length < 1000; i++) {
          if (!seen[i] && files[fileOf[i]]) {
            seen[i] = 1;
            ranked[3].push(i);
          }
        }
      }
      if (!index.lowerSummaries) {
        index.lowerSummaries = index.raw.summaries.toLowerCase();
        index.summaryStarts = lineStarts(index.lowerSummaries, index.count);
      }
      var textHits = eachHit(index.lowerSummaries, index.summaryStarts, q, seen);
      for (h = 0; h < textHits.length && ranked[4].length < 1000; h += 2) ranked[4].push(textHits[h]);
    }
    return ranked_out(ranked, starts);
  }

  // The best of each rank, in rank order, names shorter and then earlier in
  // the alphabet first.
  function ranked_out(ranked, starts) {
    var out = [];
    var length = function (k) { return starts[k + 1] - starts[k]; };
    for (var r = 0; r < ranked.length && out.length < shown_limit; r++) {
      var group = ranked[r];
      if (r < 3) {
        group.sort(function (a, b) {
          return length(a) - length(b) || (index.lower.substring(starts[a], starts[a + 1]) <
                                            index.lower.substring(starts[b], starts[b + 1]) ? -1 : 1);
        });
      }
      for (var k = 0; k < group.length && out.length < shown_limit; k++) out.push(group[k]);
    }
    return out;
  }

  function span(cls, text) {
    var s = document.createElement("span");
    s.className = cls;
    s.textContent = text;
    return s;
  }

  // While the whole index loads: the names that start with the query, from
  // the small part of the index for its first letter, the name itself first.
  function firstAnswers(query) {
    var q = query.trim().toLowerCase();
    var parts = window.leafpressSearchFirst || {};
    var part = function (c) { return (c >= "a" && c <= "z") ? c : "_"; };
    if (q.length < 2 || q.indexOf("::") >= 0) return [];
    var letter = part(q.charAt(0)) + part(q.charAt(1));
    if (parts[letter] === undefined) {
      if (!requested[letter]) {
        requested[letter] = true;
        var script = document.createElement("script");
        script.src = prefix + "search-first-" + letter + ".js";
        script.onload = function () { if (!index && box.value.trim()) show(); };
        // No such part: no name starts so.
        script.onerror = function () { (window.leafpressSearchFirst = window.leafpressSearchFirst || {})[letter] = ""; };
        document.head.appendChild(script);
      }
      return [];
    }
    // The lines whose name starts with the query, each found with indexOf in
    // the part in lower case (line by line when that changes its length);
    // only those shown are read whole, with the path line above them (see
    // the head of a part).
    var exact = [], starts = [];
    var text = parts[letter] || "";
    var lower = text.toLowerCase();
    var whole = lower.length === text.length;
    for (var at = 0; at < text.length;) {
      var found = whole ? lower.indexOf("\n" + q, at) : text.indexOf("\n", at);
      if (found < 0) break;
      var start = found + 1, tab = text.indexOf("\t", start);
      if (tab < 0) break;
      at = tab;
      if (tab === start) continue;  // a path line
      var name = text.substring(start, tab), lowerName = name.toLowerCase();
      if (lowerName.indexOf(q) !== 0) continue;
      (lowerName.length === q.length ? exact : starts).push({ name: name, start: start, tab: tab });
    }
    var answer = function (line) {
      var t2 = text.indexOf("\t", line.tab + 1), end = text.indexOf("\n", t2 + 1);
      if (end < 0) end = text.length;
      var above = text.lastIndexOf("\n\t", line.start) + 1;  // 0: the part's first line
      var place = text.substring(above + 1, text.indexOf("\n", above)).split("\t");
      var mark = text.charAt(t2 + 1), rest = text.substring(t2 + 2, end);
      var anchor = mark === "=" ? rest + line.name : mark === "|" ? rest : "";
      var kind = text.substring(line.tab + 1, t2);
      return {
        name: line.name, kind: kind, path: kind === "crate" ? "" : place[0], href: place[1] + (anchor ? "#" + anchor : ""),
        label: place[2], summary: ""
      };
    };
    // The name itself in the site's order, then shorter names first, then
    // in the order of their fields.
    if (exact.length >= shown_limit) return exact.slice(0, shown_limit).map(answer);
    var byName = function (a, b) {
      return a.name.length - b.name.length || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
    };
    var fields = ["name", "kind", "path", "href", "label"];
    var byFields = function (a, b) {
      if (a.name.length !== b.name.length) return a.name.length - b.name.length;
      for (var k = 0; k < fields.length; k++) {
        if (a[fields[k]] !== b[fields[k]]) return a[fields[k]] < b[fields[k]] ? -1 : 1;
      }
      return 0;
    };
    starts.sort(byName);
    var shown = Math.min(shown_limit - exact.length, starts.length);
    while (shown > 0 && shown < starts.length && byName(starts[shown - 1], starts[shown]) === 0) shown++;
    var first = starts.slice(0, shown).map(answer);
    first.sort(byFields);
    return exact.map(answer).concat(first).slice(0, shown_limit);
  }

  function show() {
    if (!index) {
      results = firstAnswers(box.value);
      if (!results.length) return;
      render();
      return;
    }
    results = search(box.value).map(item);
    render();
  }

  function render() {
    selected = results.length ? 0 : -1;
    list.textContent = "";
    if (!box.value.trim()) {
      list.hidden = true;
      return;
    }
    for (var i = 0; i < results.length; i++) {
      var it = results[i];
      var li = document.createElement("li");
      li.setAttribute("role", "option");
      li.id = "search-result-" + i;
      var a = document.createElement("a");
      a.href = prefix + it.href;
      a.appendChild(span("kind", it.kind));
      a.appendChild(span("path", it.path));
      a.appendChild(span("name", it.name));
      a.appendChild(span("crate", it.label));
      if (it.summary) a.appendChild(span("summary", it.summary));
      li.appendChild(a);
      list.appendChild(li);
    }
    if (!results.length) {
      var none = document.createElement("li");
      none.className = "search-none";
      none.textContent = "No item matches.";
      list.appendChild(none);
    }
    list.hidden = false;
    list.setAttribute("data-query", box.value);  // what the list answers
    mark();
  }

  function mark() {
    var items = list.querySelectorAll("li[role=option]");
    for (var i = 0; i < items.length; i++) items[i].classList.toggle("selected", i === selected);
    if (selected >= 0 && items[selected]) {
      box.setAttribute("aria-activedescendant", items[selected].id);
      items[selected].scrollIntoView({ block: "nearest" });
    } else {
      box.removeAttribute("aria-activedescendant");
    }
  }

  function onKey(e) {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (!results.length) return;
      e.preventDefault();
      var step = e.key === "ArrowDown" ? 1 : -1;
      selected = (selected + step + results.length) % results.length;
      mark();
    } else if (e.key === "Enter") {
      if (selected < 0) return;
      e.preventDefault();
      location.href = prefix + results[selected].href;
    } else if (e.key === "Escape") {
      box.value = "";
      list.hidden = true;
      box.blur();
    }
  }

  function start() {
    box = document.getElementById("search");
    list = document.getElementById("search-results");
    if (!box || !list) return;
    prefix = box.getAttribute("data-prefix") || "";
    box.hidden = false;
    box.addEventListener("focus", function () { load(function () {}); });
    // Read once the page is up and the browser idle, so that the first
    // keystroke finds it there (a large site's index takes a few hundred ms
    // to read).
    var preload = function () {
      if (window.requestIdleCallback) window.requestIdleCallback(function () { load(function () {}); }, { timeout: 2000 });
      else setTimeout(function () { load(function () {}); }, 200);
    };
    if (document.readyState === "complete") preload();
    else window.addEventListener("load", preload);
    box.addEventListener("input", function () {
      if (!index) show();
      load(show);
    });
    box.addEventListener("keydown", onKey);
    document.addEventListener("keydown", function (e) {
      if ((e.key === "/" || e.key === "s" || e.key === "S") && !e.ctrlKey && !e.metaKey && !e.altKey) {
        var t = e.target;
        var typing = t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable);
        if (typing) return;
        e.preventDefault();
        box.focus();
        box.select();
      }
    });
  }

  // For measuring and testing: the search itself, without the page.
  window.leafpressSearch = function (query) {
    if (!index && window.leafpressSearchIndex) index = prepare(window.leafpressSearchIndex);
    return index ? search(query).map(item) : null;
  };
  // The first answers alone, from the parts already read.
  window.leafpressSearchFirstAnswers = function (query) { return firstAnswers(query); };

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
