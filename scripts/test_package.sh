#!/usr/bin/env bash
# Builds the Octave package, installs it into a fresh prefix of its own and
# runs the host tests against the installed copy, from a folder outside the
# source tree. Both package lists are the prefix's own, so that neither the
# user's nor the system's list is read or written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tarball=$root/$(bash scripts/make_package.sh)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cd "$prefix"
octave-cli --norc --no-history -q --eval "
  pkg('prefix', '$prefix/inst', '$prefix/arch');
  pkg('local_list', '$prefix/local_list');
  pkg('global_list', '$prefix/global_list');
  pkg('install', '-local', '$tarball');
  addpath('$root/tests/host');
  failures = run_host_tests('pkg:tritally', '$root');
  failures = failures + run_host_tests('pkg:tritally', '$root', {'package_tests'});
  exit(failures);"
