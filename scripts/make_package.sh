#!/usr/bin/env bash
# Builds the Octave package tarball: dist/tritally-VERSION.tar.gz, installable
# with pkg install and loaded with pkg load tritally.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^Version: //p' package/DESCRIPTION)
name=tritally-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/$name
mkdir -p "$root/inst" "$root/src"
cp package/DESCRIPTION package/INDEX package/post_install.m "$root/"
cp LICENSE "$root/COPYING"
# The modules' help files stay beside the modules that pkg install builds in
# src, so that help finds them there.
cp toolbox/cornertally.m toolbox/wedgeprobe.m toolbox/readedges.m "$root/src/"
for dir in bridge tally closure loader; do
    mkdir -p "$root/src/$dir"
    cp "$dir"/*.h "$dir"/*.cpp "$root/src/$dir/"
done
cp package/Makefile.src "$root/src/Makefile"
mkdir -p dist
tar -C "$stage" -czf "dist/$name.tar.gz" "$name"
echo "dist/$name.tar.gz"
