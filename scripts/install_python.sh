#!/usr/bin/env bash
# Builds the Python package in python/ and installs it for Debian's own
# python3 (not whichever python3 comes first on PATH), from Debian's
# packages only: pip builds without an isolated environment and fetches
# nothing. As root it installs for every user (/usr/local); otherwise into
# the user's own site folder (~/.local).
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON=${PYTHON:-/usr/bin/python3}

args=(install --no-build-isolation --no-deps --force-reinstall --no-index --quiet)
# Debian 12 marks its python as externally managed; pip before 23 has no flag for it.
if "$PYTHON" -m pip install --help 2>/dev/null | grep -q -- --break-system-packages; then
    args+=(--break-system-packages)
fi
if [ "$(id -u)" -eq 0 ]; then
    args+=(--root-user-action=ignore)
else
    args+=(--user)
fi
"$PYTHON" -m pip "${args[@]}" ./python
# Leave no build products in the source tree.
rm -rf python/build python/tritally.egg-info
cd / && "$PYTHON" -c 'import tritally; print("tritally", tritally.__version__, "installed for", __import__("sys").executable, "from", tritally.__path__[0])'
