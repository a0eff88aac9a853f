// leafpress-page: the page's behaviour. Loaded as a file of the site (the
// page's Content-Security-Policy admits no inline script).
//
// Code is coloured with highlight.js, always told the language, only when a
// block comes near the view, one block per task so that the page keeps
// answering; the page cuts long code into blocks of its own. Hidden doc-test
// lines are coloured as their own runs, continuing the highlighter's state,
// so they stay hidden after colouring.
(function () {
  "use strict";

  function colour(code) {
    var hljs = window.hljs;
    var html = "";
    var top;
    var nodes = code.childNodes;
    var i = 0;
    while (i < nodes.length) {
      var hidden = nodes[i].nodeType === 1 && nodes[i].classList.contains("hidden-line");
      var text = "";
      while (i < nodes.length &&
             (nodes[i].nodeType === 1 && nodes[i].classList.contains("hidden-line")) === hidden) {
        text += nodes[i].textContent;
        i++;
      }
      var result = hljs.highlight("rust", text, true, top);
      top = result.top;
      html += hidden ? '<span class="hidden-line">' + result.value + "</span>" : result.value;
    }
    code.innerHTML = html;
    code.classList.add("hljs");
    code.setAttribute("data-coloured", "");
  }

  function startColouring() {
    if (!window.hljs || typeof window.hljs.highlight !== "function") return;
    // Blocks near the view, in the order they came; a block that leaves the
    // view before its turn waits until it comes back.
    var near = new Set();
    var scheduled = false;
    var schedule = function () {
      if (!scheduled && near.size) {
        scheduled = true;
        setTimeout(work, 0);
      }
    };
    var observer = null;
    var work = function () {
      scheduled = false;
      var started = performance.now();
      // Several small blocks per task, but never much more than a frame's worth.
      while (near.size && performance.now() - started < 8) {
        var code = near.values().next().value;
        near.delete(code);
        if (observer) observer.unobserve(code);
        if (!code.hasAttribute("data-coloured")) colour(code);
      }
      schedule();
    };
    var blocks = document.querySelectorAll("code.language-rust");
    if (!("IntersectionObserver" in window)) {
      for (var i = 0; i < blocks.length; i++) near.add(blocks[i]);
      schedule();
      return;
    }
    observer = new IntersectionObserver(function (entries) {
      for (var j = 0; j < entries.length; j++) {
        if (entries[j].isIntersecting) near.add(entries[j].target);
        else near.delete(entries[j].target);
      }
      schedule();
    }, { rootMargin: "600px 0px" });
    for (var k = 0; k < blocks.length; k++) observer.observe(blocks[k]);
  }

  function hiddenLinesToggle() {
    var button = document.getElementById("show-hidden");
    if (!button || !document.querySelector(".hidden-line")) return;
    button.hidden = false;
    button.addEventListener("click", function () {
      var shown = document.body.classList.toggle("show-hidden");
      button.textContent = shown ? "Hide hidden lines" : "Show hidden lines";
      button.setAttribute("aria-pressed", shown ? "true" : "false");
    });
  }

  function start() {
    hiddenLinesToggle();
    startColouring();
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
