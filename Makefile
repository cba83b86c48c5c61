# make demo   builds the modules as a user does and runs them on the bundled graph
# make test   builds everything and runs every test
# make test-cross builds for Windows and 64-bit ARM and runs the tests there
# make python installs the Python package for Debian's /usr/bin/python3,
#             with Debian's Dask for tritally.distributed
OCTAVE := octave-cli --norc --no-history -q
JOBS   := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build build-san build-tsan build-fuzz fuzz valgrind test test-cross test-package package demo bench coverage clean python

all: build

deps:
	bash scripts/install_deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

build-san: deps
	cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON
	cmake --build build-san -j $(JOBS)

# The unit and stand-in-host tests under ThreadSanitizer, where the
# algorithms run on several threads.
build-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHREAD_SANITIZE=ON
	cmake --build build-tsan -j $(JOBS)

build-fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)

# Unit and entry-point tests under the sanitizers, short fuzz passes, then
# every test in the plain build, the host tests in Octave included.
test: build build-san build-tsan build-fuzz
	cd build-san && ctest --output-on-failure
	cd build-tsan && ctest --output-on-failure
	bash scripts/run_fuzzers.sh runs 30000
	build-fuzz/closure_tests_clang
	bash scripts/valgrind_host.sh build/octave
	bash scripts/test_package.sh
	cd build && ctest --output-on-failure
	$(MAKE) python
	cd python/tests && $(PYTHON) -m pytest -q
	bash scripts/test_python_sanitized.sh
	bash scripts/test_python_venv.sh

# The library, the unit and entry tests and the modules built for 64-bit
# Windows (MinGW-w64, run under wine) and 64-bit ARM Linux (run under
# qemu-user), without zlib.
test-cross: deps
	bash scripts/test_cross.sh

# The Python package, built from the same sources and installed for
# Debian's own python3 (for every user as root, else for the user).
PYTHON := /usr/bin/python3
python: deps
	bash scripts/install_python.sh

# The modules' host tests in Octave under valgrind's memcheck.
valgrind: build
	bash scripts/valgrind_host.sh build/octave

# Benchmarks, not tests: the tally against its peers (and on the shapes
# that once made it lose), wedgeprobe's costs,
# clusteringcurve against fixed draws and the exact count,
# the host call against the host's own idiom with a scale run, the
# exact per-bin values against sampling them, the triangle measures
# against the tally and (on the shared graphs) their peers, the loader against
# decompression alone (with a generated 3.2 GB list, deleted afterwards),
# the Python binding against the host call and the Python graph
# libraries, the binding's count of stored zeros against its call, the
# delay from Ctrl-C to the error on dense graphs in both hosts, and the
# count on a localhost Dask cluster against one process.
SHARED_GRAPHS := $(wildcard ../shared/data/graphs)
bench: build
	bash scripts/install_deps.sh libigraph-dev libgraphblas-dev
	cmake -S . -B build && cmake --build build -j $(JOBS)
	mkdir -p build/bench-graphs
	build/tally_bench --export build/bench-graphs --timeout 300 $(if $(SHARED_GRAPHS),--shared $(SHARED_GRAPHS))
	build/tally_bench --scaling
	build/tally_bench --stray
	build/tally_bench --hard
	build/probe_bench $(if $(SHARED_GRAPHS),--shared $(SHARED_GRAPHS))
	build/curve_bench --large $(if $(SHARED_GRAPHS),--shared $(SHARED_GRAPHS))
	build/measures_bench $(if $(SHARED_GRAPHS),--shared $(SHARED_GRAPHS))
	$(OCTAVE) --eval "addpath('build/octave'); addpath('bench'); host_bench('build/bench-graphs', 5e7)"
	$(OCTAVE) --eval "addpath('$(CURDIR)/toolbox'); addpath('$(CURDIR)/build/octave'); addpath('$(CURDIR)/bench'); exact_or_sampled()"
	build/loader_bench $(if $(SHARED_GRAPHS),--shared $(SHARED_GRAPHS)) --large 3200000000 --scratch build
	$(OCTAVE) --eval "addpath('build/octave'); addpath('bench'); readedges_host_bench('$(if $(SHARED_GRAPHS),$(SHARED_GRAPHS),data)')"
	bash scripts/install_deps.sh python3-igraph
	$(MAKE) python
	$(PYTHON) bench/python_bench.py $(if $(SHARED_GRAPHS),--shared $(SHARED_GRAPHS))
	$(PYTHON) bench/zero_check_bench.py $(if $(SHARED_GRAPHS),--shared $(SHARED_GRAPHS))
	$(if $(SHARED_GRAPHS),$(PYTHON) bench/measures_peers.py --shared $(SHARED_GRAPHS))
	$(PYTHON) bench/interrupt_delay.py build/octave ''
	$(PYTHON) bench/distributed_bench.py --scratch build

# The Octave package: dist/tritally-VERSION.tar.gz.
package:
	bash scripts/make_package.sh

test-package: deps
	bash scripts/test_package.sh

# Long fuzz passes: five minutes a module.
fuzz: build-fuzz
	bash scripts/run_fuzzers.sh seconds 300

# Which lines of the algorithms and entry points no test executes: the
# CMake tests and the host tests in Octave on an instrumented build, the
# lines never run listed in build-cov/coverage.txt (and as pages in
# build-cov/coverage/index.html).
COVERED := --filter 'bridge/' --filter 'tally/' --filter 'closure/' --filter 'loader/'
coverage: deps
	bash scripts/install_deps.sh gcovr
	cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug -DCOVERAGE=ON
	cmake --build build-cov -j $(JOBS)
	find build-cov -name '*.gcda' -delete
	cd build-cov && ctest --output-on-failure -E host_interrupt  # a latency bound, not for -O0
	mkdir -p build-cov/coverage
	gcovr -r . --object-directory build-cov $(COVERED) --exclude-unreachable-branches \
	    --txt build-cov/coverage.txt --html-details build-cov/coverage/index.html --print-summary
	@echo "coverage: lines never run, by file, in build-cov/coverage.txt"

demo: deps
	bash scripts/demo.sh

clean:
	rm -rf build build-san build-tsan build-fuzz build-cov build-cross toolbox/*.mex toolbox/*.mexa64
