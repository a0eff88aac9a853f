#!/usr/bin/env python3
"""Checks the manual pages against the programs they describe.

    man_pages.py warnings VERSION PAGE...
        man renders each page without a single warning (at width 80, in the
        environment's locale and in C.UTF-8), and its title line names the
        project's version.
    man_pages.py traits PAGE STUBWRIGHT
        The TRAITS section lists exactly 46 traits, each once, and for each the
        items that stubwright writes, in its order: the page's item lines must
        equal the signatures stubwright prints for "impl NAME<ARG> for SELF {"
        (ARG is RHS for the traits whose items use RHS, else PARAM, so the
        placeholder words come back as the page shows them). Names outside the
        catalogue are rejected by stubwright, so the check can tell.
    man_pages.py diagnostics PAGE PROGRAM
        Every failure the program can be driven into (empty input, a bad line,
        an unknown trait, a missing generic argument, bytes that are not UTF-8,
        an unreadable standard input, a full disk on standard output) gives a
        message that matches exactly one entry under DIAGNOSTICS, on the stream
        and with an exit status that the page documents; every entry is met.
    man_pages.py examples PAGE PROGRAM_DIR
        Every example under EXAMPLES and LIMITATIONS that pipes into the
        program, and every "input:"/"written:" pair, gives exactly the output
        the page shows; so does every command of the README beside the page
        (../README.md) that runs the program in a console block, where a
        "$ cat FILE" before it shows the file it reads.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TIMEOUT = 60  # only so that a hung program cannot stall the suite

ESCAPES = [("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\(bu", "\u2022"), ("\\&", ""),
           ("\\%", ""), ("\\(ga", "`"), ("\\fB", ""), ("\\fI", ""), ("\\fP", ""), ("\\fR", ""), ("\\e", "\\")]


def unescape(text):
    out = ""
    i = 0
    while i < len(text):
        for escape, value in ESCAPES:
            if text.startswith(escape, i):
                out += value
                i += len(escape)
                break
        else:
            if text[i] == "\\":
                raise ValueError(f"unexpected escape in {text!r}")
            out += text[i]
            i += 1
    return out


def macro_args(line):
    """The arguments of a macro line, roff quoting rules, unescaped."""
    args, i, rest = [], 0, line.split(None, 1)[1] if " " in line else ""
    while i < len(rest):
        if rest[i] == " ":
            i += 1
        elif rest[i] == '"':
            j, arg = i + 1, ""
            while j < len(rest):
                if rest.startswith('""', j):
                    arg, j = arg + '"', j + 2
                elif rest[j] == '"':
                    j += 1
                    break
                else:
                    arg, j = arg + rest[j], j + 1
            args.append(unescape(arg))
            i = j
        else:
            j = rest.find(" ", i)
            j = len(rest) if j < 0 else j
            args.append(unescape(rest[i:j]))
            i = j
    return args


def sections(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    result, name = {}, None
    for line in lines:
        if line.startswith(".SH "):
            name = " ".join(macro_args(line))
            result[name] = []
        elif name is not None:
            result[name].append(line)
    return result


def tagged_paragraphs(lines):
    """(tag macro line, [body lines]) for each .TP entry; entries whose tags
    stand together (.PD 0) share the body that follows the last of them."""
    entries, tags, body, want_tag = [], [], [], False

    def flush():
        nonlocal tags, body
        if tags:
            if not body:
                raise ValueError(f"tags without text: {tags}")
            entries.extend((tag, list(body)) for tag in tags)
        tags, body = [], []

    for line in lines:
        if want_tag:
            tags.append(line)
            want_tag = False
        elif line == ".TP":
            if body:
                flush()
            want_tag = True
        elif line.startswith((".SS", ".PP", ".SH")):
            flush()
        elif line.startswith("."):
            continue  # .br, .PD, .ad, .nh, .hy
        elif tags:
            body.append(unescape(line))
    flush()
    return entries


def tag_text(tag):
    if not tag.startswith(".B ") and tag != ".B":
        raise ValueError(f"tag is not bold: {tag!r}")
    return " ".join(macro_args(tag))


def tag_pattern(tag):
    """.B text: that text; .BI bold italic bold ...: italic parts are variable."""
    if tag.startswith(".BI "):
        parts = macro_args(tag)
        return "".join(re.escape(p) if k % 2 == 0 else ".+?" for k, p in enumerate(parts))
    return re.escape(tag_text(tag))


def run(command, data=b"", stdin=None, stdout=None, env=None):
    return subprocess.run(command, input=None if stdin else data, stdin=stdin,
                          stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, timeout=TIMEOUT)


def check_warnings(version, *pages):
    if shutil.which("man") is None:
        print("SKIP: man is not installed")
        return SKIP
    failures = 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            title = f.readline().rstrip("\n")
        if not title.startswith(".TH ") or macro_args(title)[3:4] != [f"rust-filters {version}"]:
            failures += 1
            print(f"FAIL: {page}: the title line {title!r} does not name rust-filters {version}")
        for locale in (None, "C.UTF-8"):
            env = dict(os.environ, MANWIDTH="80")
            if locale:
                env["LC_ALL"] = locale
            result = run(["man", "--warnings", "-l", page], env=env)
            warnings = result.stderr.decode("utf-8", "replace")
            text = result.stdout.decode("utf-8", "replace")
            if result.returncode != 0 or warnings or "NAME" not in text or "EXIT STATUS" not in text:
                failures += 1
                print(f"FAIL: {page} ({locale or 'default locale'}): status {result.returncode}\n{warnings}")
            else:
                print(f"ok: {page} renders without warnings ({locale or 'default locale'})")
    return 1 if failures else 0


def signatures(output):
    items = []
    for line in output.splitlines():
        m = re.fullmatch(r"    type (\S+) = <#\.\.\.#>;", line)
        if m:
            items.append("type " + m.group(1))
            continue
        m = re.fullmatch(r"    fn (.*) \{", line)
        if m:
            items.append("fn " + m.group(1))
    return items


def check_traits(page, stubwright):
    entries = tagged_paragraphs(sections(page)["TRAITS"])
    names = [tag_text(tag) for tag, _ in entries]
    failures = []
    if len(names) != 46:
        failures.append(f"the page lists {len(names)} traits, not 46")
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        failures.append(f"listed more than once: {duplicates}")
    for (tag, body), name in zip(entries, names):
        bare = run([stubwright], f"impl {name} for X {{\n".encode())
        if bare.stdout.startswith(b"Unknown trait name"):
            failures.append(f"{name}: {bare.stdout.decode().strip()}")
            continue
        argument = "RHS" if any("RHS" in item for item in body) else "PARAM"
        result = run([stubwright], f"impl {name}<{argument}> for SELF {{\n".encode())
        written = signatures(result.stdout.decode("utf-8"))
        if result.returncode != 0 or written != body:
            failures.append(f"{name}: the page shows {body}, stubwright writes {written} "
                            f"(status {result.returncode})")
    # The same check tells names outside the catalogue.
    for name in ("ExactSizeIterator", "add", "ops::Add"):
        if not run([stubwright], f"impl {name} for X {{\n".encode()).stdout.startswith(b"Unknown trait name: "):
            failures.append(f"stubwright accepts {name}, which no page lists")
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"ok: {len(names)} traits, items as stubwright writes them")
    return 1 if failures else 0


def failure_cases(program):
    name = os.path.basename(program)
    # stubwright reads only the first line, leafpress all of them.
    bad = b"impl\xff Clone for X {\n" if name == "stubwright" else b"fn a() {}\n\xff\n"
    cases = [("invalid UTF-8", bad, None, None),
             ("directory as standard input", b"", "dir", None),
             ("full disk on standard output", b"impl Clone for X {\n//! x\n", None, "/dev/full")]
    if name == "stubwright":
        cases += [("empty input", b"", None, None),
                  ("empty line", b"\n", None, None),
                  ("qualified trait", b"impl ops::Add for X {\n", None, None),
                  ("missing generic argument", b"impl Index for Grid {\n", None, None),
                  ("a complete skeleton", b"impl Clone for X {\n", None, None)]
    else:
        cases += [("a complete page", b"/// x\nfn x() {}\n", None, None)]
    return cases


def check_diagnostics(page, program):
    name = os.path.basename(program)
    parts = sections(page)
    statuses = {tag_text(tag) for tag, _ in tagged_paragraphs(parts["EXIT STATUS"])}
    diagnostics = [tag for tag, _ in tagged_paragraphs(parts["DIAGNOSTICS"])]
    patterns = [(tag, re.compile(tag_pattern(tag))) for tag in diagnostics]
    met, failures = set(), []
    for label, data, stdin_kind, stdout_path in failure_cases(program):
        with tempfile.TemporaryDirectory() as work:
            stdin = os.open(work, os.O_RDONLY) if stdin_kind == "dir" else None
            stdout = open(stdout_path, "wb") if stdout_path else None
            try:
                result = run([program], data, stdin=stdin, stdout=stdout)
            finally:
                if stdin is not None:
                    os.close(stdin)
                if stdout:
                    stdout.close()
        status = str(result.returncode)
        if status not in statuses:
            failures.append(f"{label}: exit status {status} is not under EXIT STATUS ({sorted(statuses)})")
            continue
        if status == "0":
            if result.stderr:
                failures.append(f"{label}: status 0 with {result.stderr!r} on standard error")
            else:
                print(f"ok: {label}: status 0")
            continue
        out = (result.stdout or b"").decode("utf-8", "replace")
        err = result.stderr.decode("utf-8", "replace")
        if status == "1":
            if err:
                failures.append(f"{label}: status 1 with {err!r} on standard error")
            stream, lines = "standard output", out.splitlines()
        else:
            stream, lines = "standard error", err.splitlines()
        message = lines[-1] if lines else ""
        matching = [tag for tag, pattern in patterns if pattern.fullmatch(message)]
        if len(matching) != 1:
            failures.append(f"{label}: {message!r} on {stream} matches {len(matching)} entries under DIAGNOSTICS")
            continue
        on_stderr = matching[0].startswith((f".B {name}: ", f'.BI "{name}: '))
        if on_stderr != (stream == "standard error"):
            failures.append(f"{label}: {message!r} came on {stream}, the page says otherwise")
        met.add(matching[0])
        print(f"ok: {label}: status {status}, {message!r}")
    for tag in diagnostics:
        if tag not in met:
            failures.append(f"no failure gives the entry {tag!r}")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


def examples(lines):
    """(command, expected output) for every "$ command" in .EX blocks."""
    found, block = [], None
    for line in lines + [".EE"]:
        if line == ".EX":
            block = []
        elif line == ".EE" and block is not None:
            command = None
            for text in block:
                if text.startswith("$ "):
                    if command is not None:
                        found.append(command)
                    command = (text[2:], [])
                elif command is not None:
                    command[1].append(text)
            if command is not None:
                found.append(command)
            block = None
        elif block is not None:
            block.append(unescape(line))
    return found


def console_commands(path):
    """(command, [lines shown after it]) for every "$ " line of the console
    blocks of a Markdown file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found, command, in_block = [], None, False
    for line in lines:
        if line.strip() == "```console":
            in_block = True
        elif in_block and line.strip() == "```":
            in_block, command = False, None
        elif in_block and line.startswith("$ "):
            command = (line[2:], [])
            found.append(command)
        elif in_block and command is not None:
            command[1].append(line)
    return found


