#!/bin/sh
# cmake --install into a fresh prefix, then the installed programs run from
# another folder: the game finds its library beside itself, the USI engine
# says its version. Usage: install_test.sh BUILD-FOLDER VERSION
set -u
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
for f in bin/tavikorun bin/libsikou.so bin/tavikorun-usi share/man/man6/tavikorun.6 share/man/man6/tavikorun-usi.6 \
         share/doc/tavikorun/LICENSE; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
grep -q '^MIT License$' "$prefix/share/doc/tavikorun/LICENSE" || { echo "the installed LICENSE is not the MIT licence"; exit 1; }
cd /
version=$("$prefix/bin/tavikorun-usi" --version) || { echo "tavikorun-usi --version failed"; exit 1; }
[ "$version" = "tavikorun-usi $2" ] || { echo "version: $version"; exit 1; }
printf 'usi\nquit\n' | "$prefix/bin/tavikorun-usi" | grep -qx "id name Tavikorun $2" || { echo "no id name"; exit 1; }
# The game starts, shows its board and ends quietly when the player resigns.
out=$(printf 'MAKE\n' | "$prefix/bin/tavikorun") || { echo "tavikorun failed: $?"; exit 1; }
[ -n "$out" ] || { echo "tavikorun printed nothing"; exit 1; }
