#!/usr/bin/env bash
# Builds the Octave package, installs it into a fresh prefix of its own and
# runs the host tests against the installed copy.
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=$(bash scripts/make_package.sh)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
octave-cli --norc --no-history -q --eval "
  pkg('prefix', '$prefix/inst', '$prefix/arch');
  pkg('local_list', '$prefix/list');
  pkg('install', '$tarball');
  addpath(fullfile(pwd(), 'tests', 'host'));
  exit(run_host_tests('pkg:tritally', pwd()));"
