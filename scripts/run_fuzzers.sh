#!/usr/bin/env bash
# Runs the fuzzers from their seed corpora: a fixed number of executions
# each (short pass, as in make test) or for a fixed time each (long pass).
#   run_fuzzers.sh runs N  |  run_fuzzers.sh seconds S
# New inputs go to a scratch corpus; the committed seeds are only read.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-runs}
amount=${2:-20000}
case "$mode" in
    runs) limit=(-runs="$amount") ;;
    seconds) limit=(-max_total_time="$amount") ;;
    *) echo "usage: $0 runs N | seconds S" >&2; exit 2 ;;
esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for module in cornertally wedgeprobe clusteringcurve readedges; do
    mkdir -p "$scratch/$module"
    log="$scratch/$module.log"
    if ! build-fuzz/${module}_fuzz "${limit[@]}" -timeout=10 -max_len=4096 -print_final_stats=1 \
            -artifact_prefix="$scratch/" "$scratch/$module" "tests/fuzz/corpus/$module" > "$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz: $module found a failure; the input is in the log above" >&2
        exit 1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || true)
    echo "fuzz: $module ran ${runs:-?} inputs, coverage ${cov:-?} edges, no failure"
done
