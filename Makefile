# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test soak fuzz fuzz-build clean deb

all: build

deps:
	@scripts/setup-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/dorvalis

test: build fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j 2
	scripts/run-fuzzers build-fuzz 20

# 100,000 random keys into the program in tmux (SOAK_KEYS=n for another number).
soak: build
	@cmake --build $(BUILD) -j $(JOBS) --target soak
	$(BUILD)/soak

# The fuzz targets, built with clang's libFuzzer; `make fuzz` runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 600
fuzz-build: deps
	@CXX=clang++ cmake -S . -B build-fuzz -DDORVALIS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-fuzz

# The Debian package, built from a clean copy of the tree and checked with lintian: dist/.
deb:
	@scripts/setup-deps devscripts
	@scripts/build-deb dist

# make install [PREFIX=/usr/local] [DESTDIR=...]; the build is configured for PREFIX too, as
# the program looks for its print helper under it.
PREFIX ?= /usr/local
.PHONY: install
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# make bench: a release build in build-bench/, then Dorvalis side by side with its floors
# (static programs replaying its own bytes), dialog and whiptail (bench/setup installs them)
# and pdmenu when on PATH. About 8 minutes; not part of `make test`.
.PHONY: bench
bench: deps
	@bench/setup
	@cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j 2
	build-bench/bench
