# Thin wrapper over CMake. `make run` builds and runs the example job; `make test` builds and
# runs the whole test suite. Both install the Debian packages the build needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test clean asan

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

EXAMPLE ?= water-hf.inp

run: build
	mkdir -p $(BUILD)/example && cp examples/* $(BUILD)/example/
	cd $(BUILD)/example && ../tarnu $(EXAMPLE) -n 4

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1200

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build tree
# (RelWithDebInfo, so reports carry source lines).
ASAN_BUILD ?= build-asan

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNU_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 2400

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
