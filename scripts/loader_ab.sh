#!/usr/bin/env bash
# The reader of this tree against the reader of an earlier commit, in one
# process (bench/loader_ab.cpp): the earlier loader/edge_reader.* taken
# from git, every public name given the suffix Before, both built with
# the flags of sources.txt.
#   scripts/loader_ab.sh COMMIT ROUNDS FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
rename='s/LOADER_EDGE_READER_H/LOADER_EDGE_READER_BEFORE_H/g;
        s/LOADER_EDGE_READER_INTERNAL_H/LOADER_EDGE_READER_INTERNAL_BEFORE_H/g;
        s/\b(EdgeGraph|EdgeRead[A-Za-z]+|EdgeFileFormat|EndpointName|readEdge[A-Za-z]+|freeEdgeGraph|edgeReadErrorKind|memoryAvailable|expandHomeFolder)\b/\1Before/g;
        s/\b(kEdgeRead[A-Za-z]+|kEdgeFile[A-Za-z]+|kEndpointName[A-Za-z]*|kLongestLine|kColumnNameSize|kReadedges[A-Za-z]*|kFileNameHoldsNul)\b/\1Before/g;
        s/"edge_reader\.h"/"edge_reader_before.h"/;
        s/"edge_reader_internal\.h"/"edge_reader_internal_before.h"/;
        s#"\.\./bridge/#"bridge/#'
git show "$commit:loader/edge_reader.h" | sed -E "$rename" > "$out/edge_reader_before.h"
if git cat-file -e "$commit:loader/edge_reader_internal.h" 2>/dev/null; then
    git show "$commit:loader/edge_reader_internal.h" | sed -E "$rename" > "$out/edge_reader_internal_before.h"
fi
git show "$commit:loader/edge_reader.cpp" | sed -E "$rename" > "$out/edge_reader_before.cpp"
flags=$(sed -n 's/^GCC_OPTIMIZE *= *//p' sources.txt)
${CXX:-g++} -std=c++17 $flags -Wall -Wextra -pthread -I. -I"$out" -o "$out/loader_ab" \
    bench/loader_ab.cpp "$out/edge_reader_before.cpp" loader/edge_reader.cpp bridge/run_control.cpp -lz
"$out/loader_ab" "$@"