def check_readme(readme, program, env):
    """Runs the README's commands that start PROGRAM, in a folder holding
    the files its "$ cat FILE" commands show."""
    runs = re.compile(r"(^|\| )" + re.escape(program) + r"(?![\w-])")
    checked, failures = 0, []
    with tempfile.TemporaryDirectory(prefix="readme-examples-") as work:
        for command, shown in console_commands(readme):
            file = re.fullmatch(r"cat (\S+)", command)
            if file:
                with open(os.path.join(work, file.group(1)), "w", encoding="utf-8") as f:
                    f.write("".join(text + "\n" for text in shown))
                continue
            if not runs.search(command):
                continue
            checked += 1
            result = subprocess.run(["sh", "-c", command], env=env, cwd=work, capture_output=True,
                                    timeout=TIMEOUT)
            written = result.stdout.decode("utf-8", "replace").splitlines()
            if written != shown:
                failures.append(f"README: {command}\n  README: {shown}\n  ran:    {written}")
    if checked == 0:
        failures.append(f"README: no command that runs {program}")
    return checked, failures


def check_examples(page, program_dir):
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join([os.path.abspath(d) for d in program_dir.split(os.pathsep)]
                                  + [env.get("PATH", "")])
    failures, checked = [], 0
    parts = sections(page)
    for command, expected in examples(parts["EXAMPLES"] + parts.get("LIMITATIONS", [])):
        if not re.search(r"\| (stubwright|leafpress)\b", command):
            continue
        checked += 1
        result = subprocess.run(["sh", "-c", command], env=env, capture_output=True, timeout=TIMEOUT)
        written = result.stdout.decode("utf-8", "replace").splitlines()
        if written != expected:
            failures.append(f"{command}\n  page: {expected}\n  ran:  {written}")
    readme = os.path.join(os.path.dirname(os.path.abspath(page)), os.pardir, "README.md")
    if os.path.exists(readme):
        program = os.path.splitext(os.path.basename(page))[0]
        readme_checked, readme_failures = check_readme(readme, program, env)
        checked += readme_checked
        failures += readme_failures
    with open(page, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for first, second in zip(lines, lines[1:]):
        if first.startswith('.RB "input:') and second.startswith('.RB "written:'):
            checked += 1
            line, header = macro_args(first)[1], macro_args(second)[1]
            result = subprocess.run(["sh", "-c", "stubwright"], env=env, capture_output=True,
                                    input=(line + "\n").encode(), timeout=TIMEOUT)
            written = result.stdout.decode("utf-8", "replace").split("\n")[0]
            if written != header:
                failures.append(f"{line}: the page says {header!r}, stubwright writes {written!r}")
    if checked == 0:
        failures.append("no example found")
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"ok: {checked} examples give the output shown")
    return 1 if failures else 0


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "warnings":
        return check_warnings(*args)
    if command == "traits":
        return check_traits(*args)
    if command == "diagnostics":
        return check_diagnostics(*args)
    if command == "examples":
        return check_examples(*args)
    raise SystemExit(f"unknown check {command!r}")


if __name__ == "__main__":
    sys.exit(main())
