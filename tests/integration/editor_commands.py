#!/usr/bin/env python3
"""Runs the editor integration of contrib/ in the real editor, headless, on a
sample file, and compares the file the editor saves with the expected bytes.

    editor_commands.py vim|emacs|vscode|kakoune CONTRIB_DIR FIXTURE_DIR STUBWRIGHT

The editor finds stubwright on PATH, as a user's would. "vim" runs the Vim
plugin in Vim and in Neovim (each skipped, saying so, when not installed). For
every case the buffer gets its indentation settings, the cursor is put on one
line of a sample and the command is run:
  - a valid impl line is replaced by its skeleton, indented with the buffer's
    own settings, a closing brace already there taken in, and the editor
    reports no message;
  - a line that stubwright rejects (exit status 1, also after it has written
    part of a skeleton) leaves the buffer unchanged, and the editor shows
    stubwright's message;
  - after an expansion, the jump command (in Vim through the mappings the
    plugin suggests) selects the next placeholder, so typing replaces it,
    twice forward and once wrapping around to the first;
  - one undo after an expansion takes back the whole expansion and nothing
    before it.
The Emacs package must byte-compile without warnings; its cases run in the
buffer's rust-mode. For VS Code the task's command is run as VS Code runs it,
with ${file} and ${lineNumber} filled in, and its error line is read with the
task's own problem matcher. For Kakoune the keys the README shows are run in
the real editor.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SAMPLE = "editor_sample.rs"  # indented with four spaces, as Rust code is
TABS = "editor_tabs.rs"  # indented with tabs, with closing braces as editors pair them

FROM_LENGTH = """\
impl From<Maß> for Length {
    fn from(Maß) -> Length {
        <#...#>
    }
}
"""
INDEX_GRID = """\
    impl Index<usize> for Grid {
        type Output = <#...#>;

        fn index<'a>(&'a self, index: usize) -> &'a Self::Output {
            <#...#>
        }
    }
"""
# The same in a buffer indented by two columns a level.
INDEX_GRID_TWO = """\
    impl Index<usize> for Grid {
      type Output = <#...#>;

      fn index<'a>(&'a self, index: usize) -> &'a Self::Output {
        <#...#>
      }
    }
