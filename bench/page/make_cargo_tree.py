#!/usr/bin/env python3
"""Makes a workspace whose one member depends on many of the crates in
Debian's registry folder, so that `cargo leafpress --deps` has a real
dependency tree of a few hundred crates to document, offline.

    make_cargo_tree.py OUT_DIR [DIRECT_DEPENDENCIES] [REGISTRY]

Takes the crates in name order, the newest version of each name and major
version, as direct dependencies (renamed, so that two majors of one name can
stand side by side), and asks cargo to resolve them offline; a dependency
that cargo cannot resolve is dropped and cargo asked again. Prints the
number of packages of the resolved tree and the bytes of Rust in them.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tomllib


def version_key(v):
    return [int(x) if x.isdigit() else x for x in re.split(r"[.+-]", v)]


def registry_crates(registry):
    newest = {}
    for entry in sorted(os.listdir(registry)):
        manifest = os.path.join(registry, entry, "Cargo.toml")
        try:
            with open(manifest, "rb") as f:
                package = tomllib.load(f).get("package", {})
        except (OSError, tomllib.TOMLDecodeError):
            continue
        name, version = package.get("name"), package.get("version")
        if not isinstance(name, str) or not isinstance(version, str):
            continue
        major = version.split(".")[0] if not version.startswith("0.") else "0." + version.split(".")[1]
        key = (name, major)
        if key not in newest or version_key(version) > version_key(newest[key]):
            newest[key] = version
    return sorted((name, version) for (name, _), version in newest.items())


def write_workspace(out, deps, registry):
    lines = ['[package]\nname = "tree-bench"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n']
    for name, version in deps:
        key = re.sub(r"[^a-z0-9_]", "_", f"{name}_{version}".lower())
        lines.append(f'{key} = {{ package = "{name}", version = "={version}" }}\n')
    with open(os.path.join(out, "Cargo.toml"), "w", encoding="utf-8") as f:
        f.write("".join(lines))
    os.makedirs(os.path.join(out, "src"), exist_ok=True)
    with open(os.path.join(out, "src", "lib.rs"), "w", encoding="utf-8") as f:
        f.write("//! A crate that depends on many others, to document them.\n")
    os.makedirs(os.path.join(out, ".cargo"), exist_ok=True)
    with open(os.path.join(out, ".cargo", "config.toml"), "w", encoding="utf-8") as f:
        f.write(f'[source.crates-io]\nreplace-with = "debian"\n[source.debian]\ndirectory = "{registry}"\n')


def main():
    out = os.path.abspath(sys.argv[1])
    wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 120
    registry = sys.argv[3] if len(sys.argv) > 3 else "/usr/share/cargo/registry"
    candidates = registry_crates(registry)
    if not candidates:
        print(f"make_cargo_tree.py: no crates in {registry}; see bench/page/README.md", file=sys.stderr)
        return 1
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    # Every n-th crate, so that the tree is not all of one corner of the alphabet.
    step = max(1, len(candidates) // wanted)
    deps = candidates[::step][:wanted]
    for _ in range(2 * len(deps)):
        write_workspace(out, deps, registry)
        lock = os.path.join(out, "Cargo.lock")
        if os.path.exists(lock):
            os.remove(lock)
        result = subprocess.run(["cargo", "metadata", "--format-version", "1", "--offline"], cwd=out,
                                capture_output=True, text=True, timeout=300)
        if result.returncode == 0:
            break
        # Drop the dependency cargo names as the one it cannot resolve.
        named = {n for n in re.findall(r"`([A-Za-z0-9_-]+)", result.stderr)}
        named |= {n.split(" ")[0] for n in re.findall(r"package `([^`]+)`", result.stderr)}
        before = len(deps)
        deps = [d for d in deps if d[0] not in named and f"{d[0]}_{d[1]}".replace("-", "_").replace(".", "_")
                not in named]
        if len(deps) == before:
            deps = deps[:-1]
        if not deps:
            print("make_cargo_tree.py: cargo resolves none of them:\n" + result.stderr, file=sys.stderr)
            return 1
    else:
        print("make_cargo_tree.py: cargo did not resolve the tree", file=sys.stderr)
        return 1
    metadata = json.loads(result.stdout)
    roots = set()
    for p in metadata["packages"]:
        for t in p["targets"]:
            if set(t["kind"]) & {"lib", "rlib", "proc-macro", "bin", "dylib", "cdylib", "staticlib"}:
                roots.add(os.path.dirname(p["manifest_path"]))
    size = 0
    for root in roots:
        for d, _, files in os.walk(os.path.join(root, "src")):
            size += sum(os.path.getsize(os.path.join(d, f)) for f in files if f.endswith(".rs"))
    print(f"{out}: {len(deps)} direct dependencies, {len(metadata['packages'])} packages resolved, "
          f"{size} bytes of Rust in their src folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
