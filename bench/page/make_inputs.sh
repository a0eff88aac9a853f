#!/bin/sh
# Makes the benchmark's inputs from the Rust sources Debian's librust-*-dev
# packages install (see README.md):
#   OUT/big.rs   one file of about 5 MB: whole real files, one after another
#   OUT/tree/    crates copied whole, in name order, until about 100 MB of *.rs
#
#   make_inputs.sh OUT [REGISTRY]
set -eu
out=$1
registry=${2:-/usr/share/cargo/registry}
if ! ls "$registry"/*/Cargo.toml >/dev/null 2>&1; then
  echo "make_inputs.sh: no crates in $registry; see bench/page/README.md" >&2
  exit 1
fi
mkdir -p "$out"
rm -rf "$out/tree" "$out/big.rs"
mkdir "$out/tree"

# The single file: real sources with their docs, up to 5 MB.
find "$registry" -name '*.rs' -size -400k -print0 | sort -z | xargs -0 cat -- 2>/dev/null |
  head -c 5242880 | sed '$d' > "$out/big.rs"

# The tree: whole crates until 100 MB of Rust.
total=0
for crate in $(ls "$registry" | sort); do
  [ "$total" -ge 104857600 ] && break
  size=$(find "$registry/$crate" -name '*.rs' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  [ "$size" -eq 0 ] && continue
  cp -r "$registry/$crate" "$out/tree/"
  total=$((total + size))
done
echo "big.rs: $(wc -c < "$out/big.rs") bytes; tree: $total bytes of Rust in $(find "$out/tree" -name '*.rs' | wc -l) files"