"""

# Buffer settings as each editor says them. "rust" is what the editor's own
# Rust support sets: Vim's rust ftplugin (expandtab, shiftwidth and tabstop 4),
# Emacs's rust-mode (no tabs, rust-indent-offset 4).
SETTINGS = {
    "vim": {"rust": "", "tabs": "setlocal noexpandtab shiftwidth=0", "two": "setlocal shiftwidth=2"},
    "emacs": {"rust": "", "tabs": "(setq-local indent-tabs-mode t) (setq-local stubwright-indent-offset 8)",
              "two": "(setq-local rust-indent-offset 2)"},
}

# (sample, settings, cursor line, action, lines replaced, the text put there,
# or None and the message shown)
CASES = [
    (SAMPLE, "rust", 7, "expand", (7, 7), FROM_LENGTH),
    (SAMPLE, "rust", 12, "expand", (12, 12), INDEX_GRID),
    (SAMPLE, "rust", 13, "expand", None, "Unknown trait name: ops::Add"),
    (SAMPLE, "rust", 14, "expand", None, "Trait Index needs a generic argument"),
    (SAMPLE, "two", 12, "expand", (12, 12), INDEX_GRID_TWO),
    (SAMPLE, "rust", 12, "jump", (12, 12), INDEX_GRID.replace("= <#...#>", "= usize")
     .replace("    <#...#>", "    body")),
    # its "}" on the next line
    (TABS, "tabs", 4, "expand", (4, 5),
     "\timpl Clone for Circle {\n\t\tfn clone(&self) -> Circle {\n\t\t\t<#...#>\n\t\t}\n\t}\n"),
    # "{}", as auto-pairing types it
    (TABS, "tabs", 7, "expand", (7, 7),
     "\timpl Default for Circle {\n\t\tfn default() -> Circle {\n\t\t\t<#...#>\n\t\t}\n\t}\n"),
    # its "}" after a line of indentation alone
    (TABS, "tabs", 9, "expand", (9, 11),
     "\timpl PartialEq for Circle {\n\t\tfn eq(&self, other: &Circle) -> bool {\n\t\t\t<#...#>\n\t\t}\n\t}\n"),
    # the "}" below, at another indentation, closes the module
    (TABS, "tabs", 12, "expand", (12, 12),
     "\timpl Debug for Circle {\n\t\tfn fmt(&self, f: &mut fmt::Formatter) -> Result<(), fmt::Error> {\n"
     "\t\t\t<#...#>\n\t\t}\n\t}\n"),
    # after an edit of the first line; the undo leaves that edit alone
    (TABS, "tabs", 9, "undo", (1, 1), "mod figures {\n"),
]
FIRST_EDIT = ("shapes", "figures")
# The jump keys: jump, jump, type, jump (wrapping around), type.
JUMPS = [None, None, "body", None, "usize"]
STUBWRIGHT_MESSAGE = re.compile(
    r"Failed to read line|Invalid impl line|Unknown trait name: |Trait .* needs a generic argument")
TIMEOUT = 120  # only so that a hung editor cannot stall the suite


def vim_string(text):
    return "'" + text.replace("'", "''") + "'"


def lisp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def vim_jump_mappings(contrib):
    """The mappings for :StubwrightNext that the plugin suggests, and their key."""
    with open(os.path.join(contrib, "vim", "plugin", "stubwright.vim"), encoding="utf-8") as f:
        mappings = re.findall(r'^"\s+([nsi]noremap .*:StubwrightNext<CR>)$', f.read(), re.M)
    modes = sorted(m[0] for m in mappings)
    if modes != ["i", "n", "s"]:
        raise AssertionError(f"the plugin suggests :StubwrightNext mappings for modes {modes}, not i, n and s")
    keys = {[w for w in m.split() if w != "<silent>"][1] for m in mappings}
    if len(keys) != 1:
        raise AssertionError(f"the suggested mappings use different keys: {keys}")
    return mappings, keys.pop()


def run_vim(vim, contrib, path, line, settings, action, env, work):
    """Returns (messages shown, buffer modified)."""
    messages = os.path.join(work, "messages.txt")
    script = ["runtime plugin/stubwright.vim",
              "execute 'redir! > ' . fnameescape(" + vim_string(messages) + ")",
              SETTINGS["vim"][settings]]
    if action == "undo":  # an edit, then an end of the undo step
        script += ["1s/%s/%s/" % FIRST_EDIT, "let &undolevels = &undolevels"]
    script += [str(line), "Stubwright"]
    if action == "undo":
        script += ["undo"]
    if action == "jump":
        mappings, key = vim_jump_mappings(contrib)
        # Typed text leaves Vim in Insert mode, where the jump key is mapped
        # too; only the last text is followed by <Esc>.
        keys = "".join("\\" + key if text is None else text + "\\<Esc>" * (i == len(JUMPS) - 1)
                       for i, text in enumerate(JUMPS))
        script += mappings + ['execute "normal ' + keys + '"']
    script += ["echo 'modified:' . &modified", "redir END", "wq"]
    script_path = os.path.join(work, "commands.vim")
    with open(script_path, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")
    rtp = os.path.join(contrib, "vim").replace("\\", "\\\\").replace(",", "\\,").replace(" ", "\\ ")
    start = ["vim", "-Es", "-N"] if vim == "vim" else ["nvim", "--headless"]
    command = start + ["-u", "NONE", "-i", "NONE", "-n",
                       "--cmd", "set runtimepath^=" + rtp, "--cmd", "filetype plugin on",
                       "-S", script_path, path]
    result = subprocess.run(command, env=env, cwd=work, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"{vim} exited with status {result.returncode}: {result.stderr!r}")
    with open(messages, encoding="utf-8", errors="replace") as f:
        text = f.read()
    modified = re.search(r"modified:(\d)", text)
    if not modified:
        raise AssertionError(f"{vim} did not report the buffer state: {text!r}")
    return text.replace(modified.group(0), ""), modified.group(1) == "1"


# Emacs runs with the machine's site files (no user's: HOME is empty), so
# that the packages Debian installs, rust-mode among them, are there.
EMACS = ["emacs", "--batch", "-q"]


def run_emacs(contrib, path, line, settings, action, env, work):
    first_edit = (f"(buffer-enable-undo) (search-forward {lisp_string(FIRST_EDIT[0])}) "
                  f"(replace-match {lisp_string(FIRST_EDIT[1])}) (undo-boundary)") if action == "undo" else ""
    jumps = " ".join("(call-interactively #'stubwright-next-placeholder)" if text is None
                     else f"(execute-kbd-macro {lisp_string(text)})" for text in JUMPS)
    program = f"""(progn
  (setq make-backup-files nil)
  (package-initialize)
  (require 'stubwright)
  (transient-mark-mode 1)
  (delete-selection-mode 1)
  (find-file {lisp_string(path)})
  (unless (derived-mode-p 'rust-mode) (error "the sample is in %s, not rust-mode" major-mode))
  {SETTINGS["emacs"][settings]}
  (goto-char (point-min))
  {first_edit}
  (goto-char (point-min))
  (forward-line {line - 1})
  (call-interactively #'stubwright-expand-line)
  {"(undo-boundary) (undo)" if action == "undo" else ""}
  {jumps if action == "jump" else ""}
  (princ (format "modified:%s\\n" (if (buffer-modified-p) 1 0)))
  (save-buffer))"""
    command = EMACS + ["-L", os.path.join(contrib, "emacs"), "--eval", program]
    result = subprocess.run(command, env=env, cwd=work, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"emacs exited with status {result.returncode}: {result.stderr!r}")
    modified = re.search(rb"modified:(\d)", result.stdout)
    if not modified:
        raise AssertionError(f"emacs did not report the buffer state: {result.stdout!r}")
    return result.stderr.decode("utf-8", "replace"), modified.group(1) == b"1"


def run_vscode(contrib, path, line, settings, action, env, work):
    with open(os.path.join(contrib, "vscode", "tasks.json"), encoding="utf-8") as f:
        tasks = json.load(f)
    if tasks.get("version") != "2.0.0":
        raise AssertionError("tasks.json is not a version 2.0.0 task file")
    [task] = [t for t in tasks["tasks"] if t.get("label") == "stubwright: expand the impl line"]
    if task.get("type") != "process":
        raise AssertionError("the task is expected to run its command without a shell in between")
    values = {"${file}": path, "${lineNumber}": str(line)}

    def substitute(text):
        for name, value in values.items():
            text = text.replace(name, value)
        if "${" in text:  # VS Code would try to substitute it
            raise AssertionError(f"unexpected VS Code variable in {text!r}")
        return text

    command = [substitute(task["command"])] + [substitute(a) for a in task["args"]]
    result = subprocess.run(command, env=env, cwd=work, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT)
    matcher = task["problemMatcher"]
    pattern = matcher["pattern"]
    problems = []
    for text in result.stderr.decode("utf-8", "replace").splitlines():
        m = re.match(pattern["regexp"], text)
        if m:
            problems.append((m.group(pattern["file"]), m.group(pattern["line"]),
                             m.group(pattern["message"])))
    if result.returncode != 0 and not problems:
        raise AssertionError(f"the task failed without a problem line: {result.stderr!r}")
    if result.returncode == 0 and (problems or result.stderr):
        raise AssertionError(f"the task succeeded but reported {result.stderr!r}")
    for file, number, _ in problems:
        if (file, number) != (path, str(line)):
            raise AssertionError(f"problem located at {file}:{number}, not {path}:{line}")
    if matcher.get("fileLocation") != "absolute":
        raise AssertionError("the problem matcher must take the file name as absolute")
    return "\n".join(message for _, _, message in problems), None


def compile_emacs(contrib, env):
    """The package byte-compiles without a single warning."""
    with tempfile.TemporaryDirectory(prefix="editor-emacs-compile-") as work:
        copy = os.path.join(work, "stubwright.el")
        shutil.copy(os.path.join(contrib, "emacs", "stubwright.el"), copy)
        result = subprocess.run(["emacs", "--batch", "-Q", "--eval", "(setq byte-compile-error-on-warn t)",
                                 "-f", "batch-byte-compile", copy], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TIMEOUT)
        if result.returncode != 0 or not os.path.exists(copy + "c"):
            raise AssertionError("byte compilation: " + result.stderr.decode("utf-8", "replace"))


def emacs_missing(env):
    """Why the Emacs cases cannot run here, or None."""
    if shutil.which("emacs") is None:
        return "emacs is not installed"
    result = subprocess.run(EMACS + ["--eval", '(progn (package-initialize) (princ (locate-library "rust-mode")))'],
                            env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    if result.stdout in (b"", b"nil"):
        return "emacs's rust-mode (Debian: elpa-rust-mode) is not installed"
    return None


# Kakoune has no command of the project's: the README's keys pipe the line
# through stubwright, and a rejected line becomes the message until undone.
# (cursor line, keys in Kakoune's notation, lines replaced, the text put there)
KAKOUNE_CASES = [
    (7, "x|stubwright<ret>", (7, 7), FROM_LENGTH),
    (12, "x<lt>|stubwright<ret><gt>", (12, 12), INDEX_GRID),
    (13, "x<lt>|stubwright<ret><gt>", (13, 13), "    Unknown trait name: ops::Add\n"),
    (13, "x<lt>|stubwright<ret><gt>u", None, None),
]


def run_kakoune(original, env):
    failures = 0
    for line, keys, replaced, text in KAKOUNE_CASES:
        with tempfile.TemporaryDirectory(prefix="editor-kakoune-") as work:
            path = os.path.join(work, SAMPLE)
            with open(path, "wb") as f:
                f.write(original)
            try:
                result = subprocess.run(["kak", "-n", "-ui", "dummy", "-e", f"exec {line}g{keys}; write; quit!", path],
                                        env=env, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=TIMEOUT)
                if result.returncode != 0:
                    raise AssertionError(f"kak exited with status {result.returncode}: {result.stderr!r}")
                check_saved(path, expected_file(original, replaced, text))
                print(f"ok: kakoune, line {line}, {keys}")
            except (AssertionError, subprocess.TimeoutExpired) as error:
                failures += 1
                print(f"FAIL: kakoune, line {line}, {keys}: {error}")
    return failures


def expected_file(original, replaced, text):
    if replaced is None:
        return original
    lines = original.splitlines(keepends=True)
    first, last = replaced
    return b"".join(lines[:first - 1]) + text.encode("utf-8") + b"".join(lines[last:])


def check_saved(path, expected):
    with open(path, "rb") as f:
        saved = f.read()
    if saved != expected:
        raise AssertionError("saved file differs from the expected one:\n" + saved.decode("utf-8", "replace"))


def run_cases(name, runner, fixtures, env):
    failures = 0
    for sample, settings, line, action, replaced, text in CASES:
        if name == "vscode" and (sample, settings, action) != (SAMPLE, "rust", "expand"):
            continue  # the task has neither settings nor a jump, and VS Code keeps the undo
        with open(os.path.join(fixtures, sample), "rb") as f:
            original = f.read()
        label = f"{name}, {sample} line {line}, {settings}, {action}"
        with tempfile.TemporaryDirectory(prefix=f"editor-{name}-") as work:
            path = os.path.join(work, sample)
            with open(path, "wb") as f:
                f.write(original)
            try:
                shown, modified = runner(path, line, settings, action, env, work)
                check_saved(path, expected_file(original, replaced, text if replaced else None))
                if replaced:
                    if STUBWRIGHT_MESSAGE.search(shown):
                        raise AssertionError(f"a message was shown: {shown!r}")
                    if modified is False:
                        raise AssertionError("the buffer was not modified")
                else:
                    if text not in [t.strip() for t in shown.splitlines()]:
                        raise AssertionError(f"message {text!r} not shown; shown: {shown!r}")
                    if modified:
                        raise AssertionError("the buffer was modified")
                print(f"ok: {label}")
            except (AssertionError, subprocess.TimeoutExpired) as error:
                failures += 1
                print(f"FAIL: {label}: {error}")
    return failures


def main():
    editor = sys.argv[1]
    contrib, fixtures, stubwright = (os.path.abspath(a) for a in sys.argv[2:5])
    env = dict(os.environ)
    env["PATH"] = os.path.dirname(os.path.abspath(stubwright)) + os.pathsep + env.get("PATH", "")
    env["HOME"] = tempfile.mkdtemp(prefix="editor-home-")  # no user configuration
    failures, ran = 0, False
    if editor == "vim":
        for vim in ("vim", "nvim"):
            if shutil.which(vim) is None:
                print(f"SKIP: {vim} is not installed")
                continue
            ran = True
            failures += run_cases(vim, lambda *args, vim=vim: run_vim(vim, contrib, *args), fixtures, env)
    elif editor == "emacs":
        missing = emacs_missing(env)
        if missing:
            print(f"SKIP: {missing}")
        else:
            ran = True
            try:
                compile_emacs(contrib, env)
                print("ok: emacs, byte-compiles without warnings")
            except AssertionError as error:
                failures += 1
                print(f"FAIL: emacs: {error}")
            failures += run_cases("emacs", lambda *args: run_emacs(contrib, *args), fixtures, env)
    elif editor == "vscode":
        if shutil.which("sh") is None:
            print("SKIP: sh is not installed")
        else:
            ran = True
            failures += run_cases("vscode", lambda *args: run_vscode(contrib, *args), fixtures, env)
    elif editor == "kakoune":
        if shutil.which("kak") is None:
            print("SKIP: kak is not installed")
        else:
            ran = True
            with open(os.path.join(fixtures, SAMPLE), "rb") as f:
                failures += run_kakoune(f.read(), env)
    else:
        raise SystemExit(f"unknown editor {editor!r}")
    if not ran:
        return SKIP
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
