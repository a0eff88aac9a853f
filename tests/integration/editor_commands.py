#!/usr/bin/env python3
"""Runs the editor integration of contrib/ in the real editor, headless, on a
sample file, and compares the file the editor saves with the expected bytes.

    editor_commands.py vim|emacs|vscode CONTRIB_DIR FIXTURE_DIR STUBWRIGHT

The editor finds stubwright on PATH, as a user's would. For every case the
cursor is put on one line of the sample and the command is run:
  - a valid impl line is replaced by its skeleton, indentation kept, and the
    editor reports no message;
  - a line that stubwright rejects (exit status 1, also after it has written
    part of a skeleton) leaves the buffer unchanged, and the editor shows
    stubwright's message.
The Emacs package must byte-compile without warnings.
Vim and Emacs also report whether the buffer was modified, and one undo
after an expansion takes back the whole expansion and nothing before it. For VS Code the
task's command is run as VS Code runs it, with ${file} and ${lineNumber}
filled in, and its error line is read with the task's own problem matcher.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SAMPLE = "editor_sample.rs"
# (cursor line, file expected afterwards or None for unchanged, message shown)
CASES = [
    (7, "editor_sample.line7.rs", None),
    (12, "editor_sample.line12.rs", None),
    (13, None, "Unknown trait name: ops::Add"),
    (14, None, "Trait Index needs a generic argument"),
]
# In Vim and Emacs, one undo takes back the whole expansion and nothing before
# it: the sample gets an edit of its first line, then line 12 is expanded, and
# undone.
UNDO_CASE = (12, "undo", None)
FIRST_EDIT = (b"Lengths", b"Widths")
STUBWRIGHT_MESSAGE = re.compile(
    r"Failed to read line|Invalid impl line|Unknown trait name: |Trait .* needs a generic argument")
TIMEOUT = 120  # only so that a hung editor cannot stall the suite


def vim_string(text):
    return "'" + text.replace("'", "''") + "'"


def lisp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def run_vim(contrib, path, line, env, work, undo):
    """Returns (messages shown, buffer modified or None)."""
    messages = os.path.join(work, "messages.txt")
    rtp = os.path.join(contrib, "vim").replace("\\", "\\\\").replace(",", "\\,").replace(" ", "\\ ")
    command = [
        "vim", "-Es", "-N", "-u", "NONE", "-i", "NONE", "-n",
        "--cmd", "set runtimepath^=" + rtp,
        "-c", "runtime plugin/stubwright.vim",
        "-c", "execute 'redir! > ' . fnameescape(" + vim_string(messages) + ")",
    ]
    if undo:  # an edit, then an end of the undo step
        command += ["-c", "1s/%s/%s/" % (FIRST_EDIT[0].decode(), FIRST_EDIT[1].decode()),
                    "-c", "let &undolevels = &undolevels"]
    command += [
        "-c", str(line),
        "-c", "Stubwright",
    ]
    if undo:
        command += ["-c", "undo"]
    command += [
        "-c", "echo 'modified:' . &modified",
        "-c", "redir END",
        "-c", "wq",
        path,
    ]
    result = subprocess.run(command, env=env, cwd=work, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"vim exited with status {result.returncode}: {result.stderr!r}")
    with open(messages, encoding="utf-8", errors="replace") as f:
        text = f.read()
    modified = re.search(r"modified:(\d)", text)
    if not modified:
        raise AssertionError(f"vim did not report the buffer state: {text!r}")
    return text.replace(modified.group(0), ""), modified.group(1) == "1"


def run_emacs(contrib, path, line, env, work, undo):
    first_edit = (f"(buffer-enable-undo) (search-forward {lisp_string(FIRST_EDIT[0].decode())}) "
                  f"(replace-match {lisp_string(FIRST_EDIT[1].decode())}) (undo-boundary)") if undo else ""
    program = f"""(progn
  (setq make-backup-files nil)
  (require 'stubwright)
  (find-file {lisp_string(path)})
  (goto-char (point-min))
  {first_edit}
  (goto-char (point-min))
  (forward-line {line - 1})
  (call-interactively #'stubwright-expand-line)
  {"(undo-boundary) (undo)" if undo else ""}
  (princ (format "modified:%s\\n" (if (buffer-modified-p) 1 0)))
  (save-buffer))"""
    command = ["emacs", "--batch", "-Q", "-L", os.path.join(contrib, "emacs"), "--eval", program]
    result = subprocess.run(command, env=env, cwd=work, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"emacs exited with status {result.returncode}: {result.stderr!r}")
    modified = re.search(rb"modified:(\d)", result.stdout)
    if not modified:
        raise AssertionError(f"emacs did not report the buffer state: {result.stdout!r}")
    return result.stderr.decode("utf-8", "replace"), modified.group(1) == b"1"


def run_vscode(contrib, path, line, env, work, undo):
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


RUNNERS = {"vim": ("vim", run_vim), "emacs": ("emacs", run_emacs), "vscode": ("sh", run_vscode)}


def main():
    editor = sys.argv[1]
    contrib, fixtures, stubwright = (os.path.abspath(a) for a in sys.argv[2:5])
    tool, runner = RUNNERS[editor]
    if shutil.which(tool) is None:
        print(f"SKIP: {tool} is not installed")
        return SKIP
    env = dict(os.environ)
    env["PATH"] = os.path.dirname(os.path.abspath(stubwright)) + os.pathsep + env.get("PATH", "")
    env["HOME"] = tempfile.mkdtemp(prefix="editor-home-")  # no user configuration
    with open(os.path.join(fixtures, SAMPLE), "rb") as f:
        original = f.read()
    failures = 0
    if editor == "emacs":
        try:
            compile_emacs(contrib, env)
            print("ok: emacs, byte-compiles without warnings")
        except AssertionError as error:
            failures += 1
            print(f"FAIL: emacs: {error}")
    for line, expected_name, message in CASES + ([UNDO_CASE] if editor != "vscode" else []):
        undo = expected_name == "undo"
        with tempfile.TemporaryDirectory(prefix=f"editor-{editor}-") as work:
            path = os.path.join(work, SAMPLE)
            with open(path, "wb") as f:
                f.write(original)
            try:
                shown, modified = runner(contrib, path, line, env, work, undo)
                with open(path, "rb") as f:
                    saved = f.read()
                expected = original
                if undo:
                    expected = original.replace(*FIRST_EDIT, 1)
                elif expected_name:
                    with open(os.path.join(fixtures, expected_name), "rb") as f:
                        expected = f.read()
                if saved != expected:
                    raise AssertionError(f"saved file differs from {'the first edit alone' if undo else expected_name or 'the original'}:\n"
                                         + saved.decode("utf-8", "replace"))
                if message is None:
                    if STUBWRIGHT_MESSAGE.search(shown):
                        raise AssertionError(f"a message was shown: {shown!r}")
                    if modified is False:
                        raise AssertionError("the buffer was not modified")
                else:
                    if message not in [text.strip() for text in shown.splitlines()]:
                        raise AssertionError(f"message {message!r} not shown; shown: {shown!r}")
                    if modified:
                        raise AssertionError("the buffer was modified")
                print(f"ok: {editor}, line {line}{', undone' if undo else ''}")
            except (AssertionError, subprocess.TimeoutExpired) as error:
                failures += 1
                print(f"FAIL: {editor}, line {line}: {error}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
