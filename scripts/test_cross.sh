#!/usr/bin/env bash
# The host-free library, the unit tests, the entry tests in the stand-in
# host and the modules as MATLAB links them, cross-built and run: for 64-bit
# Windows with MinGW-w64 under wine, and for 64-bit ARM Linux under
# qemu-user, each in build-cross/TARGET. Neither target has zlib here, so
# both are the builds without it.
#   test_cross.sh [TARGET...]   (mingw-w64-x86_64, aarch64-linux-gnu; both by default)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mingw-w64-x86_64 aarch64-linux-gnu)
bash scripts/install_deps.sh g++-mingw-w64-x86-64-posix wine wine64 qemu-user g++-aarch64-linux-gnu
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# wine in a prefix of its own, made afresh and removed afterwards, with no
# display, no messages and no offer to install .NET or the HTML engine:
# nothing waits for a user.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tritally-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT

for target in "${targets[@]}"; do
    dir=build-cross/$target
    echo "test_cross: $target in $dir"
    if [ "$target" = mingw-w64-x86_64 ]; then
        wineboot -i >/dev/null 2>&1  # the prefix, once, before the tests share it
    fi
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="cmake/$target.cmake" \
          -DBUILD_OCTAVE_MODULES=OFF -DGTEST_SOURCE_DIR=/usr/src/googletest
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs")
done
