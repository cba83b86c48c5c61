#!/usr/bin/env bash
# make demo: builds the modules with build_modules, as a user does after
# a relative addpath, and runs the demo on the bundled graph.
#   demo.sh [MODULE_DIR [FIGURE]]
# MODULE_DIR is where the modules are built (default toolbox/, as for a
# user), FIGURE the PNG drawn (default out/clustering_by_degree.png).
set -euo pipefail
cd "$(dirname "$0")/.."
modules=${1:-toolbox}
figure=${2:-out/clustering_by_degree.png}
octave-cli --norc --no-history -q --eval "
  addpath('toolbox');
  addpath('$modules');
  build_modules('$modules');
  addpath('demo');
  tritally_demo(tritally_data('facebook'), 1612010, '$figure');"
