#!/bin/sh
# The tally on one thread, this tree against an earlier revision, the two
# builds alternating graph by graph:
#   scripts/compare_one_thread.sh OLD_TREE [--large] [ROUNDS]
# OLD_TREE is a checkout of the earlier revision (git worktree add).
set -e
old=$1; shift
large=""
if [ "$1" = "--large" ]; then large=--large; shift; fi
rounds=${1:-2}
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/build-compare
mkdir -p "$out"
build() { # tree binary
    g++ -std=c++17 -O3 -DNDEBUG -pthread -I"$1" -I"$here" -I"$here/bench" \
        "$here/bench/tally_one_thread.cpp" "$here/bench/bench_graphs.cpp" \
        $(sed -n 's/^cornertally_ALGORITHMS *= *//p' "$1/sources.txt" | sed "s#[^ ]*#$1/&#g") "$1/bridge/graph_view.cpp" "$1/bridge/run_control.cpp" \
        -lz -o "$2"
}
build "$old" "$out/old"
build "$here" "$out/now"
r=1
while [ $r -le "$rounds" ]; do
    for which in old now; do
        "$out/$which" $large | sed "s/^/$which\t/"
    done
    r=$((r + 1))
done
