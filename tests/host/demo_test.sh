#!/bin/bash
# make demo's run, into a folder of its own: it succeeds, counts the
# bundled graph's published triangles, draws its figure and prints no
# warning (a relative path entry broken by a change of folder, say).
#   demo_test.sh SOURCE_ROOT
set -u
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/modules"
if ! bash "$root/scripts/demo.sh" "$scratch/modules" "$scratch/figure.png" >"$scratch/log" 2>&1; then
    cat "$scratch/log"
    echo "demo failed"
    exit 1
fi
status=0
if grep -qi warning "$scratch/log"; then
    grep -i -A3 warning "$scratch/log"
    echo "the demo's output holds a warning"
    status=1
fi
if ! grep -q '^cornertally: 1612010 triangles' "$scratch/log"; then
    cat "$scratch/log"
    echo "the demo did not count the published 1612010 triangles"
    status=1
fi
if [ ! -s "$scratch/figure.png" ]; then
    echo "the demo drew no figure"
    status=1
fi
exit $status
