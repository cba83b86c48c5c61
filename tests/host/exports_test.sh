#!/bin/bash
# Each module exports its entry point and nothing of its own beyond it: a
# host that binds one module's symbols for the next (Octave does) must not
# have a module run another's bridge or threads.
#   exports_test.sh MODULE_DIR
set -u
dir=$1
status=0
for module in "$dir"/*.mex; do
    symbols=$(nm -D --defined-only "$module" | awk '{print $3}' | c++filt)
    if ! grep -qx mexFunction <<<"$symbols"; then
        echo "$module: mexFunction is not exported"
        status=1
    fi
    # The linker's own markers, and the C++ library's templates over its own
    # types, may be exported; anything else, or a library template over a
    # type of ours, is the module's own code.
    own=$(grep -vx -e mexFunction -e __bss_start -e _edata -e _end -e _init -e _fini <<<"$symbols" |
          grep -v -e '^std::' -e '^__gnu_cxx::' -e '^void std::' -e '^typeinfo' -e '^vtable')
    ours=$(grep -E 'WorkerPool|RunControl|GraphView|RandomSource|DegreeBins|BinStatistics|EdgeList|anonymous namespace' <<<"$symbols")
    if [ -n "$own$ours" ]; then
        echo "$module exports its own symbols:"
        printf '%s\n' "$own" "$ours" | sed '/^$/d' | sort -u | head -20
        status=1
    fi
done
[ $status -eq 0 ] && echo "every module exports mexFunction alone"
exit $status
