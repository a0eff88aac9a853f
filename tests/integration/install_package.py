#!/usr/bin/env python3
"""Checks what a user installs.

    install_package.py prefix BUILD_DIR
        `cmake --install BUILD_DIR --prefix TMP` puts the programs, the manual
        pages and the contrib files in their places; from there `man` finds the
        pages by name and renders them without warnings, the installed programs
        run, the installed leafpress-page writes a page, Vim loads the plugin
        from the installed vimfiles, Emacs loads the package from the installed
        site-lisp, and every relative link of the installed README resolves.
        Then the uninstall target leaves the prefix as it was: the files and
        the directories the install made are gone, a directory that was there
        before stays.
    install_package.py deb BUILD_DIR
        cpack builds the Debian package; its control fields name the package,
        and Depends names exactly the packages that hold the shared libraries
        its programs load (none, when they are linked statically); it holds the
        same files under /usr, owned by root, with the right modes, and a
        machine-readable copyright file with the licence; the extracted
        programs run; and apt, asked to install it with
        `apt-get install --simulate ./FILE.deb` on a system that has only the
        packages of priority "required" (a fresh minimal Debian), resolves it.
"""
import glob
import os
import re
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
    "bin/cargo-leafpress": True,
    "share/man/man1/stubwright.1.gz": False,
    "share/man/man1/leafpress.1.gz": False,
    "share/man/man1/leafpress-page.1.gz": False,
    "share/man/man1/cargo-leafpress.1.gz": False,
    "share/vim/vimfiles/plugin/stubwright.vim": False,
    "share/emacs/site-lisp/stubwright.el": False,
    "share/doc/rust-filters/page/screenshots/page-light.png": False,
    "share/doc/rust-filters/README.md": False,
    "share/doc/rust-filters/copyright": False,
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


def readme_links(text):
    """The link targets of a Markdown text (and its HTML images), outside code
    blocks and code spans."""
    links, in_code = [], False
    for line in text.splitlines():
        if re.match(r" {0,3}(```|~~~)", line):
            in_code = not in_code
            continue
        if not in_code:
            prose = re.sub(r"`[^`]*`", "", line)
            links += re.findall(r"\]\(<?([^)> ]+)", prose) + re.findall(r'src="([^"]+)"', prose)
    return links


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
    docs = os.path.join(root, "share/doc/rust-filters")
    with open(os.path.join(docs, "README.md"), encoding="utf-8") as f:
        links = readme_links(f.read())
    for link in links:
        target = link.split("#")[0]
        if target and not re.match(r"[a-z]+:", target) and not os.path.isfile(os.path.join(docs, target)):
            failures.append(f"the installed README links {target}, which is not installed beside it")
    with open(os.path.join(docs, "copyright"), encoding="utf-8") as f:
        copyright = f.read()
    if not copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n") \
            or "\nLicense: MIT or Apache-2.0\n" not in copyright or "\nLicense: Apache-2.0\n" not in copyright:
        failures.append("the installed copyright file is not the machine-readable MIT or Apache-2.0 one")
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
        if result.returncode != 0 or b'<span class="k">fn</span> <span class="f">f</span>() {}</code></pre>' not in result.stdout:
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


def tree(root):
    """Every directory and file under root, relative to it."""
    entries = set()
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            entries.add(os.path.relpath(os.path.join(top, name), root))
    return entries


def check_prefix(build):
    failures = []
    with tempfile.TemporaryDirectory(prefix="install-") as prefix:
        # As /usr/local on Debian: bin/ and share/man/ are there before.
        for there in ("bin", "share/man"):
            os.makedirs(os.path.join(prefix, there))
        before = tree(prefix)
        result = run(["cmake", "--install", build, "--prefix", prefix])
        if result.returncode != 0:
            print(f"FAIL: cmake --install: {result.stderr.decode()}")
            return 1
        check_tree(prefix, failures)
        result = run(["cmake", "--build", build, "--target", "uninstall"])
        after = tree(prefix)
        if result.returncode != 0:
            failures.append(f"uninstall: status {result.returncode}: {result.stdout.decode()}{result.stderr.decode()}")
        elif after != before:
            failures.append(f"uninstall left {sorted(after - before)} and removed {sorted(before - after)}")
    return report(failures, "installed under a prefix and uninstalled")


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
        depends = {d.strip().split()[0] for d in fields["Depends"].replace("|", ",").split(",") if d.strip()}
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
        loaded = loaded_packages(root)
        if loaded is None:
            failures.append("could not tell which packages hold the libraries the programs load")
        elif depends != loaded:
            failures.append(f"Depends names {sorted(depends)}, the programs load libraries of {sorted(loaded)}")
        if not failures:
            check_tree(os.path.join(root, "usr"), failures)
        # A fresh minimal system: only the required packages are installed.
        status = os.path.join(work, "status")
        fresh = fresh_status(status)
        apt = ["apt-get", "-o", "Dir::State::status=" + status, "-o", "Debug::NoLocking=1"]
        if run(["apt-cache", "-o", "Dir::State::status=" + status, "show", "libre2-9"]).returncode != 0:
            print("note: apt has no package lists (run apt-get update); the fresh-system check is left out")
        else:
            result = run(apt + ["install", "--simulate", "--no-install-recommends", deb])
            text = result.stdout.decode()
            installed = {line.split()[1] for line in text.splitlines() if line.startswith("Inst ")}
            if result.returncode != 0 or "rust-filters" not in installed or not depends <= fresh | installed:
                failures.append(f"apt-get install --simulate on a fresh system: status {result.returncode}\n"
                                f"{text}{result.stderr.decode()}")
            else:
                print("apt on a fresh system would install: " + " ".join(sorted(installed)))
    return report(failures, "Debian package")


def loaded_packages(root):
    """The packages that hold the shared libraries which the ELF files under
    root need (readelf's NEEDED entries, found through ldconfig's cache and
    dpkg's file lists); None when a library or its package is not found."""
    cache = {}
    for line in run(["ldconfig", "-p"]).stdout.decode().splitlines()[1:]:
        name, _, path = line.strip().partition(" => ")
        if "x86-64" in name or "64bit" in name or "," not in name:
            cache.setdefault(name.split()[0], path)
    packages = set()
    for top, _, files in os.walk(root):
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            dynamic = run(["readelf", "-d", path]).stdout.decode()
            for soname in re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic):
                library = cache.get(soname)
                if library is None:
                    return None
                owners = None
                for candidate in (library, os.path.realpath(library), re.sub("^/usr/lib/", "/lib/", library)):
                    result = run(["dpkg", "-S", candidate])
                    if result.returncode == 0:
                        owners = result.stdout.decode()
                        break
                if owners is None:
                    return None
                packages.add(owners.split(":")[0].split(",")[0].strip())
    return packages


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
