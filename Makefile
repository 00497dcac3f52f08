# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps deps-test build run check test format-check soak e2e-under-load fuzz fuzz-build \
  clean deb link-order

all: build

# Each set of packages is installed only when one of it is missing (scripts/setup-deps).
deps:
	@scripts/setup-deps build

deps-test:
	@scripts/setup-deps build test

# The tests are configured when their packages are there (make check or make test installs
# them), so that make build and make run need only the build set.
TESTS_THERE = $(if $(shell scripts/setup-deps --missing test >/dev/null && echo y),ON,OFF)
configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
  -DDORVALIS_TESTS=$(1) >/dev/null

build: deps
	@$(call configure,$(TESTS_THERE))
	@cmake --build $(BUILD) -j $(JOBS)

run: deps
	@$(call configure,$(TESTS_THERE))
	@cmake --build $(BUILD) -j $(JOBS) --target dorvalis
	cd examples && ../$(BUILD)/dorvalis

# The quick loop: the in-process tests, the terminal layer's and the link order's names, in
# well under a minute.
check: deps-test
	@$(call configure,ON)
	@cmake --build $(BUILD) -j $(JOBS) --target unit_tests terminal_tests dorvalis link_order
	cd $(BUILD) && ctest -L quick -j $(JOBS) --output-on-failure

test: deps-test format-check fuzz-build
	@$(call configure,ON)
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && status=0 && { ctest --output-on-failure -j 2 --output-junit ctest-results.xml || \
	  status=$$?; } && $(CURDIR)/scripts/skipped-tests ctest-results.xml && exit $$status
	scripts/run-fuzzers build-fuzz 20

# tools/link_order.ld written again from a trace of the program as built now, and the
# program linked with it; commit the file with the change that moved the code.
link-order: deps
	@$(call configure,$(TESTS_THERE))
	@cmake --build $(BUILD) -j $(JOBS) --target link-order
	@cmake --build $(BUILD) -j $(JOBS) --target dorvalis

# Every tracked C++ source as clang-format would write it.
format-check: deps-test
	@scripts/check-format

# The end-to-end suite three times in a row with every core kept busy by stress-ng.
e2e-under-load: deps-test
	@$(call configure,ON)
	@cmake --build $(BUILD) -j $(JOBS) --target dorvalis e2e_tests
	scripts/e2e-under-load $(BUILD) 3

# 100,000 random keys into the program in tmux (SOAK_KEYS=n for another number).
soak: deps-test
	@$(call configure,ON)
	@cmake --build $(BUILD) -j $(JOBS) --target soak
	$(BUILD)/soak

# The fuzz targets, built with clang's libFuzzer; `make fuzz` runs each for FUZZ_RUNS inputs,
# all at once on the machine's cores (about 30 minutes on 15 cores).
FUZZ_RUNS ?= 10000000
fuzz-build: deps-test
	@CXX=clang++ cmake -S . -B build-fuzz -DDORVALIS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	scripts/run-fuzzers build-fuzz --runs $(FUZZ_RUNS)

clean:
	rm -rf $(BUILD) build-fuzz

# The Debian package, built from a clean copy of the tree and checked with lintian: dist/.
deb:
	@scripts/setup-deps build deb
	@scripts/build-deb dist

# make install [PREFIX=/usr/local] [DESTDIR=...]; the build is configured for PREFIX too, as
# the program looks for its print helper under it.
PREFIX ?= /usr/local
.PHONY: install
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# make bench: a release build in build-bench/, then Dorvalis side by side with its floors
# (static programs replaying its own bytes), dialog and whiptail (bench/setup installs them)
# and pdmenu when on PATH, with paired figures (each floor in turns with the program). About
# 10 minutes; not part of `make test`.
.PHONY: bench
bench: deps
	@bench/setup
	@cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j 2
	build-bench/bench
