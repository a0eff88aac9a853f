#!/usr/bin/env python3
"""Checks what a user installs.

    install_package.py prefix BUILD_DIR
        `cmake --install BUILD_DIR --prefix TMP` puts the programs, the manual
        pages and the contrib files in their places; from there `man` finds the
        pages by name and renders them without warnings, the installed programs
        run, the installed leafpress-page writes a page,
        Vim loads the plugin from the installed vimfiles and Emacs loads the
        package from the installed site-lisp.
    install_package.py deb BUILD_DIR
        cpack builds the Debian package; its control fields name the package and
        declare its runtime dependencies (libre2 and libc among them); it holds
        the same files under /usr, owned by root, with the right modes; the
        extracted programs run; and apt, asked to install it with
        `apt-get install --simulate ./FILE.deb` on a system that has only the
        packages of priority "required" (a fresh minimal Debian), resolves it
        and would install libre2 with it.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TIMEOUT = 240  # only so that a hung tool cannot stall the suite

# Installed files, relative to the prefix, with the executable bit expected.
FILES = {
    "bin/stubwright": True,
    "bin/leafpress": True,
    "bin/leafpress-page": True,
    "share/man/man1/stubwright.1.gz": False,
    "share/man/man1/leafpress.1.gz": False,
    "share/man/man1/leafpress-page.1.gz": False,
    "share/vim/vimfiles/plugin/stubwright.vim": False,
    "share/emacs/site-lisp/stubwright.el": False,
    "share/doc/rust-filters/page/screenshots/page-light.png": False,
    "share/doc/rust-filters/README.md": False,
    "share/doc/rust-filters/examples/vscode/tasks.json": False,
}
SKELETON = b"""impl Clone for Point {
    fn clone(&self) -> Point {
        <#...#>
    }
}
"""


def run(command, **kwargs):
    kwargs.setdefault("capture_output", True)
    return subprocess.run(command, timeout=TIMEOUT, **kwargs)


def check_tree(root, failures):
    """The installed files under root (a prefix), and that they work."""
    for path, executable in FILES.items():
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            failures.append(f"{path} is not installed")
        elif bool(os.stat(full).st_mode & 0o111) != executable:
            failures.append(f"{path}: mode {oct(os.stat(full).st_mode & 0o777)}")
    if failures:
        return
    env = dict(os.environ, MANWIDTH="80", PATH=os.path.join(root, "bin") + os.pathsep + os.environ["PATH"])
    env.pop("LEAFPRESS", None)
    for page in ("stubwright", "leafpress", "leafpress-page"):
        result = run(["man", "--warnings", "-M", os.path.join(root, "share/man"), page], env=env)
        if result.returncode != 0 or result.stderr or page.upper() + "(1)" not in result.stdout.decode():
            failures.append(f"man {page}: status {result.returncode}, {result.stderr!r}")
    result = run([os.path.join(root, "bin/stubwright")], input=b"impl Clone for Point\n")
    if result.stdout != SKELETON:
        failures.append(f"installed stubwright wrote {result.stdout!r}")
    result = run([os.path.join(root, "bin/leafpress")], input=b"/// Docs.\nfn f() {}\n")
    if result.stdout != b'<div class="docs"><p>Docs.</p>\n</div>\n<pre class="code">fn f() {}</pre>\n':
        failures.append(f"installed leafpress wrote {result.stdout!r}")
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "lib.rs")
        with open(source, "w") as f:
            f.write("/// Docs.\nfn f() {}\n")
        result = run([os.path.join(root, "bin/leafpress-page"), source], env=env)
        if result.returncode != 0 or b'<code class="language-rust">fn f() {}</code></pre>' not in result.stdout:
            failures.append(f"installed leafpress-page: status {result.returncode}, {result.stderr!r}")
    if shutil.which("vim"):
        vimfiles = os.path.join(root, "share/vim/vimfiles")
        result = run(["vim", "-Es", "-N", "-u", "NONE", "-i", "NONE", "--cmd", "set runtimepath^=" + vimfiles,
                      "-c", "runtime! plugin/*.vim", "-c", "if exists(':Stubwright') != 2 | cquit | endif",
                      "-c", "qall!"], stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            failures.append("vim does not get :Stubwright from the installed vimfiles")
    if shutil.which("emacs"):
        result = run(["emacs", "--batch", "-Q", "-L", os.path.join(root, "share/emacs/site-lisp"),
                      "--eval", "(progn (require 'stubwright) (unless (commandp 'stubwright-expand-line) (kill-emacs 1)))"])
        if result.returncode != 0:
            failures.append(f"emacs does not load stubwright from the installed site-lisp: {result.stderr!r}")


def check_prefix(build):
    failures = []
    with tempfile.TemporaryDirectory(prefix="install-") as prefix:
        result = run(["cmake", "--install", build, "--prefix", prefix])
        if result.returncode != 0:
            print(f"FAIL: cmake --install: {result.stderr.decode()}")
            return 1
        check_tree(prefix, failures)
    return report(failures, "installed under a prefix")


def fresh_status(path):
    """A dpkg status file as on a fresh minimal system: the installed packages
    of priority required and, transitively, what they depend on."""
    with open("/var/lib/dpkg/status", encoding="utf-8", errors="replace") as f:
        stanzas = [s for s in f.read().split("\n\n") if "\nStatus: install ok installed" in "\n" + s]
    packages = {}
    for stanza in stanzas:
        fields, key = {}, None
        for line in stanza.strip("\n").split("\n"):
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        packages[fields["Package"]] = (fields, stanza.strip("\n"))
    chosen, todo = set(), [n for n, (f, _) in packages.items() if f.get("Priority") == "required"]
    while todo:
        name = todo.pop()
        if name in chosen or name not in packages:
            continue
        chosen.add(name)
        fields = packages[name][0]
        for relation in (fields.get("Pre-Depends", "") + "," + fields.get("Depends", "")).split(","):
            alternatives = [a.strip().split()[0].split(":")[0] for a in relation.split("|") if a.strip()]
            installed = [a for a in alternatives if a in packages]
            if installed:
                todo.append(installed[0])
    with open(path, "w", encoding="utf-8") as f:
        for name in sorted(chosen):
            f.write(packages[name][1] + "\n\n")
    return chosen


def check_deb(build):
    for tool in ("cpack", "dpkg-deb", "apt-get"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="deb-") as work:
        result = run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", work])
        debs = glob.glob(os.path.join(work, "*.deb"))
        if result.returncode != 0 or len(debs) != 1:
            print(f"FAIL: cpack: status {result.returncode}, {debs}\n{result.stdout.decode()}{result.stderr.decode()}")
            return 1
        deb = debs[0]
        fields = {}
        for name in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Description"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.decode().strip()
        print(f"{os.path.basename(deb)}: Depends: {fields['Depends']}")
        if fields["Package"] != "rust-filters" or not fields["Version"] or not fields["Maintainer"]:
            failures.append(f"control fields {fields}")
        depends = [d.strip().split()[0] for d in fields["Depends"].replace("|", ",").split(",") if d.strip()]
        for needed in ("libre2", "libc6"):
            if not any(d.startswith(needed) for d in depends):
                failures.append(f"Depends does not name {needed}: {fields['Depends']!r}")
        listing = run(["dpkg-deb", "-c", deb]).stdout.decode().splitlines()
        entries = {}
        for line in listing:
            parts = line.split(None, 5)
            entries[parts[5].split(" -> ")[0]] = (parts[0], parts[1])
        for path, executable in FILES.items():
            entry = entries.get("./usr/" + path)
            if entry is None:
                failures.append(f"the package has no /usr/{path}")
            elif entry[1] != "root/root" or entry[0] != ("-rwxr-xr-x" if executable else "-rw-r--r--"):
                failures.append(f"/usr/{path}: {entry}")
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root], check=True)
        if not failures:
            check_tree(os.path.join(root, "usr"), failures)
        # A fresh minimal system: only the required packages are installed.
        status = os.path.join(work, "status")
        if any(name.startswith("libre2-") for name in fresh_status(status)):
            failures.append("the fresh system unexpectedly has libre2")
        apt = ["apt-get", "-o", "Dir::State::status=" + status, "-o", "Debug::NoLocking=1"]
        if run(["apt-cache", "-o", "Dir::State::status=" + status, "show", "libre2-9"]).returncode != 0:
            print("note: apt has no package lists (run apt-get update); the fresh-system check is left out")
        else:
            result = run(apt + ["install", "--simulate", "--no-install-recommends", deb])
            text = result.stdout.decode()
            if result.returncode != 0 or "Inst rust-filters " not in text or "Inst libre2-" not in text:
                failures.append(f"apt-get install --simulate on a fresh system: status {result.returncode}\n"
                                f"{text}{result.stderr.decode()}")
            else:
                print("apt on a fresh system: " + " ".join(
                    line.split()[1] for line in text.splitlines() if line.startswith("Inst ")))
    return report(failures, "Debian package")


def report(failures, what):
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"ok: {what}")
    return 1 if failures else 0


def main():
    mode, build = sys.argv[1], os.path.abspath(sys.argv[2])
    if mode == "prefix":
        return check_prefix(build)
    if mode == "deb":
        return check_deb(build)
    raise SystemExit(f"unknown mode {mode!r}")


if __name__ == "__main__":
    sys.exit(main())
