#!/usr/bin/env bash
# Runs the modules' host tests inside Octave under valgrind's memcheck and
# fails on any error or definite leak with a frame in one of our modules;
# the host's own findings are not ours to judge and are only counted.
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute, so that tests that change folder keep the modules on the path.
modules=$(cd "${1:-build/octave}" && pwd)
xml=$(mktemp)
trap 'rm -f "$xml"' EXIT
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --keep-debuginfo=yes \
    --suppressions=tests/valgrind/octave-host.supp --xml=yes --xml-file="$xml" \
    octave-cli --norc --no-history -q --eval "
      addpath(fullfile(pwd(), 'tests', 'host'));
      exit(run_host_tests('$modules', pwd(), {'cornertally_tests', 'measures_tests', 'wedgeprobe_tests', 'clusteringcurve_tests', 'clusteringstats_tests', 'hostile_tests', 'readedges_tests'}));"
# One record an error: count all, report those with a frame in our modules.
awk -v RS='</error>' '
    /<error>/ { total++ }
    /<error>/ && /<obj>[^<]*(cornertally|edgetally|directedtally|clusteringstats|wedgeprobe|clusteringcurve|readedges)\.mex<\/obj>/ {
        mine++
        what = $0; sub(/.*<(what|text)>/, "", what); sub(/<.*/, "", what)
        print "valgrind: in our module: " what
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) if (lines[i] ~ /<fn>/) { f = lines[i]; gsub(/ *<\/?fn>/, "", f); print "    " f }
    }
    END {
        if (mine > 0) printf "valgrind: %d findings in our modules\n", mine
        else printf "valgrind: no finding in our modules (%d in the host itself, not judged)\n", total
        exit(mine > 0)
    }
' "$xml"
