#!/bin/bash
# Each module exports its entry point and nothing of its own beyond it: a
# host that binds one module's symbols for the next (Octave does) must not
# have a module run another's bridge or threads.
#   exports_test.sh MODULE_DIR [SUFFIX]
# SUFFIX is the modules' file suffix (mex by default); mexw64 reads the
# export tables of Windows DLLs, where nothing but the list given is exported.
# NM and OBJDUMP name the target's tools (nm and objdump by default).
set -u
nm=${NM:-nm}
objdump=${OBJDUMP:-objdump}
dir=$1
suffix=${2:-mex}
status=0
found=0
for module in "$dir"/*."$suffix"; do
    [ -e "$module" ] || continue
    found=1
    if [ "$suffix" = mexw64 ]; then
        exports=$("$objdump" -p "$module" |
                  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF {print $NF}')
        if [ "$exports" != mexFunction ]; then
            echo "$module exports: ${exports:-nothing}"
            status=1
        fi
        continue
    fi
    symbols=$("$nm" -D --defined-only "$module" | awk '{print $3}' | c++filt)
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
if [ $found -eq 0 ]; then
    echo "no *.$suffix module in $dir"
    exit 1
fi
[ $status -eq 0 ] && echo "every module exports mexFunction alone"
exit $status
