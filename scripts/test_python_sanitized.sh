#!/usr/bin/env bash
# The Python suite against the extension built with AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-san/python, never installed):
# the sanitizer runtimes are preloaded into Debian's python3, leaks are not
# reported (the interpreter keeps its own until exit), the test that caps
# the address space is left out (the sanitizer reserves terabytes), and so
# are the comparisons with networkx, whose time is networkx's own and
# which the plain run makes, and the runs on a cluster of worker processes
# (the count from edges they call is run here in one process).
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON=${PYTHON:-/usr/bin/python3}
out=build-san/python
rm -rf "$out"
mkdir -p "$out"
(cd python && CFLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    LDFLAGS="-fsanitize=address,undefined" \
    "$PYTHON" setup.py -q build_ext -j 4 -b "$PWD/../$out" -t "$PWD/../$out/tmp")
cp python/tritally/*.py python/tritally/py.typed "$out/tritally/"
mkdir -p "$out/tritally/data" && cp data/facebook_combined.txt "$out/tritally/data/"
preload="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
cd python/tests
LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    PYTHONPATH="$OLDPWD/$out" "$PYTHON" -m pytest -q -p no:cacheprovider \
    -k "not exhausted_heap and not networkx" --ignore=test_distributed.py "$@"
