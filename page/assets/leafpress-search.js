// leafpress-page: the search box over every item of the site. Loaded as a
// file of the site, like the index it searches, which is a script too
// (search-index.js, setting window.leafpressSearchIndex: crates as [name in
// code, version, index page, package name], items as [name, kind, module,
// crate, link from the site's top, first sentence]), so that it works
// from file:// where a page may not fetch another file. The index is loaded
// the first time the box is used.
//
// The index is a list of items sorted by name; a query is matched against
// every name, as an exact name, a prefix or a substring, then against the
// paths and first sentences; a query with "::" against the paths' segments.
// A linear pass over a few hundred thousand short lowercase strings takes a
// few milliseconds, with no index to build.
(function () {
  "use strict";

  var shown_limit = 60;
  var box, list, prefix;
  var index = null;  // {crates, items, names, paths, texts}
  var loading = false;
  var results = [];
  var selected = -1;

  function prepare(raw) {
    var items = raw.items;
    var names = new Array(items.length), paths = new Array(items.length), texts = new Array(items.length);
    for (var i = 0; i < items.length; i++) {
      var it = items[i];
      var crate = raw.crates[it[3]];
      names[i] = it[0].toLowerCase();
      paths[i] = (it[1] === "crate" ? it[0] : crate[0] + "::" + (it[2] ? it[2] + "::" : "") + it[0]).toLowerCase();
      texts[i] = it[5] ? it[5].toLowerCase() : "";
    }
    return { crates: raw.crates, items: items, names: names, paths: paths, texts: texts };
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
    script.onload = function () {
      if (window.leafpressSearchIndex) index = prepare(window.leafpressSearchIndex);
      if (index) then();
    };
    script.onerror = function () {
      loading = false;
      list.textContent = "";
      var li = document.createElement("li");
      li.className = "search-none";
      li.textContent = "The search index (search-index.js) could not be loaded.";
      list.appendChild(li);
      list.hidden = false;
    };
    document.head.appendChild(script);
  }

  // Ranks: 0 the name itself, 1 a prefix of the name, 2 inside the name,
  // 3 inside the path, 4 inside the first sentence.
  function search(query) {
    var q = query.trim().toLowerCase();
    if (!q) return [];
    // "a::b" finds the items whose path holds "a", then "b", the last as a
    // prefix of the name: "serde::Serialize" finds serde::ser::Serialize.
    var segments = q.indexOf("::") >= 0 ? q.split("::").filter(function (x) { return x; }) : null;
    var ranked = [[], [], [], [], []];
    var names = index.names, paths = index.paths, texts = index.texts;
    for (var i = 0; i < names.length; i++) {
      var rank = -1;
      var n = names[i];
      if (segments) {
        var last = segments[segments.length - 1];
        if (n.indexOf(last) === 0) {
          var at = 0, p = paths[i];
          for (var s = 0; s < segments.length - 1 && at >= 0; s++) {
            at = p.indexOf(segments[s], at);
            if (at >= 0) at += segments[s].length;
          }
          if (at >= 0 && at <= p.length - n.length) rank = n.length === last.length ? 0 : 1;
        }
      } else {
        var found = n.indexOf(q);
        if (found === 0) rank = n.length === q.length ? 0 : 1;
        else if (found > 0) rank = 2;
        else if (paths[i].indexOf(q) >= 0) rank = 3;
        else if (texts[i].indexOf(q) >= 0) rank = 4;
      }
      if (rank >= 0) ranked[rank].push(i);
    }
    var out = [];
    for (var r = 0; r < ranked.length && out.length < shown_limit; r++) {
      var group = ranked[r];
      if (r < 3) group.sort(function (a, b) { return names[a].length - names[b].length || a - b; });
      for (var k = 0; k < group.length && out.length < shown_limit; k++) out.push(group[k]);
    }
    out.total = ranked[0].length + ranked[1].length + ranked[2].length + ranked[3].length + ranked[4].length;
    return out;
  }

  function span(cls, text) {
    var s = document.createElement("span");
    s.className = cls;
    s.textContent = text;
    return s;
  }

  function show() {
    results = search(box.value);
    selected = results.length ? 0 : -1;
    list.textContent = "";
    if (!box.value.trim()) {
      list.hidden = true;
      return;
    }
    for (var i = 0; i < results.length; i++) {
      var it = index.items[results[i]];
      var crate = index.crates[it[3]];
      var li = document.createElement("li");
      li.setAttribute("role", "option");
      li.id = "search-result-" + i;
      var a = document.createElement("a");
      a.href = prefix + it[4];
      a.appendChild(span("kind", it[1]));
      a.appendChild(span("path", it[1] === "crate" ? "" : crate[0] + "::" + (it[2] ? it[2] + "::" : "")));
      a.appendChild(span("name", it[0]));
      a.appendChild(span("crate", crate[3] + " " + crate[1]));
      if (it[5]) a.appendChild(span("summary", it[5]));
      li.appendChild(a);
      list.appendChild(li);
    }
    if (!results.length) {
      var none = document.createElement("li");
      none.className = "search-none";
      none.textContent = "No item matches.";
      list.appendChild(none);
    } else if (results.total > results.length) {
      var more = document.createElement("li");
      more.className = "search-none";
      more.textContent = results.total - results.length + " more; type more of the name.";
      list.appendChild(more);
    }
    list.hidden = false;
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
      location.href = prefix + index.items[results[selected]][4];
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
    box.addEventListener("input", function () { load(show); });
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

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
