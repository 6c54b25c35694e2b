# The two front-door commands: `make run` and `make test`.
# Both install what is missing (Debian 12), build and go.

TEST_BUILD := build/test
RUN_BUILD  := build/release
DEB_BUILD  := build/deb
JOBS       ?= $(shell nproc)

.PHONY: run test unit bench bench-e2e deb deps build-run build-test format clean

deps:
	scripts/install-deps

build-run: deps
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTAVOX_TESTS=OFF -DTASTAVOX_BENCH=ON
	cmake --build $(RUN_BUILD) -j $(JOBS)

run: build-run
	$(RUN_BUILD)/bin/tastavox

# Debug build with AddressSanitizer, UndefinedBehaviorSanitizer and the
# fuzzers (clang); every test runs with the real services started for it.
build-test: deps
	CC=clang CXX=clang++ cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DTASTAVOX_SANITIZE=ON -DTASTAVOX_FUZZ=ON -DTASTAVOX_BENCH=OFF
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: build-test
	scripts/test-services ctest --test-dir $(TEST_BUILD) -j $(JOBS) --output-on-failure

# The inner loop: the tests that need no display and no services (unit) and
# those on Qt's offscreen platform (gui); seconds, not minutes.
unit: build-test
	ctest --test-dir $(TEST_BUILD) -j $(JOBS) -L '^(unit|gui)$$' --output-on-failure

# Some benchmarks measure against the real X and sound servers; the last one
# is what a user hears and sees, end to end, with a real Orca.
BENCH_E2E = /usr/bin/python3 bench/BenchEndToEnd.py $(RUN_BUILD)/bin/tastavox $(RUN_BUILD)/bin/tastavox-bench-window

bench: build-run
	scripts/test-services sh -c 'for b in $(RUN_BUILD)/bin/Bench*; do "$$b" || exit 1; done && $(BENCH_E2E)'

bench-e2e: build-run
	scripts/test-services $(BENCH_E2E)

# The Debian package, built from a copy of the sources in $(DEB_BUILD) so that
# the tree stays clean; the .deb lands in $(DEB_BUILD) and lintian checks it.
# debhelper gives the build a HOME of its own, so ccache is told its folder.
deb:
	scripts/install-deps --deb
	rm -rf $(DEB_BUILD)
	mkdir -p $(DEB_BUILD)/tastavox
	tar -c --exclude=./build --exclude=./.git --exclude='./obj-*' -f - . | tar -x -C $(DEB_BUILD)/tastavox -f -
	cd $(DEB_BUILD)/tastavox && \
	    $(if $(shell command -v ccache),CCACHE_DIR="$$(ccache -k cache_dir)" CCACHE_BASEDIR="$$(ccache -k base_dir)" \
	        CCACHE_MAXSIZE="$$(ccache -k max_size)") \
	    DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" dpkg-buildpackage -us -uc -b
	lintian --info --fail-on error $(DEB_BUILD)/*.changes
	@ls -1 $(DEB_BUILD)/*.deb

format:
	find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i

clean:
	rm -rf build
