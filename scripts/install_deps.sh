#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need,
# when any is missing: through apt-get as root, through sudo where it works
# without a password, and otherwise names them.
set -euo pipefail

packages=(g++ clang libclang-rt-dev cmake make libgtest-dev zlib1g-dev octave liboctave-dev gnuplot-nox fonts-freefont-otf valgrind
          python3-dev pybind11-dev python3-numpy python3-scipy python3-pytest python3-setuptools
          python3-pip python3-venv python3-wheel python3-networkx python3-igraph
          python3-distributed python3-dask python3-psutil "$@")

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "install_deps: not a Debian system; make sure these are installed: ${packages[*]}"
    exit 0
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo=(sudo)
else
    echo "install_deps: please install these Debian packages: ${missing[*]}" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "install_deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
