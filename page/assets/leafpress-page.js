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
    var queue = [];
    var scheduled = false;
    var work = function () {
      scheduled = false;
      var started = performance.now();
      // A few small blocks per task, never more than a frame's worth.
      while (queue.length && performance.now() - started < 8) {
        var code = queue.shift();
        if (!code.hasAttribute("data-coloured")) colour(code);
      }
      if (queue.length) schedule();
    };
    var schedule = function () {
      if (!scheduled) {
        scheduled = true;
        setTimeout(work, 0);
      }
    };
    var blocks = document.querySelectorAll("code.language-rust");
    if (!("IntersectionObserver" in window)) {
      for (var i = 0; i < blocks.length; i++) queue.push(blocks[i]);
      schedule();
      return;
    }
    var observer = new IntersectionObserver(function (entries) {
      for (var j = 0; j < entries.length; j++) {
        if (!entries[j].isIntersecting) continue;
        observer.unobserve(entries[j].target);
        queue.push(entries[j].target);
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
