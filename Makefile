# make demo   builds the modules as a user does and runs them on the bundled graph
# make test   builds everything and runs every test
OCTAVE := octave-cli --norc --no-history -q
JOBS   := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build build-san test demo clean

all: build

deps:
	bash scripts/install_deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

build-san: deps
	cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON
	cmake --build build-san -j $(JOBS)

test: build build-san
	cd build-san && ctest --output-on-failure
	cd build && ctest --output-on-failure

demo: deps
	$(OCTAVE) --eval "addpath('toolbox'); build_modules(); addpath('demo'); graphstats_demo('data/facebook_combined.txt')"

clean:
	rm -rf build build-san toolbox/*.mex toolbox/*.mexa64
